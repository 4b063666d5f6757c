// XHTTPRequest against a real JVM with the host's HTTP helper and a real HTTP server on 127.0.0.1.
#include "net/XHTTPRequest.h"

#include "engine/base/Log.h"
#include "engine/platform/HostCall.h"
#include "engine/platform/JniHelper.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"
#include "tests/net/NetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

using nettest::url;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Counts destructions, so tests see when the engine lets go of a request.
int destroyed = 0;
// Behaves as an XHTTPRequest in every way except that its destructor adds to the counter. A test
// that keeps no reference of its own can then wait for the counter instead of touching a pointer
// that may already be dead.
class CountedRequest : public XHTTPRequest {
public:
    ~CountedRequest() override { ++destroyed; }
};

// Builds a request for a path on the test server and leaves its first reference to the autorelease
// pool. The pool is drained at the end of a frame, so a caller must start or retain the request
// before it steps one.
CountedRequest* makeRequest(int listener, const std::string& path, int method = kXHTTPRequestMethodGET)
{
    auto* request = new CountedRequest();
    request->initWithListener(listener, url(path).c_str(), method);
    request->autorelease();
    return request;
}

// Log lines from every thread, kept for the test that is running.
class LogCapture {
public:
    LogCapture()
    {
        // The sink holds a pointer to this object, so the object must stay where it is until the
        // destructor has removed the sink. Log calls can come from worker threads, hence the lock
        // around the append.
        id_ = engine::addLogSink([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_ += line + "\n";
        });
    }
    ~LogCapture() { engine::removeLogSink(id_); }
    // Gives a copy made under the lock, so lines logged later do not change what a test is looking
    // at.
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    int id_;
    std::mutex mutex_;
    std::string lines_;
};

// The Lua state belongs to the engine's shared default instance and outlives each test, so SetUp
// starts with a fresh events table and TearDown empties the stack.
class Http : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because it starts the JVM and the server that requests in the test depend
        // on.
        nettest::serverPort();
        destroyed = 0;
        L = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        tolua_open(L);
        // Registers the type name under which requests are handed to Lua as userdata; the listener
        // below checks for exactly that.
        tolua_usertype(L, "XHTTPRequest");
        // The listener flattens an event into one string, for example "progress:1024/8192" or
        // "completed". ":no request" is added when the event carries no userdata, so a missing
        // request makes the comparisons with plain event names fail.
        ASSERT_EQ(0, luaL_dostring(L, R"(
            events = {}
            function onHttpEvent(e)
                local line = e.name
                if e.name == "progress" then line = line .. ":" .. e.dltotal .. "/" .. e.total end
                if type(e.request) ~= "userdata" then line = line .. ":no request" end
                events[#events + 1] = line
            end)"));
    }
    // Clears whatever a test left on the stack, such as the string that getResponseDataLua pushes.
    void TearDown() override { lua_settop(L, 0); }

    // A new Lua callback handle for the recording listener.
    int listener()
    {
        lua_getglobal(L, "onHttpEvent");
        // The handle keeps the function reachable by number, so the stack copy can be popped.
        // Calling this again gives another handle to the same Lua function.
        int handle = toluafix_ref_function(L, -1, 0);
        lua_pop(L, 1);
        return handle;
    }

    // Looks the handle up in the reference table; a removed handle gives something that is not a
    // function. The looked-up value is popped again, so the stack is left as it was.
    bool handleAlive(int handle)
    {
        toluafix_get_function_by_refid(L, handle);
        bool alive = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return alive;
    }

    // Copies the Lua array into C++ from index 1 up to the first nil. The loop pops each entry it
    // reads, the nil included, and the table itself is popped last.
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        lua_getglobal(L, "events");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }

    // The events that are not "progress".
    std::vector<std::string> finalEvents()
    {
        std::vector<std::string> out;
        // Compares the first eight characters only, because a progress event carries its numbers
        // behind the name, as in "progress:0/0".
        for (const std::string& e : events())
            if (e.compare(0, 8, "progress") != 0)
                out.push_back(e);
        return out;
    }

    // Starts the request, keeps it alive for inspection and runs frames until its final event;
    // the caller releases it.
    void runToEnd(XHTTPRequest* request)
    {
        // Without this extra reference the request could be destroyed once its final event is out,
        // and the caller could no longer read state, headers or body.
        request->retain();
        ASSERT_TRUE(request->start());
        ASSERT_TRUE(nettest::runFramesUntil([&] {
            // Both halves are needed: the state can change before the event has been delivered by
            // a frame. The second half looks at the shared events table, so a test that runs
            // several requests must empty that table before each one, or an old final event would
            // end the wait too early.
            int s = request->getState();
            return s != kXHTTPRequestStateInProgress && !finalEvents().empty();
        }));
    }

    // Borrowed from the engine and not closed here.
    lua_State* L = nullptr;
};

TEST_F(Http, GetCompletesWithOneFinalEventAndIsReleased)
{
    LogCapture logs;
    int handle = listener();
    CountedRequest* request = makeRequest(handle, "/echo/get");
    runToEnd(request);

    EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
    EXPECT_EQ(200, request->getResponseStatusCode());
    EXPECT_EQ(200, request->getErrorCode());
    EXPECT_STREQ("no error", request->getErrorMessage());
    EXPECT_STREQ("ok", request->getResponseString());
    EXPECT_EQ(2u, request->getResponseDataLength());
    EXPECT_THAT(request->getResponseHeadersString(), HasSubstr("X-echo: yes\r\n"));
    EXPECT_EQ("GET", nettest::recordedMethod("/echo/get"));

    std::vector<std::string> all = events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ("completed", all.back());
    EXPECT_EQ(std::vector<std::string>{"completed"}, finalEvents());

    // Gives back the reference taken in runToEnd. The object goes away when the engine's own
    // references are dropped too, which may take further frames, so the next line waits instead of
    // checking at once.
    request->release();
    ASSERT_TRUE(nettest::runFramesUntil([] { return destroyed == 1; }));
    EXPECT_FALSE(handleAlive(handle)) << "the listener handle is removed with the request";
    EXPECT_EQ(1u, finalEvents().size()) << "nothing follows the final event";

    std::string text = logs.text();
    // The exact wording is part of what is tested. "connect:0" is the line for a connection that
    // was made; the test with an unreachable server expects "connect:1".
    for (const char* line : {"XHTTPRequest - requestCURL entry", "XHTTPRequest - onRequest entry",
                             "XHTTPRequest - connectJava entry", "XHTTPRequest - connectJava 1",
                             "XHTTPRequest - connectJava exit", "XHTTPRequest - onRequest connect:0",
                             "XHTTPRequest responed code:200", "XHTTPRequest responed code2:200",
                             "XHTTPRequest START[0] [0] - request completed",
                             "XHTTPRequest - setNetWorkTimeoutJava:key = 0, val = 0",
                             "XHTTPRequest1 - setNetWorkTimeoutJava:key = 0, val = 0"})
        EXPECT_THAT(text, HasSubstr(line));
    EXPECT_THAT(text, Not(HasSubstr("Response ERROR")));
}

TEST_F(Http, PostBodies)
{
    struct Case {
        const char* path;
        std::function<void(XHTTPRequest*)> build;
        std::string body;
        const char* contentType;
    };
    // In the first case the pairs come out sorted by key, the second "b" replaces the first, a
    // space becomes "+", "&" becomes "%26", and a null value is sent as an empty one.
    const Case cases[] = {
        {"/echo/post-values",
         [](XHTTPRequest* r) {
             r->addPOSTValue("b", "2");
             r->addPOSTValue("a", "x y&z");
             r->addPOSTValue("c", nullptr);
             r->addPOSTValue("b", "3");
         },
         "a=x+y%26z&b=3&c=", "application/x-www-form-urlencoded"},
        {"/echo/post-raw-after-values",
         [](XHTTPRequest* r) {
             // Raw data is set before the pair here, yet the pairs are sent first: "k=v" is 3
             // bytes and the raw block 8, which makes the 11 expected. The length is passed
             // because the block holds a zero byte.
             r->setPOSTData("RAW\0tail", 8);
             r->addPOSTValue("k", "v");
         },
         std::string("k=vRAW\0tail", 11), "application/x-www-form-urlencoded"},
        {"/echo/post-empty-keeps-raw",
         [](XHTTPRequest* r) {
             r->setPOSTData("keep");
             r->addPOSTValue("gone", "1");
             // An empty block discards the pairs added so far but leaves the earlier raw data, so
             // the body is "keep" with no trace of "gone=1".
             r->setPOSTData("", 0);
         },
         "keep", "application/x-www-form-urlencoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        lua_settop(L, 0);
        // Empties the record, so that runToEnd waits for this request's final event and not for
        // the one left by the case before.
        luaL_dostring(L, "events = {}");
        CountedRequest* request = makeRequest(listener(), c.path, kXHTTPRequestMethodPOST);
        c.build(request);
        runToEnd(request);
        EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
        EXPECT_EQ("POST", nettest::recordedMethod(c.path));
        EXPECT_EQ(c.body, nettest::recordedBody(c.path));
        EXPECT_EQ(c.contentType, nettest::recordedHeader(c.path, "Content-type"));
        request->release();
    }
}

// The parts of a multipart body, each as "name|filename|content-type|content"; checks the framing.
std::vector<std::string> multipartParts(const std::string& body, const std::string& boundary, bool& closed)
{
    std::vector<std::string> parts;
    // On the wire a delimiter is two dashes followed by the boundary named in the Content-type
    // header.
    std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    closed = false;
    while (at != std::string::npos) {
        at += delimiter.size();
        // Two more dashes and a line break mark the closing delimiter. The form counts as closed
        // only if the body ends right there, so trailing bytes leave the flag false.
        if (body.compare(at, 4, "--\r\n") == 0) {
            closed = at + 4 == body.size();
            break;
        }
        size_t headEnd = body.find("\r\n\r\n", at);
        // The line break before a delimiter belongs to the delimiter and not to the content, so it
        // is part of the search. When no blank line was found, headEnd is npos; this search then
        // finds nothing and the next check leaves the loop.
        size_t next = body.find("\r\n" + delimiter, headEnd);
        if (headEnd == std::string::npos)
            break;
        std::string head = body.substr(at, headEnd - at);
        // An unclosed form's last part still ends with the line break that a delimiter would follow.
        size_t end = next != std::string::npos ? next : body.size() - (body.compare(body.size() - 2, 2, "\r\n") == 0 ? 2 : 0);
        std::string content = body.substr(headEnd + 4, end - headEnd - 4);
        // Reads from behind the key to the next quote or carriage return, or to the end of the
        // head, and gives an empty string when the key is absent. "filename=" also contains
        // "name=", so the name is read correctly only because it stands before the file name in
        // the head.
        auto field = [&](const std::string& key) {
            size_t p = head.find(key);
            if (p == std::string::npos)
                return std::string();
            p += key.size();
            return head.substr(p, head.find_first_of("\"\r", p) - p);
        };
        parts.push_back(field("name=\"") + "|" + field("filename=\"") + "|" + field("Content-Type: ") + "|" +
                        content);
        // Skips the line break so that the position is again at the start of a delimiter, as the
        // top of the loop expects. With no further delimiter the loop ends and the form stays
        // unclosed.
        at = next == std::string::npos ? next : next + 2;
    }
    return parts;
}

TEST_F(Http, MultipartFormWithPartsAndFiles)
{
    std::string filePath = testing::TempDir() + "upload.bin";
    // The 14 bytes hold a zero byte and end in a line break with two dashes, the way a delimiter
    // begins, so the content must be carried by length and told apart from the framing.
    std::string fileContent("file\0bytes\r\n--", 14);
    std::ofstream(filePath, std::ios::binary) << fileContent;

    struct Case {
        const char* path;
        int method;
        bool withFile;
        bool expectClosed;
    };
    for (const Case& c : {Case{"/echo/form-post", kXHTTPRequestMethodPOST, true, true},
                          Case{"/echo/form-get", kXHTTPRequestMethodGET, false, false}}) {
        SCOPED_TRACE(c.path);
        luaL_dostring(L, "events = {}");
        CountedRequest* request = makeRequest(listener(), c.path, c.method);
        // Added as b, then a, but expected as a, then b: the fields are sent in order of their
        // names, not in the order of the calls.
        request->addFormContents("b", "two");
        request->addFormContents("a", "one \"quoted\"");
        if (c.withFile)
            request->addFormFile("f", filePath.c_str(), "image/png");
        EXPECT_TRUE(request->isNeedBoundary());
        runToEnd(request);
        EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());

        std::string type = nettest::recordedHeader(c.path, "Content-type");
        const std::string prefix = "multipart/form-data; boundary=";
        // The prefix must stand at the very start; what follows it is the boundary that the body
        // is then split by.
        ASSERT_EQ(0u, type.find(prefix)) << type;
        bool closed = false;
        std::vector<std::string> parts = multipartParts(nettest::recordedBody(c.path), type.substr(prefix.size()), closed);
        // The quotes inside the value arrive as they are, and a plain field has neither a file
        // name nor a type, which gives the empty places in "a|||".
        std::vector<std::string> expected = {"a|||one \"quoted\"", "b|||two"};
        if (c.withFile)
            expected.push_back("f|upload.bin|application/octet-stream|" + fileContent);
        EXPECT_EQ(expected, parts);
        EXPECT_EQ(c.expectClosed, closed) << "only a POST ends the form";
        request->release();
    }
}

TEST_F(Http, RequestHeadersAndCookies)
{
    CountedRequest* request = makeRequest(listener(), "/cookie");
    // The split is at the first "=", so the name is X-Split and the value "b=c". The next line has
    // no "=" at all and is dropped.
    request->addRequestHeader("X-Split=b=c");
    request->addRequestHeader("NoEquals");
    // A line break in the value drops the header as a whole: the server sees neither X-Bad nor a
    // second header made from the rest of the text.
    request->addRequestHeader("X-Bad=a\r\nX-Injected: 1");
    request->addRequestHeader("X-Bad2\n=a");
    request->setCookieString("s=1; t=2");
    request->setAcceptEncoding(kXHTTPRequestAcceptEncodingGzip);
    EXPECT_STREQ("", request->getCookieString()) << "the cookie read is the response's";
    runToEnd(request);

    // The server is asked for names with a capital first letter and the rest in lower case, so
    // X-Split is looked up as "X-split".
    EXPECT_EQ("b=c", nettest::recordedHeader("/cookie", "X-split"));
    EXPECT_EQ("<null>", nettest::recordedHeader("/cookie", "Noequals"));
    EXPECT_EQ("<null>", nettest::recordedHeader("/cookie", "X-injected"));
    EXPECT_EQ("<null>", nettest::recordedHeader("/cookie", "X-bad"));
    EXPECT_EQ("s=1; t=2", nettest::recordedHeader("/cookie", "Cookie"));
    EXPECT_EQ("<null>", nettest::recordedHeader("/cookie", "Accept-encoding")) << "no encoding is asked for";
    EXPECT_STREQ("session=xyz; Path=/", request->getCookieString());
    request->release();
}

TEST_F(Http, StatusCodes)
{
    struct Case {
        int status;
        int state;
        const char* message;
        const char* body;
        const char* final;
    };
    // The error code equals the status even on success. 304 counts as completed with an empty
    // body, while 404 and 500 fail but still keep the body that the server sent.
    const Case cases[] = {
        {200, kXHTTPRequestStateCompleted, "no error", "status 200", "completed"},
        {304, kXHTTPRequestStateCompleted, "no error", "", "completed"},
        {404, kXHTTPRequestStateFailed, "http server return error", "status 404", "failed"},
        {500, kXHTTPRequestStateFailed, "http server return error", "status 500", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        luaL_dostring(L, "events = {}");
        // Made anew for each case, so that an error line from an earlier status is not found in a
        // later one.
        LogCapture logs;
        CountedRequest* request = makeRequest(listener(), "/status/" + std::to_string(c.status));
        runToEnd(request);
        EXPECT_EQ(c.state, request->getState());
        EXPECT_EQ(c.status, request->getErrorCode());
        EXPECT_EQ(c.status, request->getResponseStatusCode());
        EXPECT_STREQ(c.message, request->getErrorMessage());
        EXPECT_STREQ(c.body, request->getResponseString());
        EXPECT_EQ(std::vector<std::string>{c.final}, finalEvents());
        bool failed = c.state == kXHTTPRequestStateFailed;
        // Compares two truth values: the error line must be there when the request failed and must
        // be absent when it completed.
        EXPECT_EQ(failed, logs.text().find("Response ERROR: http server return error") != std::string::npos);
        request->release();
    }
}

TEST_F(Http, RedirectChainTakesHeadersFromFirstAndBodyFromLast)
{
    // The chain runs 3, 2, 1, 0. Status and body come from the last answer, the headers and the
    // response cookie from the first, which is why "hop=3" and "X-hop: 3" are expected together
    // with "landed".
    CountedRequest* request = makeRequest(listener(), "/redirect/3");
    request->setCookieString("c=1");
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
    EXPECT_EQ(200, request->getResponseStatusCode());
    EXPECT_STREQ("landed", request->getResponseString());
    EXPECT_STREQ("hop=3", request->getCookieString());
    std::string headers = request->getResponseHeadersString();
    EXPECT_THAT(headers, HasSubstr("X-hop: 3\r\n"));
    EXPECT_THAT(headers, Not(HasSubstr("X-hop: 0")));
    for (const char* hop : {"/redirect/2", "/redirect/1", "/redirect/0"}) {
        EXPECT_EQ(1, nettest::recordedCount(hop)) << hop;
        EXPECT_EQ("<null>", nettest::recordedHeader(hop, "Cookie")) << "nothing is sent again on a redirect";
    }
    request->release();
}

TEST_F(Http, RelativeRedirectsResolveWithoutDotSegments)
{
    struct Case {
        std::string location;
        const char* landed; // the path and query that the server was asked for in the end
    };
    const std::string origin = "http://127.0.0.1:" + std::to_string(nettest::serverPort());
    // Locations are resolved against /relative/sub/dir/page. For "../other?x=1" the page name is
    // dropped, ".." removes "dir", and the result is /relative/sub/other?x=1. A bare query keeps
    // the page name, and a path that ends in ".." keeps its closing slash, as in the last case.
    for (const Case& c : {Case{"../other?x=1", "/relative/sub/other?x=1"},
                          Case{"./same", "/relative/sub/dir/same"},
                          Case{"other", "/relative/sub/dir/other"},
                          Case{"../../up/./there/../here", "/relative/up/here"},
                          Case{"../../../../../relative/top", "/relative/top"}, // ".." stops at the root
                          Case{"?q=2", "/relative/sub/dir/page?q=2"},
                          Case{"/relative/abs/./p/../q", "/relative/abs/q"},
                          Case{"//127.0.0.1:" + std::to_string(nettest::serverPort()) + "/relative/n/../m", "/relative/m"},
                          Case{origin + "/relative/a/./b/..", "/relative/a/"}}) {
        SCOPED_TRACE(c.location);
        luaL_dostring(L, "events = {}");
        std::string encoded;
        // Unsigned, because isalnum must not be given a negative value.
        for (unsigned char ch : c.location) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", ch);
            // Everything but letters and digits is escaped, so "../" becomes "%2E%2E%2F".
            // Otherwise a "?" or "&" in the location could be taken as part of the request's own
            // query.
            encoded += isalnum(ch) ? std::string(1, static_cast<char>(ch)) : std::string(hex);
        }
        CountedRequest* request = makeRequest(listener(), "/relative/sub/dir/page?to=" + encoded);
        runToEnd(request);
        EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
        EXPECT_STREQ(c.landed, request->getResponseString());
        request->release();
    }
}

TEST_F(Http, RedirectsThatLeadNowhereFail)
{
    struct Case {
        const char* path;
        int requests;
        const char* body;
    };
    // For the loop, 11 requests are the first one and ten redirects followed; the next redirect is
    // not taken. Without a location there is nothing to follow after the first. Both end with the
    // 302 as error code and with the body of the last answer.
    for (const Case& c : {Case{"/loop", 11, "again"}, Case{"/nolocation", 1, "nowhere"}}) {
        SCOPED_TRACE(c.path);
        luaL_dostring(L, "events = {}");
        CountedRequest* request = makeRequest(listener(), c.path);
        runToEnd(request);
        EXPECT_EQ(kXHTTPRequestStateFailed, request->getState());
        EXPECT_EQ(302, request->getErrorCode());
        EXPECT_STREQ(c.body, request->getResponseString());
        EXPECT_EQ(c.requests, nettest::recordedCount(c.path));
        EXPECT_EQ(std::vector<std::string>{"failed"}, finalEvents());
        request->release();
    }
}

TEST_F(Http, BodiesOfEverySize)
{
    struct Case {
        std::string path;
        size_t length;
    };
    for (const Case& c : {Case{"/bytes/200000", 200000}, Case{"/chunked/100000", 100000}, Case{"/bytes/0", 0}}) {
        SCOPED_TRACE(c.path);
        luaL_dostring(L, "events = {}");
        CountedRequest* request = makeRequest(listener(), c.path);
        runToEnd(request);
        EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
        ASSERT_EQ(c.length, request->getResponseDataLength());
        // The caller owns this copy and releases it with free. For an empty body the pointer is
        // null, which free accepts.
        char* data = request->getResponseData();
        size_t wrong = 0;
        // Checks every byte against the server's formula, which gives 7 for offset 0, 38 for
        // offset 1 and 30 for offset 9, so a lost, doubled or shifted block shows up as wrong
        // bytes. They are counted, so a bad transfer gives one failure and not thousands.
        for (size_t i = 0; i < c.length; ++i)
            wrong += data[i] != nettest::patternByte(i);
        EXPECT_EQ(0u, wrong);
        EXPECT_EQ(c.length == 0, data == nullptr);
        free(data);
        if (c.length == 0) {
            EXPECT_STREQ("", request->getResponseString());
        }
        request->release();
    }
}

TEST_F(Http, BodyWithZeroByte)
{
    CountedRequest* request = makeRequest(listener(), "/zero");
    runToEnd(request);
    // Read as a C string the body ends at its zero byte; the length and the Lua string still cover
    // all five bytes.
    EXPECT_STREQ("ab", request->getResponseString());
    ASSERT_EQ(5u, request->getResponseDataLength());
    // The result is the number of values pushed. The string stays on the stack, which keeps the
    // pointer read below valid.
    EXPECT_EQ(1, request->getResponseDataLua());
    size_t length = 0;
    const char* pushed = lua_tolstring(L, -1, &length);
    EXPECT_EQ(std::string("ab\0cd", 5), std::string(pushed, length));
    request->release();
}

TEST_F(Http, ProgressEventsDuringSlowTransfer)
{
    // Eight pieces of 1024 bytes, 40 ms apart: 8192 bytes over roughly a third of a second, long
    // enough for frames to run while the body is still arriving.
    CountedRequest* request = makeRequest(listener(), "/slow/8/40");
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState());
    EXPECT_EQ(8u * 1024, request->getResponseDataLength());
    std::vector<std::string> all = events();
    ASSERT_GE(all.size(), 4u);
    int last = -1;
    bool sawData = false;
    // Leaves out the last entry, which is the final event; everything before it must be progress.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        int received = 0, total = 0;
        ASSERT_EQ(2, sscanf(all[i].c_str(), "progress:%d/%d", &received, &total)) << all[i];
        EXPECT_GE(received, last);
        // Before the size of the body is known, both numbers are 0; after that the total must be
        // the full 8192.
        EXPECT_TRUE(total == 8192 || (received == 0 && total == 0)) << all[i];
        // A count strictly between the two ends shows that an event was delivered before the whole
        // body was there.
        sawData = sawData || (received > 0 && received < 8192);
        last = received;
    }
    EXPECT_TRUE(sawData) << "progress shows a partly received body";
    request->release();
}

TEST_F(Http, DroppedConnectionFailsAndKeepsWhatArrived)
{
    LogCapture logs;
    CountedRequest* request = makeRequest(listener(), "/drop/100000");
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateFailed, request->getState());
    // A connection that breaks gives 0, not an HTTP status.
    EXPECT_EQ(0, request->getErrorCode());
    unsigned length = request->getResponseDataLength();
    // Only an upper limit is checked, since how much gets read before the break can vary. What did
    // arrive must still match the pattern from the first byte on.
    EXPECT_LE(length, 10000u);
    char* data = request->getResponseData();
    size_t wrong = 0;
    for (unsigned i = 0; i < length; ++i)
        wrong += data[i] != nettest::patternByte(i);
    EXPECT_EQ(0u, wrong);
    free(data);
    EXPECT_THAT(logs.text(), HasSubstr("XHTTPRequest - onRequest, get null responed string"));
    request->release();
}

TEST_F(Http, UnreachableServerFailsWithCodeZero)
{
    // A port that was free a moment ago.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, and getsockname reads back which. The
    // socket never listens and is closed again, so a connection to that port should be refused.
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address));
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);

    LogCapture logs;
    // Built by hand because makeRequest would put the test server's address in front.
    auto* request = new CountedRequest();
    std::string target = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    request->initWithListener(listener(), target.c_str(), kXHTTPRequestMethodPOST);
    request->autorelease();
    request->addPOSTValue("a", "b");
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateFailed, request->getState());
    EXPECT_EQ(0, request->getErrorCode());
    EXPECT_STREQ("http server return error", request->getErrorMessage());
    EXPECT_THAT(logs.text(), HasSubstr("XHTTPRequest - onRequest connect:1"));
    EXPECT_THAT(logs.text(), Not(HasSubstr("responed code:")));
    request->release();
}

TEST_F(Http, NonHttpUrlIsNeverOpened)
{
    std::string secret = testing::TempDir() + "not-for-http.txt";
    // The file really exists, so the failure below cannot come from a missing file, and a length
    // of 0 shows that nothing was read from it.
    std::ofstream(secret) << "secret";
    auto* request = new CountedRequest();
    request->initWithListener(listener(), ("file://" + secret).c_str(), kXHTTPRequestMethodGET);
    request->autorelease();
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateFailed, request->getState());
    EXPECT_EQ(0u, request->getResponseDataLength());
    request->release();
}

TEST_F(Http, ProxyIsUsedUntilCleared)
{
    // The test server answers proxy requests too: the absolute URL's path is what it records.
    XHTTPRequest::setHttpProxy(("127.0.0.1:" + std::to_string(nettest::serverPort())).c_str());
    CountedRequest* proxied = makeRequest(listener(), "");
    // Names under .invalid are reserved and do not resolve, so an answer can only have come
    // through the proxy.
    proxied->setRequestUrl("http://proxied.invalid/echo/proxied");
    runToEnd(proxied);
    EXPECT_EQ(kXHTTPRequestStateCompleted, proxied->getState());
    EXPECT_EQ(1, nettest::recordedCount("/echo/proxied"));
    proxied->release();

    luaL_dostring(L, "events = {}");
    XHTTPRequest::setHttpProxy("");
    CountedRequest* direct = makeRequest(listener(), "");
    direct->setRequestUrl("http://proxied.invalid/echo/proxied");
    runToEnd(direct);
    EXPECT_EQ(kXHTTPRequestStateFailed, direct->getState()) << "without the proxy the name does not resolve";
    // The count is still 1, so the second request did not reach the server by way of the old
    // proxy.
    EXPECT_EQ(1, nettest::recordedCount("/echo/proxied"));
    direct->release();
}

TEST_F(Http, CancelDuringSlowTransfer)
{
    // This test takes no reference of its own, because it watches when the engine lets go. After
    // the counter reaches 1 the request pointer must not be used.
    int handle = listener();
    // 1000 pieces 30 ms apart: 30 s of body, far longer than the wait for the worker below.
    XHTTPRequest* request = makeRequest(handle, "/slow/1000/30");
    ASSERT_TRUE(request->start());
    ASSERT_TRUE(nettest::runFramesUntil([&] {
        // Events that still show 0 bytes are passed over, so the cancel comes when part of the
        // body has been received.
        for (const std::string& e : events())
            if (e.compare(0, 9, "progress:") == 0 && e.compare(0, 11, "progress:0/") != 0)
                return true;
        return false;
    })) << "the body starts to arrive";
    request->cancel();
    EXPECT_EQ(kXHTTPRequestStateCancelled, request->getState());
    // The state changes inside cancel, but the event is checked after a frame has been stepped.
    nettest::frame();
    EXPECT_EQ(std::vector<std::string>{"cancelled"}, finalEvents());
    EXPECT_EQ(0, destroyed) << "the worker still runs, so the request lives";
    EXPECT_TRUE(handleAlive(handle));

    // The cancel aborts the exchange: the worker ends long before the body would.
    ASSERT_TRUE(nettest::runFramesUntil([] { return destroyed == 1; }, 10));
    EXPECT_EQ(std::vector<std::string>{"cancelled"}, finalEvents());
    EXPECT_FALSE(handleAlive(handle));
    EXPECT_EQ(1, nettest::recordedCount("/slow/1000/30"));
}

TEST_F(Http, CancelAllSilencesEveryRequestUnderWay)
{
    int handle = listener();
    XHTTPRequest* request = makeRequest(handle, "/slow/30/30");
    ASSERT_TRUE(request->start());
    // Frames stepped without a pause take far less than the 0.9 s of this transfer, so the request
    // is still under way when everything is cancelled.
    for (int i = 0; i < 3; ++i)
        nettest::frame();
    const size_t heard = events().size();
    // Differs from cancel on one request in two ways: no "cancelled" event is sent, and the
    // listener handle goes at once and not together with the request.
    XHTTPRequest::cancelAll();
    EXPECT_EQ(kXHTTPRequestStateCancelled, request->getState());
    EXPECT_FALSE(handleAlive(handle)) << "the listener is let go of at once";
    ASSERT_TRUE(nettest::runFramesUntil([] { return destroyed == 1; }));
    EXPECT_EQ(heard, events().size()) << "no event after the cancel, not even the final one";
}

TEST_F(Http, RequestWithoutListenerOrDelegateRunsAndIsReleased)
{
    auto* request = new CountedRequest();
    request->initWithUrl(url("/echo/nobody").c_str(), kXHTTPRequestMethodGET);
    request->autorelease();
    ASSERT_TRUE(request->start());
    // runToEnd cannot be used here: it waits for an event in Lua, and without a listener none
    // would come. The destruction count is the sign that the request has ended.
    ASSERT_TRUE(nettest::runFramesUntil([] { return destroyed == 1; }));
    EXPECT_EQ(1, nettest::recordedCount("/echo/nobody"));
}

TEST_F(Http, DelegateLearnsTheOutcome)
{
    struct Recorder : XHTTPRequestDelegate {
        std::vector<std::string> calls;
        void requestFinished(XHTTPRequest* r) override { calls.push_back("finished " + std::to_string(r->getErrorCode())); }
        void requestFailed(XHTTPRequest* r) override { calls.push_back("failed " + std::to_string(r->getErrorCode())); }
    };
    struct Case {
        const char* path;
        bool cancel;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{"/status/200", false, {"finished 200"}}, Case{"/status/404", false, {"failed 404"}},
                          Case{"/slow/3/30", true, {}}}) {
        SCOPED_TRACE(c.path);
        Recorder recorder;
        destroyed = 0;
        // This factory makes a plain XHTTPRequest, which does not add to the destruction counter,
        // so the end is seen through the reference count instead.
        XHTTPRequest* request = XHTTPRequest::createWithUrl(&recorder, url(c.path).c_str());
        EXPECT_EQ(&recorder, request->getDelegate());
        ASSERT_TRUE(request->start());
        if (c.cancel) {
            // Cancelling also detaches the delegate, so the third case expects no call at all.
            request->cancel();
            EXPECT_EQ(nullptr, request->getDelegate());
        }
        // Taken before any frame is stepped, while the request is sure to be alive. When the count
        // falls back to 1, this reference is the last one, and the recorder may go out of scope.
        request->retain();
        ASSERT_TRUE(nettest::runFramesUntil([&] { return request->retainCount() == 1; }));
        EXPECT_EQ(c.calls, recorder.calls);
        request->release();
    }
}

TEST_F(Http, StartOnceAndCancelBeforeStart)
{
    CountedRequest* request = makeRequest(listener(), "/echo/once");
    // Sets the state but does not use the request up: it can still be started, runs to completion,
    // and no "cancelled" event appears in the record.
    request->cancel();
    EXPECT_EQ(kXHTTPRequestStateCancelled, request->getState());
    runToEnd(request);
    EXPECT_EQ(kXHTTPRequestStateCompleted, request->getState()) << "a cancel before start is forgotten";
    EXPECT_FALSE(request->start()) << "a request runs once";
    // Gives a second run, had one been started, some frames in which to show itself.
    for (int i = 0; i < 5; ++i)
        nettest::frame();
    EXPECT_EQ(1, nettest::recordedCount("/echo/once"));
    EXPECT_EQ(std::vector<std::string>{"completed"}, finalEvents());
    request->release();
}

TEST_F(Http, SaveResponseData)
{
    struct Case {
        const char* path;
        std::string file;
        int result;
        const char* content;
    };
    std::string dir = testing::TempDir();
    // The result is the number of bytes written. It is 0 both for an empty body and for a file
    // that cannot be opened, so the test also looks for the file: the empty body still creates
    // one, the missing directory does not.
    for (const Case& c : {Case{"/echo/save", dir + "saved.txt", 2, "ok"}, Case{"/bytes/0", dir + "empty.txt", 0, ""},
                          Case{"/echo/save", dir + "no/such/dir/x", 0, nullptr}}) {
        SCOPED_TRACE(c.file);
        luaL_dostring(L, "events = {}");
        CountedRequest* request = makeRequest(listener(), c.path);
        runToEnd(request);
        EXPECT_EQ(c.result, request->saveResponseData(c.file.c_str()));
        std::ifstream in(c.file, std::ios::binary);
        EXPECT_EQ(c.content != nullptr, in.good());
        if (c.content) {
            std::stringstream s;
            // For an empty file this insertion puts the stream in a failed state, but str() still
            // gives the empty string that is expected.
            s << in.rdbuf();
            EXPECT_EQ(c.content, s.str());
        }
        request->release();
    }
}

TEST(JniHelperTest, StringsCrossBothWays)
{
    JNIEnv* env = nettest::startJvm();
    struct Case {
        std::string in;
        std::string out;
    };
    // Valid UTF-8, an embedded zero byte included, comes back unchanged. The invalid byte 0xff
    // becomes U+FFFD, which is EF BF BD in UTF-8. A three-byte sequence cut after two bytes gives
    // one U+FFFD for each of the two.
    for (const Case& c : {Case{"plain", "plain"}, Case{"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"},
                          Case{std::string("a\0b", 3), std::string("a\0b", 3)}, Case{"bad\xff!", "bad\xef\xbf\xbd!"},
                          Case{"cut\xe2\x82", "cut\xef\xbf\xbd\xef\xbf\xbd"}}) {
        jstring s = engine::JniHelper::newString(env, c.in);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.out, engine::JniHelper::toStdString(env, s));
        env->DeleteLocalRef(s);
    }
    jstring astral = engine::JniHelper::newString(env, "\xf0\x9f\x98\x80");
    EXPECT_EQ(2, env->GetStringLength(astral)) << "a code point above U+FFFF is a surrogate pair";
    env->DeleteLocalRef(astral);
    // Java strings may hold lone surrogates; each becomes U+FFFD.
    const jchar lone[] = {'a', 0xD800, 'b', 0xDC00};
    jstring broken = env->NewString(lone, 4);
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the "b" would be read as part of "\xbd".
    EXPECT_EQ("a\xef\xbf\xbd" "b\xef\xbf\xbd", engine::JniHelper::toStdString(env, broken));
    env->DeleteLocalRef(broken);
}

TEST(JniHelperTest, LookupsAndExceptionsLeaveNothingPending)
{
    JNIEnv* env = nettest::startJvm();
    engine::JniMethodInfo info;
    // A failed lookup raises a Java exception. The helper has to clear it, since most JNI calls
    // may not be made while one is pending.
    EXPECT_FALSE(engine::JniHelper::getStaticMethodInfo(info, "org/quarnel/NoSuchClass", "x", "()V"));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(engine::JniHelper::getStaticMethodInfo(info, "java/lang/Integer", "noSuchMethod", "()V"));
    EXPECT_FALSE(env->ExceptionCheck());

    LogCapture logs;
    ASSERT_TRUE(engine::JniHelper::getStaticMethodInfo(info, "java/lang/Integer", "parseInt", "(Ljava/lang/String;)I"));
    jstring text = engine::JniHelper::newString(env, "not a number");
    // The returned number has no meaning here, because the call throws; only the pending exception
    // matters.
    info.env->CallStaticIntMethod(info.classID, info.methodID, text);
    // The first check reports the exception, logs it and clears it, so the second check with the
    // same label finds nothing.
    EXPECT_TRUE(engine::JniHelper::checkException(env, "parseInt"));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(engine::JniHelper::checkException(env, "parseInt"));
    EXPECT_THAT(logs.text(), HasSubstr("jni: exception in parseInt: java.lang.NumberFormatException"));
    env->DeleteLocalRef(text);
    // The lookup hands its class reference to the caller, who has to release it.
    env->DeleteLocalRef(info.classID);
}

// The one host-call helper, on static methods of the JDK, by result kind; a call that throws or
// cannot be made gives the kind's failure value and leaves no exception pending.
TEST(HostCallTest, ResultKindsAndFailures)
{
    JNIEnv* env = nettest::startJvm();
    using engine::HostMethod;
    using engine::callHost;
    const HostMethod parseInt{"java/lang/Integer", "parseInt", "(Ljava/lang/String;)I"};
    EXPECT_EQ(std::optional<jint>(-42), callHost<jint>(parseInt, "-42"));
    // A C string and a std::string are both passed as a Java String.
    EXPECT_EQ(std::optional<jint>(7), callHost<jint>(parseInt, std::string("7")));
    LogCapture logs;
    EXPECT_EQ(std::nullopt, callHost<jint>(parseInt, "seven"));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_THAT(logs.text(), HasSubstr("jni: exception in parseInt: java.lang.NumberFormatException"));

    EXPECT_EQ(std::optional<bool>(true),
              callHost<jboolean>(HostMethod{"java/lang/Boolean", "parseBoolean", "(Ljava/lang/String;)Z"}, "TRUE"));
    // 2.5, like 1.5 below, has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(std::optional<jfloat>(2.5f),
              callHost<jfloat>(HostMethod{"java/lang/Float", "parseFloat", "(Ljava/lang/String;)F"}, "2.5"));
    const HostMethod valueOfInt{"java/lang/String", "valueOf", "(I)Ljava/lang/String;"};
    EXPECT_EQ(std::optional<std::string>("12"), callHost<engine::JavaString>(valueOfInt, 12));
    EXPECT_EQ(std::optional<std::string>("1.5"),
              callHost<engine::JavaString>(HostMethod{"java/lang/String", "valueOf", "(F)Ljava/lang/String;"}, 1.5f));
    EXPECT_EQ(std::optional<std::string>("true"),
              callHost<engine::JavaString>(HostMethod{"java/lang/String", "valueOf", "(Z)Ljava/lang/String;"}, true));
    // A byte block goes as one new byte[] of exactly its length, zero bytes included.
    const char bytes[] = {'a', 'b', 0, 'c', 'd'};
    // Repeats the sum that Arrays.hashCode makes: from 1 it goes to 128, 4066, 126046 and 3907525.
    // A dropped zero byte, or the fifth byte sent along by mistake, would give another number.
    jint hash = 1;
    for (int i = 0; i < 4; ++i)
        hash = 31 * hash + bytes[i];
    EXPECT_EQ(std::optional<jint>(hash),
              callHost<jint>(HostMethod{"java/util/Arrays", "hashCode", "([B)I"}, engine::JavaBytes{bytes, 4}));

    // The caller owns a global reference and must delete it; unlike a local one it is not released
    // when a native call returns.
    jobject global = callHost<engine::JavaGlobalRef>(valueOfInt, 3);
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(JNIGlobalRefType, env->GetObjectRefType(global));
    env->DeleteGlobalRef(global);

    // With no result to give back, the void kind reports success as true or false.
    EXPECT_FALSE(callHost<void>(HostMethod{"org/quarnel/NoSuchClass", "x", "()V"}));
    // The class and the name exist but not with this signature, so the lookup fails and the call
    // is not made.
    EXPECT_EQ(std::nullopt, callHost<jint>(HostMethod{"java/lang/Integer", "parseInt", "(I)I"}, 1));
    EXPECT_TRUE(callHost<void>(HostMethod{"java/lang/System", "gc", "()V"}));
    EXPECT_FALSE(env->ExceptionCheck());
}

// Every native entry runs its body through the guard: whatever is thrown is logged and the entry
// returns its fallback.
TEST(NativeEntryGuardTest, CatchesEverythingAndReturnsTheFallback)
{
    LogCapture logs;
    EXPECT_EQ(7, engine::guardNativeEntry("answer", 0, [] { return 7; }));
    // The return type is written out because a lambda that only throws would be deduced as void
    // and would not fit the int fallback.
    EXPECT_EQ(-1, engine::guardNativeEntry("standard", -1, []() -> int { throw std::runtime_error("broken"); }));
    // An int is not derived from std::exception and has no message, so the log says "unknown
    // exception".
    EXPECT_EQ(-2, engine::guardNativeEntry("other", -2, []() -> int { throw 42; }));
    bool ran = false;
    // The form for entries without a result takes no fallback. The flag shows that the body ran up
    // to the throw.
    engine::guardNativeEntry("void", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    std::string text = logs.text();
    EXPECT_THAT(text, HasSubstr("jni: standard: broken"));
    EXPECT_THAT(text, HasSubstr("jni: other: unknown exception"));
    EXPECT_THAT(text, HasSubstr("jni: void: std::bad_alloc"));
    EXPECT_THAT(text, Not(HasSubstr("jni: answer")));
}

} // namespace
