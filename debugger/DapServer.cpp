// The protocol thread: accept, read and frame, write. Nothing here touches Lua or the engine
// except the log.
#include "debugger/DapServer.h"

#include "debugger/DapJson.h"

#include "engine/base/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace debugger {

namespace {

bool isLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// The value of the Content-Length header in a header block, or -1 when there is none or it is not
// a plain decimal number.
long long contentLength(const std::string& headers)
{
    static const char kName[] = "content-length:";
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        start = end + 2;
        // The name is compared without regard to case, and lines with other headers are skipped.
        // The first Content-Length line decides the result.
        if (line.size() < sizeof kName - 1 || strncasecmp(line.c_str(), kName, sizeof kName - 1) != 0)
            continue;
        size_t i = sizeof kName - 1;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            return -1;
        long long value = 0;
        for (; i < line.size(); ++i) {
            // The cap is tested before each multiplication, so value stays far below the range of
            // long long however many digits arrive. A space ends the number: "42 " gives 42, while
            // "42x" gives -1.
            if (line[i] < '0' || line[i] > '9' || value > (1LL << 40))
                return line[i] == ' ' ? value : -1;
            value = value * 10 + (line[i] - '0');
        }
        return value;
    }
    return -1;
}

} // namespace

DapServer::~DapServer()
{
    // A std::thread that is still joinable when destroyed ends the process, so the protocol thread
    // is joined here. stop() returns at once when it has already run.
    stop();
}

bool DapServer::start(const std::string& host, int port, bool allowRemote, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(status);
        return false;
    }
    // Tries the resolved addresses in order and stops at the first that listens. A refused or
    // failing address only leaves its message in error and the loop goes on, so a name with both a
    // remote and a loopback address can still succeed.
    for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen);
        if (!allowRemote && !isLoopback(address)) {
            error = host + " is not a loopback address: the debugger listens on one only (give the host "
                           "explicitly, as --debug HOST:PORT, to listen elsewhere)";
            continue;
        }
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            error = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        listener_ = fd;
        // An earlier address may have left a message behind; success must not report it.
        error.clear();
        if (!isLoopback(address))
            engine::log(1, "debugger: listening on %s, which is not a loopback address: anyone who reaches it "
                           "can run code in the game", host.c_str());
    }
    freeaddrinfo(found);
    if (listener_ < 0) {
        if (error.empty())
            error = "cannot listen on " + host + ":" + service;
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back from the socket for
    // port() to report.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // The pipe lets other threads end the protocol thread's poll() early. Both ends are
    // non-blocking: drainWake reads until nothing is left, and a write to a full pipe fails
    // instead of stalling the caller.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make the debugger's wake pipe: ") + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void DapServer::stop()
{
    if (!thread_.joinable())
        return;
    // The flag is set before the wake byte is written, so the thread sees it when poll() returns.
    // The descriptors are closed only after the join, because run() uses them until it ends.
    stopping_ = true;
    wake();
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    listener_ = wakeRead_ = wakeWrite_ = -1;
}

void DapServer::wake()
{
    char byte = 1;
    if (wakeWrite_ >= 0)
        (void)::write(wakeWrite_, &byte, 1);
}

// Frames the body and appends header and body under one lock, so messages from different threads
// cannot interleave. The wake comes after the append: run() then finds the bytes pending and asks
// poll() for POLLOUT.
void DapServer::send(std::string body)
{
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (outClient_ < 0)
            return;
        outgoing_ += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        outgoing_ += body;
    }
    wake();
}

// A zero wait only looks at the queue. With a longer one the predicate is checked again after each
// wakeup, so a spurious one does not end the wait early.
bool DapServer::take(Incoming& item, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(inMutex_);
    if (incoming_.empty() && wait.count() > 0)
        inReady_.wait_for(lock, wait, [this] { return !incoming_.empty(); });
    if (incoming_.empty())
        return false;
    item = std::move(incoming_.front());
    incoming_.pop_front();

    return true;
}

void DapServer::push(Incoming item)
{
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        incoming_.push_back(std::move(item));
    
    }
    inReady_.notify_one();
}

// Ends the connection on the protocol thread. outClient_ is reset before the descriptor is closed,
// so send() drops new messages from then on, and the Disconnected item follows all messages
// already queued from this client.
void DapServer::closeClient(int fd, const char* why)
{
    if (why)
        engine::log(1, "debugger: %s; the client is dropped", why);
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        outgoing_.clear();
        outClient_ = -1;
    }
    client_ = -1;
    ::close(fd);
    push({Incoming::Kind::Disconnected, {}});
}

// Called after poll() reports the socket, so one recv() does not wait. The bytes join those left
// from earlier calls, and the loop takes out as many complete messages as the buffer holds; a
// partial one stays for the next call.
bool DapServer::readClient(int fd, std::string& buffer)
{
    char chunk[65536];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0) {
        if (!buffer.empty())
            engine::log(1, "debugger: the client went away in the middle of a message (%zu bytes unread)",
                        buffer.size());
        return false;
    }
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    buffer.append(chunk, static_cast<size_t>(got));
    for (;;) {
        size_t end = buffer.find("\r\n\r\n");
        // Without the blank line the header is incomplete, which is normal until the size limit is
        // passed. Past it the connection ends, so the buffer cannot grow without bound.
        if (end == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes) {
                engine::log(1, "debugger: the client sent %zu bytes without a message header", buffer.size());
                return false;
            }
            return true;
        }
        long long length = contentLength(buffer.substr(0, end));
        if (length < 0) {
            engine::log(1, "debugger: a message header without a valid Content-Length");
            return false;
        }
        // Checked before the size is used in the sum below and before more of the body is
        // collected, which bounds both the arithmetic and the buffer.
        if (static_cast<unsigned long long>(length) > kMaxMessageBytes) {
            engine::log(1, "debugger: a message of %lld bytes is over the limit of %zu", length, kMaxMessageBytes);
            return false;
        }
        // The four is the blank line's "\r\n\r\n". For "Content-Length: 2", the blank line and
        // "{}", end is 17 and total is 23.
        size_t total = end + 4 + static_cast<size_t>(length);
        if (buffer.size() < total)
            return true;
        std::string body = buffer.substr(end + 4, static_cast<size_t>(length));
        buffer.erase(0, total);
        bool pause = false;
        // The text search is a cheap filter that spares most messages a parse on this thread. The
        // parse then confirms the command, since "pause" may also appear inside an expression or a
        // path.
        if (interrupt_ && body.find("\"pause\"") != std::string::npos) {
            std::unique_ptr<json::Value> parsed(json::parse(body));
            pause = parsed && parsed->type() == json::kObject &&
                    stringAt(static_cast<const json::Object*>(parsed.get()), "command") == "pause";
        }
        // Queued first: the interrupted game thread looks at the queue at once.
        push({Incoming::Kind::Message, std::move(body)});
        if (pause)
            interrupt_();
    }
}

// Writes as much as the socket takes without blocking, holding outMutex_ meanwhile. A full socket
// buffer is no failure: the rest stays in outgoing_ and run() polls for POLLOUT. MSG_NOSIGNAL
// turns a vanished peer into an error return instead of a SIGPIPE that would end the process.
bool DapServer::writeClient(int fd)
{
    std::lock_guard<std::mutex> lock(outMutex_);
    while (!outgoing_.empty()) {
        ssize_t sent = ::send(fd, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        outgoing_.erase(0, static_cast<size_t>(sent));
    }
    return true;
}

void DapServer::run()
{
    int fd = -1;
    std::string buffer;
    auto drainWake = [this] {
        char bytes[64];
        while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
        }
    };
    while (!stopping_) {
        // The second slot watches either the listener or the client, never both, which is what
        // limits the server to one client. Others wait in the listen backlog until this one is
        // gone.
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd >= 0 ? fd : listener_, POLLIN, 0}};
        if (fd >= 0) {
            std::lock_guard<std::mutex> lock(outMutex_);
            // POLLOUT is requested only while bytes are pending. An idle socket is nearly always
            // writable, so asking for it each time would make the loop spin.
            if (!outgoing_.empty())
                fds[1].events |= POLLOUT;
        }
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            drainWake();
        if (stopping_)
            break;
        if (fd < 0) {
            if (!(fds[1].revents & POLLIN))
                continue;
            fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            buffer.clear();
            {
                // Output left from a previous client is discarded together with the switch to the
                // new descriptor, so the new client starts on a message boundary.
                std::lock_guard<std::mutex> lock(outMutex_);
                outgoing_.clear();
                outClient_ = fd;
            }
            client_ = fd;
            push({Incoming::Kind::Connected, {}});
            continue;
        }
        bool keep = true;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            keep = readClient(fd, buffer);
        if (keep && (fds[1].revents & POLLOUT))
            keep = writeClient(fd);
        if (!keep) {
            closeClient(fd, nullptr);
            fd = -1;
        }
    }
    // Reached when the loop ends with a client still connected. The flush makes up to 50 rounds of
    // at most 20 ms of polling, about one second, so a client that stops reading cannot hold up
    // the join in stop().
    if (fd >= 0) {
        // What the game thread said last (its terminated event) goes out before the connection closes.
        for (int i = 0; i < 50; ++i) {
            {
                std::lock_guard<std::mutex> lock(outMutex_);
                if (outgoing_.empty())
                    break;
            }
            if (!writeClient(fd))
                break;
            pollfd out = {fd, POLLOUT, 0};
            ::poll(&out, 1, 20);
        }
        closeClient(fd, nullptr);
    }
}

} // namespace debugger
