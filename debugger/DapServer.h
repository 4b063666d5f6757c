// The debug protocol's transport: a TCP listener for one client at a time, on a thread of its own,
// with the protocol's framing (a "Content-Length: N" header block, then N bytes of JSON). Incoming
// messages are queued for the game thread; outgoing ones are queued by any thread and written by the
// protocol thread. A client that breaks the framing, sends more than the size cap or goes away costs
// a log line and its connection; the listener then waits for the next client.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace debugger {

class DapServer {
public:
    // What the game thread takes from the queue: a message body, or a change of client.
    struct Incoming {
        enum class Kind { Message, Connected, Disconnected } kind;
        std::string body;
    };

    static constexpr size_t kMaxMessageBytes = 8 << 20;
    static constexpr size_t kMaxHeaderBytes = 4096;

    DapServer() = default;
    ~DapServer();
    DapServer(const DapServer&) = delete;
    DapServer& operator=(const DapServer&) = delete;

    // Binds HOST:PORT (port 0 picks a free one) and starts the protocol thread. A host that is not a
    // loopback address is refused unless `allowRemote`. False with a message on failure.
    bool start(const std::string& host, int port, bool allowRemote, std::string& error);
    // Closes the client and the listener and joins the thread (pending output is written first,
    // for at most a short while).
    void stop();
    int port() const { return port_; }

    // Called on the protocol thread when a pause request has come in and is queued (the debugger
    // then makes running Lua look at the queue). Set before start.
    void setPauseInterrupt(std::function<void()> interrupt) { interrupt_ = std::move(interrupt); }
    // Queues one message body (a JSON text) for the connected client; dropped when there is none.
    void send(std::string body);
    // The next incoming item, waiting at most `wait`. False when nothing came.
    bool take(Incoming& item, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool connected() const { return client_.load() >= 0; }

private:
    void run();
    // Reads what the client sent and parses complete messages; false when the client must go.
    bool readClient(int fd, std::string& buffer);
    bool writeClient(int fd);
    void push(Incoming item);
    void closeClient(int fd, const char* why);
    void wake();

    int listener_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    int port_ = 0;
    std::atomic<int> client_{-1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::function<void()> interrupt_;

    std::mutex inMutex_;
    std::condition_variable inReady_;
    std::deque<Incoming> incoming_;

    std::mutex outMutex_;
    std::string outgoing_; // framed bytes not yet written
    int outClient_ = -1;   // the client the pending bytes are for
};

} // namespace debugger
