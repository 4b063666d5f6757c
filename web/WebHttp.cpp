// The exchange of an XHTTPRequest in a web page. The page has no thread to block on a connection, so
// the exchange is driven by the browser's event loop instead of a worker: the begin step (on the game
// thread, as everywhere) configures the host connection and hands over the body through the same
// host calls as the Java host's, then asks the host to send it; the JavaScript host (web/host/
// http.js) runs the request with fetch and calls back here, between frames, when the response's
// head has come, when a body chunk has come (or the body ended) and when the exchange failed. Each
// callback reads what came through the same host calls as the worker does (the status, the header
// lines, the cookie, Content-Length, the marked body chunks), and the outcome is published exactly
// as the worker publishes it, so the request's per-frame poll turns it into the same events in the
// same order.
#include "net/XHTTPRequest.h"

#include "engine/base/Log.h"
#include "engine/platform/HostCall.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <map>

using engine::log;

namespace {

constexpr engine::HostMethod kSend{"org/quarnel/lib/QuarnelHttp", "send", "(Ljava/net/HttpURLConnection;I)V"};

// What the host's callbacks say.
enum Step { kHead = 0, kChunk = 1, kFailed = 2 };

} // namespace

// The exchanges under way, by the number the host's callbacks carry. A request stays in here from
// its send until its outcome; start holds a reference on it until then (the worker's rule), so the
// pointer is alive whenever a callback finds it.
class WebHttpExchange {
public:
    struct Entry {
        XHTTPRequest* request;
        int code = 0;
        int expected = -1;
    };

    static std::map<int, Entry>& running()
    {
        static auto* entries = new std::map<int, Entry>(); // lives for the page
        return *entries;
    }

    static void start(XHTTPRequest* r)
    {
        log(1, "XHTTPRequest - onRequest entry");
        int connected = r->connectJava();
        log(1, "XHTTPRequest - onRequest connect:%d", connected);
        if (connected != 0) {
            finish(r, 0);
            return;
        }
        r->sendBody();
        static int next = 0;
        int id = ++next;
        running().emplace(id, Entry{r});
        if (!engine::callHost<void>(kSend, r->mConnection, id)) {
            running().erase(id);
            finish(r, 0);
        }
    }

    static void step(int id, int kind)
    {
        auto found = running().find(id);
        if (found == running().end())
            return; // a callback after the outcome (the host was closed meanwhile)
        Entry& e = found->second;
        XHTTPRequest* r = e.request;
        if (kind == kHead) {
            e.code = r->getResponedCodeJava();
            log(1, "XHTTPRequest responed code:%d", e.code);
            // The browser has followed any redirect already: the status, the head and the body are
            // the last response's.
            r->readResponseHead();
            log(1, "XHTTPRequest responed code2:%d", e.code);
            e.expected = r->getResponedHeaderByKeyIntJava("Content-Length");
            if (e.expected > 0 && static_cast<uint32_t>(e.expected) > r->mMaxBodySize) {
                log(1, "net: the response announces %d bytes, more than the request's limit of %u", e.expected,
                    r->mMaxBodySize);
                end(id, 0);
                return;
            }
            r->reserveResponse(e.expected);
            return;
        }
        if (kind == kChunk) {
            switch (r->readBodyChunk(e.expected)) {
            case XHTTPRequest::ChunkRead::More:
                break;
            case XHTTPRequest::ChunkRead::End:
                end(id, e.code);
                break;
            case XHTTPRequest::ChunkRead::Failed:
                end(id, 0);
                break;
            }
            return;
        }
        char* error = r->getResponedErrJava();
        log(1, "net: the request failed: %s", error ? error : "no answer");
        free(error);
        end(id, 0);
    }

private:
    // The outcome of a running exchange: its connection is closed (which stops the host's fetch if
    // it still runs) and the outcome published.
    static void end(int id, int code)
    {
        auto found = running().find(id);
        XHTTPRequest* r = found->second.request;
        running().erase(found);
        r->releaseConnection();
        finish(r, code);
    }

    static void finish(XHTTPRequest* r, int code)
    {
        // A request cancelled before its outcome came reports "cancelled", whatever the host's last
        // word was (nothing runs between the two on the page's one thread).
        bool cancelled = r->getState() == kXHTTPRequestStateCancelled;
        r->finishRequest(code);
        if (cancelled)
            r->mState.store(kXHTTPRequestStateCancelled, std::memory_order_release);
    }
};

void webStartExchange(XHTTPRequest* request)
{
    WebHttpExchange::start(request);
}

extern "C" {

// The JavaScript host's callback for the exchange `id`: 0 the response's head came, 1 a body chunk
// (or its end) waits, 2 the exchange failed (a network error, a timeout, an abort).
EMSCRIPTEN_KEEPALIVE void quarnel_web_http_step(int id, int kind)
{
    try {
        WebHttpExchange::step(id, kind);
    } catch (const std::exception& e) {
        log(1, "net: %s", e.what());
    }
}

} // extern "C"
