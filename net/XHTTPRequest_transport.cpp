// The transport of XHTTPRequest through the host's Java HTTP helper: the begin step on the game
// thread, the exchange on a worker thread attached to the Java VM, the body and header sinks, and
// the cleanup at destruction. Every host call goes through a ...Java wrapper that looks the method
// up, converts its arguments, deletes its local references and turns a Java exception into the
// call's failure value.
#include "net/XHTTPRequest.h"

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

using engine::JniHelper;
using engine::log;

namespace {

constexpr const char* kHelperClass = "org/quarnel/lib/QuarnelHttp";
constexpr const char* kConnection = "Ljava/net/HttpURLConnection;";
constexpr uint32_t kResponseGrowth = 32768;
constexpr int kMaxRedirects = 10;
constexpr uint64_t kMaxReservation = 256u << 20;

// One looked-up host method; the class reference of the lookup is deleted with it.
class HostMethod {
public:
    HostMethod(const char* name, const char* signature)
        : name_(name), found_(JniHelper::getStaticMethodInfo(info_, kHelperClass, name, signature))
    {
    }
    ~HostMethod()
    {
        if (found_)
            info_.env->DeleteLocalRef(info_.classID);
    }
    HostMethod(const HostMethod&) = delete;
    HostMethod& operator=(const HostMethod&) = delete;

    bool found() const { return found_; }
    JNIEnv* env() const { return info_.env; }
    jclass cls() const { return info_.classID; }
    jmethodID id() const { return info_.methodID; }
    // True when the call threw; the exception is logged and cleared.
    bool failed() const { return JniHelper::checkException(info_.env, name_); }

private:
    engine::JniMethodInfo info_;
    const char* name_;
    bool found_;
};

// A local reference made for one call and deleted after it.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef()
    {
        if (ref_)
            env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return ref_; }

private:
    JNIEnv* env_;
    T ref_;
};

std::string signature(const char* arguments, const char* result)
{
    return std::string("(") + arguments + ")" + result;
}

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

// The target of a Location header: absolute URLs as they are, others resolved against `base`.
std::string resolveLocation(const std::string& base, const std::string& location)
{
    size_t schemeEnd = location.find("://");
    if (schemeEnd != std::string::npos && location.find_first_of("/?#") > schemeEnd)
        return location;
    size_t baseScheme = base.find("://");
    if (baseScheme == std::string::npos)
        return location;
    if (location.compare(0, 2, "//") == 0)
        return base.substr(0, baseScheme + 1) + location;
    size_t authorityEnd = base.find_first_of("/?#", baseScheme + 3);
    std::string origin = base.substr(0, authorityEnd);
    if (!location.empty() && location[0] == '/')
        return origin + location;
    std::string path = authorityEnd == std::string::npos ? "/" : base.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    if (!location.empty() && (location[0] == '?' || location[0] == '#'))
        return origin + path + location;
    return origin + path.substr(0, path.rfind('/') + 1) + location;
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
    mConnection = createURLConnectJava(mUrl);
    setRequestMethodJava();
    setNetWorkTimeoutJava(millis(mConnectTimeout), millis(mReadTimeout));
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

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int error = pthread_create(&mThread, &attributes, &XHTTPRequest::requestCURL, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        log(1, "net: cannot start the request thread (%s)", strerror(error));
        finishRequest(0);
    }
}

void* XHTTPRequest::requestCURL(void* argument)
{
    auto* request = static_cast<XHTTPRequest*>(argument);
    JniHelper::getEnv();
    log(1, "XHTTPRequest - requestCURL entry");
    try {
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
        finishRequest(0);
        return;
    }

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

    int code = getResponedCodeJava();
    log(1, "XHTTPRequest responed code:%d", code);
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

    std::string currentUrl = mUrl;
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
        currentUrl = resolveLocation(currentUrl, location);
        free(location);
        ++redirects;

        // The replaced connection is closed and released here, by the worker that owns it now.
        jobject previous = mConnection;
        mConnection = createURLConnectJava(currentUrl);
        if (previous) {
            closeJava(previous);
            if (JNIEnv* env = JniHelper::getEnv())
                env->DeleteGlobalRef(previous);
        }
        setRequestMethodJava();
        setNetWorkTimeoutJava(millis(mConnectTimeout), millis(mReadTimeout));
        connected = connectJava();
        code = connected == 0 ? getResponedCodeJava() : 0;
    }
    log(1, "XHTTPRequest responed code2:%d", code);
    if (connected != 0) {
        finishRequest(code);
        return;
    }

    int expected = getResponedHeaderByKeyIntJava("Content-Length");
    reserveResponse(expected);
    for (;;) {
        int length = 0;
        char* chunk = getResponedStringJava(&length);
        if (!chunk) {
            code = 0;
            log(1, "XHTTPRequest - onRequest, get null responed string");
            break;
        }
        if (length < 1 || chunk[0] != 1) {
            free(chunk);
            break;
        }
        size_t size = static_cast<size_t>(length - 1);
        if (onWriteData(chunk + 1, size) != size) {
            free(chunk);
            code = 0;
            log(1, "net: no memory for a response body of more than %u bytes", mResponseLength);
            break;
        }
        onProgress(mResponseLength, static_cast<double>(size), expected, static_cast<double>(size));
        free(chunk);
    }
    finishRequest(code);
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
    // The worker's last access to the request: from here on the game thread may destroy it.
    mWorkerState.store(2, std::memory_order_release);
}

void XHTTPRequest::reserveResponse(int expected)
{
    // An announced length sizes the block once (in whole steps), so a large download does not pay
    // for a reallocation per chunk; the announcement is only trusted up to kMaxReservation, and a
    // block that cannot be had now is simply grown as the data comes.
    if (expected <= 0 || mResponseData)
        return;
    uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(expected), kMaxReservation) + 1;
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
    uint64_t needed = static_cast<uint64_t>(mResponseLength) + length + 1;
    if (needed > mResponseCapacity || !mResponseData) {
        uint64_t capacity = mResponseCapacity;
        while (capacity < needed)
            capacity += kResponseGrowth;
        if (capacity > UINT32_MAX)
            return 0;
        auto* grown = static_cast<char*>(realloc(mResponseData, static_cast<size_t>(capacity)));
        if (!grown)
            return 0; // what was received stays in mResponseData
        mResponseData = grown;
        mResponseCapacity = static_cast<uint32_t>(capacity);
    }
    if (length > 0)
        memcpy(mResponseData + mResponseLength, data, length);
    mResponseLength += static_cast<uint32_t>(length);
    mResponseData[mResponseLength] = '\0';
    return length;
}

size_t XHTTPRequest::onWriteHeader(const char* line, size_t length)
{
    mResponseHeaders.emplace_back(line, length);
    return length;
}

void XHTTPRequest::onProgress(double received, double chunk, double expected, double chunkAgain)
{
    mProgress[0].store(received, std::memory_order_release);
    mProgress[1].store(chunk, std::memory_order_release);
    mProgress[2].store(expected, std::memory_order_release);
    mProgress[3].store(chunkAgain, std::memory_order_release);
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

char* XHTTPRequest::getCStrFromJString(JNIEnv* env, jstring text)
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

char* XHTTPRequest::getCStrFromJByteArray(JNIEnv* env, jbyteArray array, int* length)
{
    *length = 0;
    if (!array)
        return nullptr;
    jsize size = env->GetArrayLength(array);
    auto* copy = static_cast<char*>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (copy && size > 0) {
        env->GetByteArrayRegion(array, 0, size, reinterpret_cast<jbyte*>(copy));
        if (JniHelper::checkException(env, "GetByteArrayRegion")) {
            free(copy);
            copy = nullptr;
        }
    }
    env->DeleteLocalRef(array);
    if (copy)
        *length = size;
    return copy;
}

void XHTTPRequest::setHttpProxyJava(const std::string& proxy)
{
    HostMethod m("setHttpProxy", "(Ljava/lang/String;)V");
    if (!m.found())
        return;
    LocalRef<jstring> text(m.env(), JniHelper::newString(m.env(), proxy));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), text.get());
    m.failed();
}

jobject XHTTPRequest::createURLConnectJava(const std::string& url)
{
    static const std::string sig = signature("Ljava/lang/String;", kConnection);
    HostMethod m("createURLConnect", sig.c_str());
    if (!m.found())
        return nullptr;
    LocalRef<jstring> text(m.env(), JniHelper::newString(m.env(), url));
    jobject local = m.env()->CallStaticObjectMethod(m.cls(), m.id(), text.get());
    if (m.failed() || !local)
        return nullptr;
    jobject global = m.env()->NewGlobalRef(local);
    m.env()->DeleteLocalRef(local);
    return global;
}

void XHTTPRequest::setRequestMethodJava()
{
    static const std::string sig = signature("Ljava/net/HttpURLConnection;Ljava/lang/String;", "V");
    HostMethod m("setRequestMethod", sig.c_str());
    if (!m.found())
        return;
    LocalRef<jstring> method(m.env(), JniHelper::newString(m.env(), mMethod));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, method.get());
    m.failed();
}

void XHTTPRequest::setNetWorkTimeoutJava(int connectMillis, int readMillis)
{
    log(1, "XHTTPRequest - setNetWorkTimeoutJava:key = %d, val = %d", connectMillis, readMillis);
    HostMethod m("setNetWorkTimeout", "(Ljava/net/HttpURLConnection;II)V");
    if (!m.found())
        return;
    log(1, "XHTTPRequest1 - setNetWorkTimeoutJava:key = %d, val = %d", connectMillis, readMillis);
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, static_cast<jint>(connectMillis),
                                  static_cast<jint>(readMillis));
    m.failed();
}

void XHTTPRequest::setTimeoutJava(int millis)
{
    HostMethod m("setTimeout", "(Ljava/net/HttpURLConnection;I)V");
    if (!m.found())
        return;
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, static_cast<jint>(millis));
    m.failed();
}

void XHTTPRequest::addRequestHeaderJava(const std::string& name, const std::string& value, bool needBoundary)
{
    HostMethod m("addRequestHeader", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;Z)V");
    if (!m.found())
        return;
    LocalRef<jstring> jname(m.env(), JniHelper::newString(m.env(), name));
    LocalRef<jstring> jvalue(m.env(), JniHelper::newString(m.env(), value));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, jname.get(), jvalue.get(),
                                  static_cast<jboolean>(needBoundary));
    m.failed();
}

int XHTTPRequest::connectJava()
{
    log(1, "XHTTPRequest - connectJava entry");
    // 0 means connected, so a call that could not be made or that threw is a failure here (-1),
    // not the 0 that other int results fall back to.
    int result = -1;
    {
        HostMethod m("connect", "(Ljava/net/HttpURLConnection;)I");
        if (m.found()) {
            log(1, "XHTTPRequest - connectJava 1");
            result = m.env()->CallStaticIntMethod(m.cls(), m.id(), mConnection);
            if (m.failed())
                result = -1;
        }
    }
    log(1, "XHTTPRequest - connectJava exit");
    return result;
}

void XHTTPRequest::postContentJava(const std::string& key, const std::string& value, bool notFirst)
{
    HostMethod m("postContent", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;Z)V");
    if (!m.found())
        return;
    LocalRef<jstring> jkey(m.env(), JniHelper::newString(m.env(), key));
    LocalRef<jstring> jvalue(m.env(), JniHelper::newString(m.env(), value));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, jkey.get(), jvalue.get(),
                                  static_cast<jboolean>(notFirst));
    m.failed();
}

void XHTTPRequest::postContentByteArrayJava()
{
    HostMethod m("postContentByteArray", "(Ljava/net/HttpURLConnection;[B)V");
    if (!m.found())
        return;
    JNIEnv* env = m.env();
    LocalRef<jbyteArray> body(env, env->NewByteArray(static_cast<jsize>(mPostDataLength)));
    if (m.failed() || !body.get())
        return;
    env->SetByteArrayRegion(body.get(), 0, static_cast<jsize>(mPostDataLength),
                            reinterpret_cast<const jbyte*>(mPostData));
    if (m.failed())
        return;
    env->CallStaticVoidMethod(m.cls(), m.id(), mConnection, body.get());
    m.failed();
}

void XHTTPRequest::postFromContentJava(const std::string& name, const std::string& value)
{
    HostMethod m("postFormContent", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;)V");
    if (!m.found())
        return;
    LocalRef<jstring> jname(m.env(), JniHelper::newString(m.env(), name));
    LocalRef<jstring> jvalue(m.env(), JniHelper::newString(m.env(), value));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, jname.get(), jvalue.get());
    m.failed();
}

void XHTTPRequest::postFromFileJava(const std::string& name, const std::string& filePath)
{
    HostMethod m("postFormFile", "(Ljava/net/HttpURLConnection;Ljava/lang/String;Ljava/lang/String;)V");
    if (!m.found())
        return;
    LocalRef<jstring> jname(m.env(), JniHelper::newString(m.env(), name));
    LocalRef<jstring> jpath(m.env(), JniHelper::newString(m.env(), filePath));
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, jname.get(), jpath.get());
    m.failed();
}

void XHTTPRequest::postFormEndJava(bool needBoundary)
{
    HostMethod m("postFormEnd", "(Ljava/net/HttpURLConnection;Z)V");
    if (!m.found())
        return;
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), mConnection, static_cast<jboolean>(needBoundary));
    m.failed();
}

int XHTTPRequest::getResponedCodeJava()
{
    HostMethod m("getResponedCode", "(Ljava/net/HttpURLConnection;)I");
    if (!m.found())
        return 0;
    int code = m.env()->CallStaticIntMethod(m.cls(), m.id(), mConnection);
    return m.failed() ? 0 : code;
}

char* XHTTPRequest::getResponedHeaderByIdxJava(int index)
{
    HostMethod m("getResponedHeaderByIdx", "(Ljava/net/HttpURLConnection;I)Ljava/lang/String;");
    if (!m.found())
        return nullptr;
    auto text = static_cast<jstring>(
        m.env()->CallStaticObjectMethod(m.cls(), m.id(), mConnection, static_cast<jint>(index)));
    if (m.failed())
        return nullptr;
    return getCStrFromJString(m.env(), text);
}

char* XHTTPRequest::getResponedHeaderByKeyJava(const char* key)
{
    HostMethod m("getResponedHeaderByKey", "(Ljava/net/HttpURLConnection;Ljava/lang/String;)Ljava/lang/String;");
    if (!m.found())
        return nullptr;
    LocalRef<jstring> jkey(m.env(), JniHelper::newString(m.env(), key, strlen(key)));
    auto text = static_cast<jstring>(m.env()->CallStaticObjectMethod(m.cls(), m.id(), mConnection, jkey.get()));
    if (m.failed())
        return nullptr;
    return getCStrFromJString(m.env(), text);
}

int XHTTPRequest::getResponedHeaderByKeyIntJava(const char* key)
{
    HostMethod m("getResponedHeaderByKeyInt", "(Ljava/net/HttpURLConnection;Ljava/lang/String;)I");
    if (!m.found())
        return 0;
    LocalRef<jstring> jkey(m.env(), JniHelper::newString(m.env(), key, strlen(key)));
    int value = m.env()->CallStaticIntMethod(m.cls(), m.id(), mConnection, jkey.get());
    return m.failed() ? 0 : value;
}

char* XHTTPRequest::getResponedStringJava(int* length)
{
    *length = 0;
    HostMethod m("getResponedString", "(Ljava/net/HttpURLConnection;)[B");
    if (!m.found())
        return nullptr;
    auto chunk = static_cast<jbyteArray>(m.env()->CallStaticObjectMethod(m.cls(), m.id(), mConnection));
    if (m.failed())
        return nullptr;
    return getCStrFromJByteArray(m.env(), chunk, length);
}

char* XHTTPRequest::getResponedErrJava()
{
    HostMethod m("getResponedErr", "(Ljava/net/HttpURLConnection;)Ljava/lang/String;");
    if (!m.found())
        return nullptr;
    auto text = static_cast<jstring>(m.env()->CallStaticObjectMethod(m.cls(), m.id(), mConnection));
    if (m.failed())
        return nullptr;
    return getCStrFromJString(m.env(), text);
}

char* XHTTPRequest::getResponedHeaderJava()
{
    HostMethod m("getResponedHeader", "(Ljava/net/HttpURLConnection;)Ljava/lang/String;");
    if (!m.found())
        return nullptr;
    auto text = static_cast<jstring>(m.env()->CallStaticObjectMethod(m.cls(), m.id(), mConnection));
    if (m.failed())
        return nullptr;
    return getCStrFromJString(m.env(), text);
}

void XHTTPRequest::closeJava(jobject connection)
{
    HostMethod m("close", "(Ljava/net/HttpURLConnection;)V");
    if (!m.found())
        return;
    m.env()->CallStaticVoidMethod(m.cls(), m.id(), connection);
    m.failed();
}
