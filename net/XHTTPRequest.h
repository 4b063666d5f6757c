// One HTTP request that a script or native code builds, starts and polls. The exchange runs on a
// worker thread of its own through the host's Java HTTP helper; the game thread polls the request
// every frame and reports progress and the outcome to a Lua listener or a native delegate.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/ScriptCallback.h"
#include "util/Worker.h"

#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum {
    kXHTTPRequestMethodGET = 0,
    kXHTTPRequestMethodPOST = 1,
};

enum {
    kXHTTPRequestAcceptEncodingIdentity = 0,
    kXHTTPRequestAcceptEncodingGzip = 1,
    kXHTTPRequestAcceptEncodingDeflate = 2,
};

enum {
    kXHTTPRequestStateIdle = 0,
    kXHTTPRequestStateCleared = 1,
    kXHTTPRequestStateInProgress = 2,
    kXHTTPRequestStateCompleted = 3,
    kXHTTPRequestStateCancelled = 4,
    kXHTTPRequestStateFailed = 5,
};

class XHTTPRequest;
struct lua_State;

#ifdef __EMSCRIPTEN__
// A web page has no worker thread: its host runs the exchange from the browser's event loop
// (web/WebHttp.cpp), through the same host calls, and publishes the outcome as the worker does.
class WebHttpExchange;
void webStartExchange(XHTTPRequest* request);
#endif

// The native receiver of a request's outcome, called on the game thread. Not owned by the request.
class XHTTPRequestDelegate {
public:
    virtual void requestFinished(XHTTPRequest* request) = 0;
    virtual void requestFailed(XHTTPRequest* request) = 0;

protected:
    ~XHTTPRequestDelegate() = default;
};

class XHTTPRequest : public engine::Object {
public:
    // New requests, autoreleased. The Lua form owns `listener` (a Lua callback handle) and removes
    // it when the request is destroyed.
    static XHTTPRequest* createWithUrl(XHTTPRequestDelegate* delegate, const char* url,
                                       int method = kXHTTPRequestMethodGET);
    static XHTTPRequest* createWithUrlLua(int listener, const char* url, int method = kXHTTPRequestMethodGET);

    XHTTPRequest();
    ~XHTTPRequest() override;

    bool initWithDelegate(XHTTPRequestDelegate* delegate, const char* url, int method);
    bool initWithListener(int listener, const char* url, int method);
    // Method 1 is POST; any other value is GET.
    bool initWithUrl(const char* url, int method);

    // Building the request, before start().
    void setRequestUrl(const char* url);
    const char* getRequestUrl() const { return mUrl.c_str(); }
    // "Name=value"; entries without "=" are not sent.
    void addRequestHeader(const char* header);
    void addPOSTValue(const char* key, const char* value);
    // Replaces the raw body; length 0 takes data up to its first zero byte. Clears the POST values.
    void setPOSTData(const char* data, unsigned int length = 0);
    void addFormFile(const char* name, const char* filePath, const char* contentType = "application/octet-stream");
    void addFormContents(const char* name, const char* value);
    void setCookieString(const char* cookie);
    // The cookie that the response set (not the one given to setCookieString).
    const char* getCookieString() const { return responseReady() ? mResponseCookie.c_str() : ""; }
    // Accepted and ignored: the body is taken as the server sends it.
    void setAcceptEncoding(int encoding) {}
    // Bounds the whole exchange (connect, request, status, headers and body, redirects included) to
    // `seconds` from start(); no single connect or read waits longer either. 0 or less: no bound.
    void setTimeout(int seconds);
    // A connect timeout and a read timeout (the longest wait for the next bytes), each on its own;
    // the exchange as a whole is not bounded (an earlier setTimeout's bound is dropped).
    void setNetWorkTimeout(int connectSeconds, int readSeconds);
    // The largest response body the request takes, in bytes (kDefaultMaxBodySize until set). A
    // response that announces a longer body, or whose body grows past it, fails; the bytes up to the
    // limit stay. A negative value is refused with a log line.
    void setMaxBodySize(int bytes);
    int getMaxBodySize() const { return static_cast<int>(mMaxBodySize); }
    static constexpr uint32_t kDefaultMaxBodySize = 64u << 20;
    // The proxy ("host:port") of every request started afterwards; "" for none.
    static void setHttpProxy(const char* proxy);
    // Readies the host's HTTP helper (it initialises the platform's HTTP stack and turns off its
    // silent resending of a POST); the library calls it at JNI_OnLoad, before the first request.
    static void prepareHost();
    bool isNeedBoundary() const { return !mFormFiles.empty() || !mFormContents.empty(); }

    // Starts the exchange and the per-frame poll. The request then holds a reference on itself
    // until its worker has finished. A request that was started already is left alone (false).
    bool start();
    // Drops the delegate; an unfinished request reports "cancelled" at the next poll and nothing
    // after it. A running exchange is aborted: its connection is disconnected and its worker ends
    // as soon as the connection gives it back (at once while it connects or waits for the status, by
    // the next bytes or the read timeout while a body is being read).
    void cancel();
    int getState() const { return mState.load(std::memory_order_acquire); }

    // The per-frame poll (scheduled by start) and the wait for the worker after the final event.
    void update(float dt) override;
    void checkCURLState(float dt);

    // Silences every request under way (a game restarted in place): each drops its listener and
    // delegate and ends as cancelled, with no event; its worker still runs to its end. Game thread.
    static void cancelAll();

    // The response, once the worker has published it; until then (also while a cancelled request's
    // worker still runs) the accessors answer as for an empty response.
    int getResponseStatusCode() const { return responseReady() ? mResponseCode : 0; }
    const std::vector<std::string>& getResponseHeaders() const;
    std::string getResponseHeadersString() const;
    // The body up to its first zero byte; "" without a body.
    const char* getResponseString() const { return responseReady() && mResponseData ? mResponseData : ""; }
    // A malloc'ed copy of the body that the caller frees; null for an empty body.
    char* getResponseData() const;
    // Empties the Lua stack and pushes the whole body on it as one Lua string; returns 1. The stack
    // is the script engine's unless a binding passes the state it runs in (a coroutine's, say).
    int getResponseDataLua(lua_State* L = nullptr);
    unsigned int getResponseDataLength() const { return responseReady() ? mResponseLength : 0; }
    // Writes the body to `path`; the number of bytes written, 0 for an empty body or any failure.
    int saveResponseData(const char* path);
    int getErrorCode() const { return responseReady() ? mErrorCode : 0; }
    const char* getErrorMessage() const { return responseReady() ? mErrorMessage.c_str() : ""; }
    XHTTPRequestDelegate* getDelegate() const { return mDelegate; }

private:
#ifdef __EMSCRIPTEN__
    friend class WebHttpExchange;
#endif
    // The worker reads the request's inputs and writes its response fields while it runs: inputs
    // are frozen and the response is hidden until the worker has published the outcome.
    bool workerRunning() const { return mWorkerState.load(std::memory_order_acquire) == 1; }
    bool responseReady() const;
    bool refuseWhileRunning(const char* operation) const;

    // Transport (XHTTPRequest_transport.cpp).
    void beginRequest();
    static void* requestCURL(void* request);
    // The exchange, step by step: connect, send the body, read the status and the head, follow
    // redirects, read the body, publish the outcome.
    void onRequest();
    void sendBody();
    // The response's header lines and its cookie (of the first response of a redirect chain).
    void readResponseHead();
    // Follows 302 answers to their Location (at most kMaxRedirects); `code` becomes the last
    // status. False when a connect on the way failed.
    bool followRedirects(int& code);
    // Replaces the connection by a new one to `url`, configured as the first; connect's result.
    int reconnect(const std::string& url);
    // The connection's timeouts and, with setTimeout, what is left of the whole exchange's time.
    void configureTimeouts();
    bool pastDeadline() const;
    // Reads the body into the response; the final code: `code`, or 0 when the body failed.
    int readBody(int code);
    void finishRequest(int code);
    void reserveResponse(int expected);
    size_t onWriteData(const char* data, size_t length);
    // Room for `length` more bytes at the end of the response (grown when needed), or null; the
    // bytes written there count once committed.
    char* reserveData(size_t length);
    void commitData(size_t length);
    size_t onWriteHeader(const char* line, size_t length);
    void onProgress(double received, double chunk, double expected, double chunkAgain);
    // Closes the connection at the end of the exchange, so that its socket goes back at once (the
    // global reference is dropped by cleanup).
    void releaseConnection();
    void cleanup();

    // The host helper's methods, each one call of the transport's callHost; a failed lookup or a
    // Java exception gives 0 or null.
    static void setHttpProxyJava(const std::string& proxy);
    static jobject createURLConnectJava(const std::string& url); // a global reference, or null
    void setRequestMethodJava();
    void setNetWorkTimeoutJava(int connectMillis, int readMillis);
    void setTimeoutJava(int millis);
    void addRequestHeaderJava(const std::string& name, const std::string& value, bool needBoundary);
    int connectJava();
    void postContentJava(const std::string& key, const std::string& value, bool notFirst);
    void postContentByteArrayJava();
    void postFromContentJava(const std::string& name, const std::string& value);
    void postFromFileJava(const std::string& name, const std::string& filePath);
    void postFormEndJava(bool needBoundary);
    int getResponedCodeJava();
    char* getResponedHeaderByIdxJava(int index);
    char* getResponedHeaderByKeyJava(const char* key);
    int getResponedHeaderByKeyIntJava(const char* key);
    // The next body chunk as the host hands it over (marker byte, then the bytes), read in place.
    struct BodyChunk;
    BodyChunk getResponedStringJava();
    // Reads the next piece of the body into the response (within the body limit, with its
    // progress event): More, End when the host says the body is complete, Failed with a log line.
    enum class ChunkRead { More, End, Failed };
    ChunkRead readBodyChunk(int expected);
    char* getResponedErrJava();
    char* getResponedHeaderJava();
    static void closeJava(jobject connection);
    static void abortJava(jobject connection);

    void sendEvent(const char* name, bool withProgress);

    std::string mUrl;
    XHTTPRequestDelegate* mDelegate = nullptr;
    engine::ScriptCallback mListener;
    std::atomic<int> mWorkerState{0};
    // The worker's way back: it queues its last word here, which checkCURLState delivers.
    util::ResultQueue mWorkerResults;
    bool mWorkerDone = false; // game thread: the worker let go of the request
    std::atomic<int> mState{kXHTTPRequestStateIdle};
    int mErrorCode = 0;
    std::string mErrorMessage;
    std::map<std::string, std::string> mPostFields;
    std::vector<std::string> mHeaders;
    char* mPostData = nullptr;
    uint32_t mPostDataLength = 0;
    jobject mConnection = nullptr;
    const char* mMethod = "GET";
    std::map<std::string, std::string> mFormFiles;
    std::map<std::string, std::string> mFormContents;
    int mConnectTimeout = 0;
    int mReadTimeout = 0;
    int mTimeout = 0; // the whole exchange, seconds; 0 = no bound
    std::chrono::steady_clock::time_point mDeadline;
    uint32_t mMaxBodySize = kDefaultMaxBodySize;
    // Set by cancel; the worker stops at its next step. mConnectionMutex orders cancel's abort of
    // the connection against the worker replacing it on a redirect.
    std::atomic<bool> mAbort{false};
    std::mutex mConnectionMutex;
    std::string mCookie;
    int mResponseCode = 0;
    std::vector<std::string> mResponseHeaders;
    char* mResponseData = nullptr;
    uint32_t mResponseCapacity = 0;
    uint32_t mResponseLength = 0;
    std::string mResponseCookie;
    std::atomic<double> mProgress[4] = {{0}, {0}, {0}, {0}};
    pthread_t mThread{};

    static std::string mProxyAddr;
};
