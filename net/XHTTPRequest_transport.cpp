// The transport of XHTTPRequest through the host's Java HTTP helper: the begin step on the game
// thread, the exchange on a worker thread attached to the Java VM, the body and header sinks, and
// the cleanup at destruction. Every host call goes through the engine's callHost (HostCall.h), which
// looks the method up, converts its arguments, deletes its local references and turns a Java
// exception into the call's failure value.
#include "net/XHTTPRequest.h"

#include "engine/base/Log.h"
#include "util/Trace.h"
#include "engine/platform/HostCall.h"
#include "engine/platform/JniHelper.h"
#include "net/url_resolve.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <optional>
#include <sys/mman.h>

using engine::HostMethod;
using engine::JniHelper;
using engine::callHost;
using engine::callHostTraced;
using engine::log;

namespace {

constexpr const char* kHelperClass = "org/quarnel/lib/QuarnelHttp";
constexpr uint32_t kResponseGrowth = 32768;
constexpr int kMaxRedirects = 10;
constexpr uint64_t kMaxReservation = 256u << 20;

// The host helper's methods with their JNI signatures: the wire contract with the host.
constexpr HostMethod kSetHttpProxy{kHelperClass, "setHttpProxy", "(Ljava/lang/String;)V"};
constexpr HostMethod kCreateURLConnect{kHelperClass, "createURLConnect", "(Ljava/lang/String;)Ljava/net/HttpURLConnection;"};
constexpr HostMethod kSetRequestMethod{kHelperClass, "setRequestMethod", "(Ljava/net/HttpURLConnection;Ljava/lang/String;)V"};
constexpr HostMethod kSetNetWorkTimeout{kHelperClass, "setNetWorkTimeout", "(Ljava/net/HttpURLConnection;II)V"};
constexpr HostMethod kSetTimeout{kHelperClass, "setTimeout", "(Ljava/net/HttpURLConnection;I)V"};
constexpr HostMethod kAddRequestHeader{kHelperClass, "addRequestHeader", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;Z)V"};
constexpr HostMethod kConnect{kHelperClass, "connect", "(Ljava/net/HttpURLConnection;)I"};
constexpr HostMethod kPostContent{kHelperClass, "postContent", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;Z)V"};
constexpr HostMethod kPostContentByteArray{kHelperClass, "postContentByteArray", "(Ljava/net/HttpURLConnection;[B)V"};
constexpr HostMethod kPostFormContent{kHelperClass, "postFormContent", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;)V"};
constexpr HostMethod kPostFormFile{kHelperClass, "postFormFile", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;)V"};
constexpr HostMethod kPostFormEnd{kHelperClass, "postFormEnd", "(Ljava/net/HttpURLConnection;Z)V"};
constexpr HostMethod kGetResponedCode{kHelperClass, "getResponedCode", "(Ljava/net/HttpURLConnection;)I"};
constexpr HostMethod kGetResponedHeaderByIdx{kHelperClass, "getResponedHeaderByIdx", "(Ljava/net/HttpURLConnection;I)Ljava/lang/String;"};
constexpr HostMethod kGetResponedHeaderByKey{kHelperClass, "getResponedHeaderByKey", "(Ljava/net/HttpURLConnection;Ljava/lang/String;)Ljava/lang/String;"};
constexpr HostMethod kGetResponedHeaderByKeyInt{kHelperClass, "getResponedHeaderByKeyInt", "(Ljava/net/HttpURLConnection;Ljava/lang/String;)I"};
constexpr HostMethod kGetResponedString{kHelperClass, "getResponedString", "(Ljava/net/HttpURLConnection;)[B"};
constexpr HostMethod kGetResponedErr{kHelperClass, "getResponedErr", "(Ljava/net/HttpURLConnection;)Ljava/lang/String;"};
constexpr HostMethod kGetResponedHeader{kHelperClass, "getResponedHeader", "(Ljava/net/HttpURLConnection;)Ljava/lang/String;"};
constexpr HostMethod kClose{kHelperClass, "close", "(Ljava/net/HttpURLConnection;)V"};
constexpr HostMethod kAbort{kHelperClass, "abort", "(Ljava/net/HttpURLConnection;)V"};
constexpr HostMethod kPrepare{kHelperClass, "prepare", "()V"};

// A copy of a Java string on the system heap (freed with free), or null; the local reference is
// deleted.
char* getCStrFromJString(JNIEnv* env, jstring text)
{
    if (!text)
        return nullptr;
    std::string utf8 = JniHelper::toStdString(env, text);
    env->DeleteLocalRef(text);
    auto* copy = static_cast<char*>(malloc(utf8.size() + 1));
    if (copy)
        memcpy(copy, utf8.c_str(), utf8.size() + 1);
    return copy;
}

// Host results as the transport keeps them: a java.lang.String as a malloc'ed C text; null for a
// Java null and a failed call.
struct Text {
    using Type = char*;
    static Type failed() { return nullptr; }
    static Type convert(JNIEnv* env, jobject local) { return getCStrFromJString(env, static_cast<jstring>(local)); }
};

} // namespace

// A byte[] result kept as its local reference, so that its bytes are copied once, straight to where
// they belong; the reference is deleted with it.
struct XHTTPRequest::BodyChunk {
    JNIEnv* env = nullptr;
    jbyteArray array = nullptr;
    size_t length = 0;

    BodyChunk() = default;
    BodyChunk(BodyChunk&& other) noexcept
        : env(other.env), array(std::exchange(other.array, nullptr)), length(other.length)
    {
    }
    BodyChunk& operator=(BodyChunk&&) = delete;
    ~BodyChunk()
    {
        if (array)
            env->DeleteLocalRef(array);
    }
    // Copies `count` bytes from `offset` to `to`; false on a Java exception.
    bool read(size_t offset, size_t count, char* to) const
    {
        env->GetByteArrayRegion(array, static_cast<jsize>(offset), static_cast<jsize>(count), reinterpret_cast<jbyte*>(to));
        return !engine::JniHelper::checkException(env, "GetByteArrayRegion");
    }

    using Type = BodyChunk;
    static Type failed() { return BodyChunk(); }
    static Type convert(JNIEnv* env, jobject local)
    {
        BodyChunk chunk;
        if (!local)
            return chunk;
        chunk.env = env;
        chunk.array = static_cast<jbyteArray>(local);
        chunk.length = static_cast<size_t>(env->GetArrayLength(chunk.array));
        return chunk;
    }
};

namespace {

int millis(int seconds)
{
    long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > INT_MAX)
        return INT_MAX;
    if (ms < INT_MIN)
        return INT_MIN;
    return static_cast<int>(ms);
}

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Whether the host proxy was last set to something, so that clearing it reaches the host too.
bool hostProxySet = false;

} // namespace

// ---- begin, worker, exchange ----

void XHTTPRequest::beginRequest()
{
    if (!mProxyAddr.empty() || hostProxySet) {
        setHttpProxyJava(mProxyAddr);
        hostProxySet = !mProxyAddr.empty();
    }
    if (mTimeout > 0)
        mDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(mTimeout);
    mConnection = createURLConnectJava(mUrl);
    setRequestMethodJava();
    configureTimeouts();
    log(1, "XHTTPRequest START[%d] [%d] - request completed", mConnectTimeout, mReadTimeout);

    bool needBoundary = isNeedBoundary();
    for (const std::string& entry : mHeaders) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = entry.substr(0, eq);
        std::string value = entry.substr(eq + 1);
        if (hasLineBreak(name) || hasLineBreak(value)) {
            log(1, "net: a request header holding a line break was not sent");
            continue;
        }
        log(1, "XHTTPRequest - addRequestHeaderJava:key = %s, val = %s", name.c_str(), value.c_str());
        addRequestHeaderJava(name, value, needBoundary);
    }
    if (!mCookie.empty()) {
        if (hasLineBreak(mCookie)) {
            log(1, "net: a cookie holding a line break was not sent");
        } else {
            log(1, "XHTTPRequest - addRequestHeaderJava:key = %s, val = %s", "Cookie", mCookie.c_str());
            addRequestHeaderJava("Cookie", mCookie, needBoundary);
        }
    }

#ifdef __EMSCRIPTEN__
    webStartExchange(this);
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int error = pthread_create(&mThread, &attributes, &XHTTPRequest::requestCURL, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        log(1, "net: cannot start the request thread (%s)", strerror(error));
        finishRequest(0);
    }
#endif
}

void* XHTTPRequest::requestCURL(void* argument)
{
    auto* request = static_cast<XHTTPRequest*>(argument);
    JniHelper::getEnv();
    // Named, so that a look at the process's threads tells the request workers apart (where the
    // C library can: Linux and Android).
#ifdef __linux__
    pthread_setname_np(pthread_self(), "http-request");
#endif
    util::trace::nameThread("http request");
    log(1, "XHTTPRequest - requestCURL entry");
    try {
        QUARNEL_TRACE_SCOPE("http");
        request->onRequest();
    } catch (...) {
        // Only reachable before Finish published the outcome, so the request is still alive.
        log(1, "net: the request failed on an unexpected error");
        request->finishRequest(0);
    }
    JniHelper::detachCurrentThread();
    return nullptr;
}

void XHTTPRequest::onRequest()
{
    log(1, "XHTTPRequest - onRequest entry");
    int connected = connectJava();
    log(1, "XHTTPRequest - onRequest connect:%d", connected);
    if (connected != 0) {
        releaseConnection();
        finishRequest(0);
        return;
    }
    sendBody();
    int code = getResponedCodeJava();
    log(1, "XHTTPRequest responed code:%d", code);
    readResponseHead();
    if (!followRedirects(code)) {
        releaseConnection();
        finishRequest(code);
        return;
    }
    code = readBody(code);
    releaseConnection();
    finishRequest(code);
}

void XHTTPRequest::releaseConnection()
{
    std::lock_guard<std::mutex> lock(mConnectionMutex);
    if (mConnection)
        closeJava(mConnection);
}

void XHTTPRequest::configureTimeouts()
{
    setNetWorkTimeoutJava(millis(mConnectTimeout), millis(mReadTimeout));
    if (mTimeout <= 0)
        return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mDeadline - std::chrono::steady_clock::now());
    setTimeoutJava(static_cast<int>(std::clamp<long long>(left.count(), 1, INT_MAX)));
}

bool XHTTPRequest::pastDeadline() const
{
    return mTimeout > 0 && std::chrono::steady_clock::now() >= mDeadline;
}

void XHTTPRequest::sendBody()
{
    bool notFirst = false;
    for (const auto& field : mPostFields) {
        postContentJava(field.first, field.second, notFirst);
        notFirst = true;
    }
    if (mPostDataLength != 0)
        postContentByteArrayJava();
    for (const auto& part : mFormContents)
        postFromContentJava(part.first, part.second);
    for (const auto& file : mFormFiles)
        postFromFileJava(file.first, file.second);
    if (strcmp(mMethod, "POST") == 0)
        postFormEndJava(isNeedBoundary());
}

void XHTTPRequest::readResponseHead()
{
    for (int index = 0;; ++index) {
        char* line = getResponedHeaderByIdxJava(index);
        if (!line)
            break;
        onWriteHeader(line, strlen(line));
        free(line);
    }
    if (char* cookie = getResponedHeaderByKeyJava("set-cookie")) {
        mResponseCookie = cookie;
        free(cookie);
    }
}

bool XHTTPRequest::followRedirects(int& code)
{
    std::string currentUrl = mUrl;
    int connected = 0;
    int redirects = 0;
    while (code == 302) {
        log(1, "XHTTPRequest responed code1:%d", code);
        if (redirects == kMaxRedirects) {
            log(1, "net: stopped after %d redirects", kMaxRedirects);
            break;
        }
        char* location = getResponedHeaderByKeyJava("Location");
        if (!location) {
            log(1, "net: a redirect without Location");
            break;
        }
        log(1, "XHTTPRequest responed code1:%s", location);
        currentUrl = net::resolveUrlReference(currentUrl, location);
        free(location);
        ++redirects;
        connected = reconnect(currentUrl);
        code = connected == 0 ? getResponedCodeJava() : 0;
    }
    log(1, "XHTTPRequest responed code2:%d", code);
    return connected == 0;
}

int XHTTPRequest::reconnect(const std::string& url)
{
    if (mAbort.load(std::memory_order_acquire) || pastDeadline()) {
        log(1, "net: the redirect to %s was not followed: the request was cancelled or ran out of time", url.c_str());
        return -1;
    }
    {
        // The replaced connection is closed and released here, by the worker that owns it now; a
        // cancel that came meanwhile aborts the new one.
        std::lock_guard<std::mutex> lock(mConnectionMutex);
        jobject previous = mConnection;
        mConnection = createURLConnectJava(url);
        if (previous) {
            closeJava(previous);
            if (JNIEnv* env = JniHelper::getEnv())
                env->DeleteGlobalRef(previous);
        }
        if (mConnection && mAbort.load(std::memory_order_acquire))
            abortJava(mConnection);
    }
    setRequestMethodJava();
    configureTimeouts();
    return connectJava();
}

int XHTTPRequest::readBody(int code)
{
    int expected = getResponedHeaderByKeyIntJava("Content-Length");
    if (expected > 0 && static_cast<uint32_t>(expected) > mMaxBodySize) {
        log(1, "net: the response announces %d bytes, more than the request's limit of %u", expected, mMaxBodySize);
        return 0;
    }
    reserveResponse(expected);
    for (;;) {
        switch (readBodyChunk(expected)) {
        case ChunkRead::More:
            break;
        case ChunkRead::End:
            return code;
        case ChunkRead::Failed:
            return 0;
        }
    }
}

XHTTPRequest::ChunkRead XHTTPRequest::readBodyChunk(int expected)
{
    if (mAbort.load(std::memory_order_acquire)) {
        log(1, "net: the response body was not read to its end: the request was cancelled");
        return ChunkRead::Failed;
    }
    BodyChunk chunk = getResponedStringJava();
    char marker = 0;
    if (!chunk.array || (chunk.length > 0 && !chunk.read(0, 1, &marker))) {
        log(1, "XHTTPRequest - onRequest, get null responed string");
        return ChunkRead::Failed;
    }
    if (chunk.length < 1 || marker != 1)
        return ChunkRead::End;
    size_t size = chunk.length - 1;
    // The body never grows past the limit: what fits stays, and the request fails.
    size_t room = mMaxBodySize - mResponseLength;
    bool tooLong = size > room;
    size_t kept = tooLong ? room : size;
    char* to = reserveData(kept);
    if (!to) {
        log(1, "net: no memory for a response body of more than %u bytes", mResponseLength);
        return ChunkRead::Failed;
    }
    if (kept > 0 && !chunk.read(1, kept, to)) {
        log(1, "XHTTPRequest - onRequest, get null responed string");
        return ChunkRead::Failed;
    }
    commitData(kept);
    onProgress(mResponseLength, static_cast<double>(kept), expected, static_cast<double>(kept));
    if (tooLong) {
        log(1, "net: the response body passed the request's limit of %u bytes", mMaxBodySize);
        return ChunkRead::Failed;
    }
    return ChunkRead::More;
}

void XHTTPRequest::finishRequest(int code)
{
    mErrorCode = code;
    mResponseCode = code;
    bool success = code == 200 || code == 304;
    mErrorMessage = success ? "no error" : "http server return error";
    if (!success)
        log(1, "Response ERROR: %s", mErrorMessage.c_str());
    mState.store(success ? kXHTTPRequestStateCompleted : kXHTTPRequestStateFailed, std::memory_order_release);
    mWorkerState.store(2, std::memory_order_release);
    // The worker's last access to the request: once the game thread has this, it may destroy it.
    mWorkerResults.push(mWorkerResults.ticket(), [this] { mWorkerDone = true; });
}

void XHTTPRequest::reserveResponse(int expected)
{
    // An announced length sizes the block once (in whole steps), so a large download does not pay
    // for a reallocation per chunk; the announcement is only trusted up to kMaxReservation, and a
    // block that cannot be had now is simply grown as the data comes.
    if (expected <= 0 || mResponseData)
        return;
    uint64_t wanted = std::min<uint64_t>({static_cast<uint64_t>(expected), kMaxReservation, mMaxBodySize}) + 1;
    uint64_t capacity = (wanted + kResponseGrowth - 1) / kResponseGrowth * kResponseGrowth;
    auto* block = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (!block)
        return;
#ifdef MADV_HUGEPAGE
    // A large body fills the block at memory speed: large pages spare a fault every 4 KiB.
    if (capacity >= (4u << 20)) {
        uintptr_t page = 2u << 20;
        uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        uintptr_t end = (reinterpret_cast<uintptr_t>(block) + capacity) & ~(page - 1);
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#endif
    block[0] = '\0';
    mResponseData = block;
    mResponseCapacity = static_cast<uint32_t>(capacity);
}

size_t XHTTPRequest::onWriteData(const char* data, size_t length)
{
    char* to = reserveData(length);
    if (!to)
        return 0; // what was received stays in mResponseData
    if (length > 0)
        memcpy(to, data, length);
    commitData(length);
    return length;
}

void XHTTPRequest::commitData(size_t length)
{
    mResponseLength += static_cast<uint32_t>(length);
    mResponseData[mResponseLength] = '\0';
}

char* XHTTPRequest::reserveData(size_t length)
{
    uint64_t needed = static_cast<uint64_t>(mResponseLength) + length + 1;
    if (needed > mResponseCapacity || !mResponseData) {
        uint64_t capacity = mResponseCapacity;
        while (capacity < needed)
            capacity += kResponseGrowth;
        if (capacity > UINT32_MAX)
            return nullptr;
        auto* grown = static_cast<char*>(realloc(mResponseData, static_cast<size_t>(capacity)));
        if (!grown)
            return nullptr; // what was received stays in mResponseData
        mResponseData = grown;
        mResponseCapacity = static_cast<uint32_t>(capacity);
    }
    return mResponseData + mResponseLength;
}

size_t XHTTPRequest::onWriteHeader(const char* line, size_t length)
{
    mResponseHeaders.emplace_back(line, length);
    return length;
}

void XHTTPRequest::onProgress(double received, double chunk, double expected, double chunkAgain)
{
    // The bytes received go last: a poll that reads them first sees the expected total of the same
    // chunk or a later one, never the 0 from before the first.
    mProgress[1].store(chunk, std::memory_order_release);
    mProgress[2].store(expected, std::memory_order_release);
    mProgress[3].store(chunkAgain, std::memory_order_release);
    mProgress[0].store(received, std::memory_order_release);
}

void XHTTPRequest::cleanup()
{
    mState.store(kXHTTPRequestStateCleared, std::memory_order_release);
    mResponseCapacity = 0;
    mResponseLength = 0;
    mPostDataLength = 0;
    free(mPostData);
    mPostData = nullptr;
    free(mResponseData);
    mResponseData = nullptr;

    if (!mConnection)
        return;
    closeJava(mConnection);
    JNIEnv* env = nullptr;
    JavaVM* vm = JniHelper::getJavaVM();
    jint status = vm ? vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) : JNI_ERR;
    if (status == JNI_EDETACHED) {
        if (!JniHelper::attachCurrentThread(vm, &env)) {
            log(1, "Failed to get the environment using AttachCurrentThread()");
            env = nullptr;
        }
    } else if (status != JNI_OK) {
        log(1, "Failed to get the environment using GetEnv()");
        env = nullptr;
    }
    if (env)
        env->DeleteGlobalRef(mConnection);
    mConnection = nullptr;
}

// ---- host method wrappers ----

void XHTTPRequest::setHttpProxyJava(const std::string& proxy)
{
    callHost<void>(kSetHttpProxy, proxy);
}

jobject XHTTPRequest::createURLConnectJava(const std::string& url)
{
    return callHost<engine::JavaGlobalRef>(kCreateURLConnect, url);
}

void XHTTPRequest::setRequestMethodJava()
{
    callHost<void>(kSetRequestMethod, mConnection, mMethod);
}

void XHTTPRequest::setNetWorkTimeoutJava(int connectMillis, int readMillis)
{
    log(1, "XHTTPRequest - setNetWorkTimeoutJava:key = %d, val = %d", connectMillis, readMillis);
    callHostTraced<void>(
        kSetNetWorkTimeout,
        [&] { log(1, "XHTTPRequest1 - setNetWorkTimeoutJava:key = %d, val = %d", connectMillis, readMillis); },
        mConnection, connectMillis, readMillis);
}

void XHTTPRequest::setTimeoutJava(int millis)
{
    callHost<void>(kSetTimeout, mConnection, millis);
}

void XHTTPRequest::addRequestHeaderJava(const std::string& name, const std::string& value, bool needBoundary)
{
    callHost<void>(kAddRequestHeader, mConnection, name, value, needBoundary);
}

int XHTTPRequest::connectJava()
{
    log(1, "XHTTPRequest - connectJava entry");
    // 0 means connected, so a call that could not be made or that threw is a failure here (-1),
    // not the 0 that other int results fall back to.
    int result = callHostTraced<jint>(kConnect, [] { log(1, "XHTTPRequest - connectJava 1"); }, mConnection)
                     .value_or(-1);
    log(1, "XHTTPRequest - connectJava exit");
    return result;
}

void XHTTPRequest::postContentJava(const std::string& key, const std::string& value, bool notFirst)
{
    callHost<void>(kPostContent, mConnection, key, value, notFirst);
}

void XHTTPRequest::postContentByteArrayJava()
{
    callHost<void>(kPostContentByteArray, mConnection, engine::JavaBytes{mPostData, mPostDataLength});
}

void XHTTPRequest::postFromContentJava(const std::string& name, const std::string& value)
{
    callHost<void>(kPostFormContent, mConnection, name, value);
}

void XHTTPRequest::postFromFileJava(const std::string& name, const std::string& filePath)
{
    callHost<void>(kPostFormFile, mConnection, name, filePath);
}

void XHTTPRequest::postFormEndJava(bool needBoundary)
{
    callHost<void>(kPostFormEnd, mConnection, needBoundary);
}

int XHTTPRequest::getResponedCodeJava()
{
    return callHost<jint>(kGetResponedCode, mConnection).value_or(0);
}

char* XHTTPRequest::getResponedHeaderByIdxJava(int index)
{
    return callHost<Text>(kGetResponedHeaderByIdx, mConnection, index);
}

char* XHTTPRequest::getResponedHeaderByKeyJava(const char* key)
{
    return callHost<Text>(kGetResponedHeaderByKey, mConnection, key);
}

int XHTTPRequest::getResponedHeaderByKeyIntJava(const char* key)
{
    return callHost<jint>(kGetResponedHeaderByKeyInt, mConnection, key).value_or(0);
}

XHTTPRequest::BodyChunk XHTTPRequest::getResponedStringJava()
{
    return callHost<BodyChunk>(kGetResponedString, mConnection);
}

char* XHTTPRequest::getResponedErrJava()
{
    return callHost<Text>(kGetResponedErr, mConnection);
}

char* XHTTPRequest::getResponedHeaderJava()
{
    return callHost<Text>(kGetResponedHeader, mConnection);
}

void XHTTPRequest::closeJava(jobject connection)
{
    callHost<void>(kClose, connection);
}

void XHTTPRequest::abortJava(jobject connection)
{
    callHost<void>(kAbort, connection);
}

void XHTTPRequest::prepareHost()
{
    callHost<void>(kPrepare);
}
