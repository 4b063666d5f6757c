// The request object: building, the state machine, the per-frame poll that turns the worker's
// progress and outcome into events, and the response accessors. Game thread, except where the
// transport's worker writes the response fields.
#include "net/XHTTPRequest.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/Log.h"
#include "engine/script/LuaEngine.h"

extern "C" {
#include <lua.h>
}

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

// Carries a request from its setters through start() to one final event. Two atomics steer it:
// mWorkerState (0 not started, 1 running, 2 finished) tells whether the worker owns the response
// fields, and mState holds the outcome. start() hands the inputs to the transport and schedules
// update(), which sends progress while mState is InProgress, then reports the outcome and leaves
// checkCURLState() to wait for the worker. Only that wait gives back the reference start() took,
// so the request outlives its worker.
std::string XHTTPRequest::mProxyAddr;

namespace {

engine::Scheduler* scheduler()
{
    return engine::Scheduler::getInstance();
}

// Requests started and not yet let go of by their worker, for cancelAll. Game thread.
std::set<XHTTPRequest*>& startedRequests()
{
    // Never deleted, so a request destroyed during process exit can still erase itself from the
    // set.
    static auto* started = new std::set<XHTTPRequest*>(); // lives for the process
    return *started;
}

// Converting an out-of-range double to int is undefined, so the value is clamped first: 3e9 gives
// 2147483647, -1.9 gives -1.
int truncatedInt(double value)
{
    // NaN is the one value unequal to itself; it would pass both range checks below.
    if (value != value)
        return 0;
    if (value <= INT_MIN)
        return INT_MIN;
    if (value >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

XHTTPRequest* XHTTPRequest::createWithUrl(XHTTPRequestDelegate* delegate, const char* url, int method)
{
    return engine::createWith<XHTTPRequest>([&](XHTTPRequest* request) {
        // The result can be ignored: a new request has no worker, so the init cannot be refused.
        request->initWithDelegate(delegate, url, method);
        return true;
    });
}

XHTTPRequest* XHTTPRequest::createWithUrlLua(int listener, const char* url, int method)
{
    return engine::createWith<XHTTPRequest>([&](XHTTPRequest* request) {
        request->initWithListener(listener, url, method);
        return true;
    });
}

XHTTPRequest::XHTTPRequest() = default;

XHTTPRequest::~XHTTPRequest()
{
    startedRequests().erase(this);
    cleanup(); // mListener releases the listener's handle after this
}

bool XHTTPRequest::initWithDelegate(XHTTPRequestDelegate* delegate, const char* url, int method)
{
    // Checked before the delegate is stored, so a refused call changes nothing.
    if (refuseWhileRunning("initWithDelegate"))
        return false;
    mDelegate = delegate;
    return initWithUrl(url, method);
}

bool XHTTPRequest::initWithListener(int listener, const char* url, int method)
{
    if (refuseWhileRunning("initWithListener"))
        return false;
    mListener.reset(listener);
    return initWithUrl(url, method);
}

bool XHTTPRequest::initWithUrl(const char* url, int method)
{
    if (refuseWhileRunning("initWithUrl"))
        return false;
    mUrl = url ? url : "";
    // Points at a string literal, so nothing is owned or freed; sendBody compares its text.
    mMethod = method == kXHTTPRequestMethodPOST ? "POST" : "GET";
    return true;
}

bool XHTTPRequest::responseReady() const
{
    // True before start() as well, when the response fields still hold their empty defaults.
    if (!workerRunning())
        return true;
    // finishRequest fills the fields, then stores mState, then mWorkerState. Completed or Failed
    // therefore means the fields are whole even while the worker still counts as running;
    // Cancelled does not, because cancel() sets it while the worker may be writing.
    int state = mState.load(std::memory_order_acquire);
    return state == kXHTTPRequestStateCompleted || state == kXHTTPRequestStateFailed;
}

bool XHTTPRequest::refuseWhileRunning(const char* operation) const
{
    if (!workerRunning())
        return false;
    engine::log(1, "net: %s ignored while the request runs", operation);
    return true;
}

void XHTTPRequest::setRequestUrl(const char* url)
{
    if (refuseWhileRunning("setRequestUrl"))
        return;
    mUrl = url ? url : "";
}

void XHTTPRequest::addRequestHeader(const char* header)
{
    // Needs no running check: beginRequest reads the headers before the worker exists, so a line
    // added later is just not sent.
    mHeaders.emplace_back(header ? header : "");
}

void XHTTPRequest::addPOSTValue(const char* key, const char* value)
{
    if (refuseWhileRunning("addPOSTValue"))
        return;
    mPostFields[key ? key : ""] = value ? value : "";
}

void XHTTPRequest::setPOSTData(const char* data, unsigned int length)
{
    if (refuseWhileRunning("setPOSTData"))
        return;
    mPostFields.clear();
    if (length == 0 && data)
        length = static_cast<unsigned int>(strlen(data));
    if (length == 0 || !data)
        return;
    // Pointer and length are reset with the free, so a failed allocation below leaves a request
    // without a raw body, not a dangling pointer.
    free(mPostData);
    mPostData = nullptr;
    mPostDataLength = 0;
    // Widened before the + 1, which in 32 bits would wrap to 0 for a length of 4294967295. The
    // extra byte stays zero and is not counted in mPostDataLength.
    auto* block = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
    if (!block)
        return;
    memcpy(block, data, length);
    mPostData = block;
    mPostDataLength = length;
}

void XHTTPRequest::addFormFile(const char* name, const char* filePath, const char* contentType)
{
    if (refuseWhileRunning("addFormFile"))
        return;
    mFormFiles[name ? name : ""] = filePath ? filePath : "";
    // beginRequest splits this at the first "=", so the content type itself may contain more of
    // them.
    mHeaders.push_back(std::string("Content-Type=") + (contentType ? contentType : ""));
}

void XHTTPRequest::addFormContents(const char* name, const char* value)
{
    if (refuseWhileRunning("addFormContents"))
        return;
    mFormContents[name ? name : ""] = value ? value : "";
    mHeaders.emplace_back("Content-Type=multipart/form-data");
    engine::log(1, "addFormContents:%d", static_cast<int>(mHeaders.size()));
}

void XHTTPRequest::setCookieString(const char* cookie)
{
    mCookie = cookie ? cookie : "";
}

void XHTTPRequest::setTimeout(int seconds)
{
    if (refuseWhileRunning("setTimeout"))
        return;
    mConnectTimeout = seconds;
    mReadTimeout = seconds;
    // setTimeout(30) sets all three to 30; with -5 the whole-exchange bound becomes 0, which
    // configureTimeouts and pastDeadline take as none. The deadline is computed in beginRequest,
    // not here.
    mTimeout = seconds > 0 ? seconds : 0;
}

void XHTTPRequest::setNetWorkTimeout(int connectSeconds, int readSeconds)
{
    if (refuseWhileRunning("setNetWorkTimeout"))
        return;
    mConnectTimeout = connectSeconds;
    mReadTimeout = readSeconds;
    mTimeout = 0;
}

void XHTTPRequest::setMaxBodySize(int bytes)
{
    if (refuseWhileRunning("setMaxBodySize"))
        return;
    if (bytes < 0) {
        engine::log(1, "net: setMaxBodySize(%d) refused: a size is 0 or more", bytes);
        return;
    }
    // A limit of 0 is valid and fails a response with even one body byte.
    mMaxBodySize = static_cast<uint32_t>(bytes);
}

void XHTTPRequest::setHttpProxy(const char* proxy)
{
    mProxyAddr = proxy ? proxy : "";
}

bool XHTTPRequest::start()
{
    // One request, one exchange: a worker that was started (running or finished) is never replaced.
    if (mWorkerState.load(std::memory_order_acquire) != 0)
        return false;
    // These stores must precede beginRequest: if the thread cannot be created, it calls
    // finishRequest at once, and storing afterwards would overwrite that outcome.
    mState.store(kXHTTPRequestStateInProgress, std::memory_order_release);
    mAbort.store(false, std::memory_order_release);
    mWorkerState.store(1, std::memory_order_release);
    retain(); // given back by checkCURLState once the worker has finished
    startedRequests().insert(this);
    beginRequest();
    // Also reached when the thread could not be created; the first poll then reports "failed".
    scheduler()->scheduleUpdateForTarget(this, 0, false);
    return true;
}

void XHTTPRequest::cancel()
{
    mDelegate = nullptr;
    // Compare-and-swap so that an outcome the worker published in the meantime is not overwritten.
    int state = mState.load(std::memory_order_acquire);
    // A failed swap reloads `state`, so the loop ends as soon as the worker has published
    // Completed or Failed.
    while (state == kXHTTPRequestStateIdle || state == kXHTTPRequestStateInProgress) {
        if (mState.compare_exchange_weak(state, kXHTTPRequestStateCancelled, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            break;
    }
    if (!workerRunning())
        return;
    // Set before the lock is taken: reconnect checks mAbort under the same mutex after swapping
    // connections, so either it sees the flag or the new connection is aborted here.
    mAbort.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mConnectionMutex);
    if (mConnection)
        abortJava(mConnection);
}

void XHTTPRequest::update(float dt)
{
    // Read once, so the delegate and the listener are told the same outcome.
    int state = mState.load(std::memory_order_acquire);
    if (state == kXHTTPRequestStateInProgress) {
        if (mListener)
            sendEvent("progress", true);
        return;
    }

    engine::Scheduler* s = scheduler();
    // Ends the polling before any callback runs, so the outcome is reported once.
    s->unscheduleAllForTarget(this);
    if (mWorkerState.load(std::memory_order_acquire) != 0)
        s->scheduleSelector(schedule_selector(XHTTPRequest::checkCURLState), this, 0, false);

    // cancel() cleared mDelegate, so a cancelled request reaches only its listener. The reference
    // from start() keeps `this` alive through both callbacks.
    if (mDelegate) {
        if (state == kXHTTPRequestStateCompleted)
            mDelegate->requestFinished(this);
        else
            mDelegate->requestFailed(this);
    }
    if (mListener) {
        const char* name = "unknown";
        switch (state) {
        case kXHTTPRequestStateCompleted: name = "completed"; break;
        case kXHTTPRequestStateCancelled: name = "cancelled"; break;
        case kXHTTPRequestStateFailed: name = "failed"; break;
        default: break;
        }
        sendEvent(name, false);
    }
}

void XHTTPRequest::checkCURLState(float dt)
{
    // Runs the closure queued by finishRequest, which sets mWorkerDone on this thread.
    // mWorkerState being 2 is not enough: the worker stores it before its last access to the
    // request.
    mWorkerResults.deliver(); // the worker's word that it is done with the request
    if (!mWorkerDone)
        return;
    scheduler()->unscheduleAllForTarget(this);
    startedRequests().erase(this);
    release(); // the reference taken by start; this may destroy the request
}

void XHTTPRequest::cancelAll()
{
    // cancel() does not erase from the set, so the iteration stays valid; checkCURLState removes
    // each request later.
    for (XHTTPRequest* request : startedRequests()) {
        // Dropped first, so the poll that later sees the end has no listener to call.
        request->mListener.reset();
        request->cancel();
    }
}

void XHTTPRequest::sendEvent(const char* name, bool withProgress)
{
    using engine::LuaValue;
    engine::LuaValueDict event;
    event.emplace_back("name", LuaValue::stringValue(name));
    if (withProgress) {
        // Each value is published whole by the worker, the bytes received last: read first, they
        // make the expected total of their chunk visible.
        int dltotal = truncatedInt(mProgress[0].load(std::memory_order_acquire));
        int total = truncatedInt(mProgress[2].load(std::memory_order_acquire));
        event.emplace_back("total", LuaValue::intValue(total));
        event.emplace_back("dltotal", LuaValue::intValue(dltotal));
    }
    event.emplace_back("request", LuaValue::objectValue(this, "XHTTPRequest"));

    engine::LuaValue table = LuaValue::dictValue(std::move(event));
    mListener.call({engine::ScriptArg::value(table)});
}

const std::vector<std::string>& XHTTPRequest::getResponseHeaders() const
{
    // Static because a reference is returned; it must outlive the call.
    static const std::vector<std::string> none;
    return responseReady() ? mResponseHeaders : none;
}

std::string XHTTPRequest::getResponseHeadersString() const
{
    std::string joined;
    for (const std::string& line : getResponseHeaders())
        joined += line;
    return joined;
}

char* XHTTPRequest::getResponseData() const
{
    if (!responseReady() || mResponseLength == 0 || !mResponseData)
        return nullptr;
    // Exactly the body's bytes with no terminating zero, so the caller needs
    // getResponseDataLength().
    auto* copy = static_cast<char*>(malloc(mResponseLength));
    if (copy)
        memcpy(copy, mResponseData, mResponseLength);
    return copy;
}

int XHTTPRequest::getResponseDataLua(lua_State* L)
{
    bool ready = responseReady() && mResponseData;
    // Falls back to an empty literal, so Lua receives "" and not nil when there is no body.
    const char* data = ready ? mResponseData : "";
    size_t length = ready ? mResponseLength : 0;
    if (L) {
        lua_settop(L, 0);
        lua_pushlstring(L, data, length); /* body */
        return 1;
    }
    engine::LuaStack* stack = engine::currentLuaStack();
    stack->clean();
    stack->pushString(data, static_cast<int>(length));
    return 1;
}

int XHTTPRequest::saveResponseData(const char* path)
{
    if (!path)
        return 0;
    // Opened before the body is checked, so an empty or unfinished response still creates or
    // truncates the file.
    FILE* file = fopen(path, "wb");
    if (!file)
        return 0;
    int written = 0;
    if (responseReady() && mResponseLength > 0 && mResponseData &&
        fwrite(mResponseData, mResponseLength, 1, file) == 1)
        written = static_cast<int>(mResponseLength);
    // Buffered bytes may reach the disk only here, so a failed close also means the body was not
    // saved.
    if (fclose(file) != 0)
        written = 0;
    return written;
}
