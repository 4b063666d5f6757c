// The web folder's server (player/WebServe.h): one thread per connection, each answering one
// request and closing, with time limits so that no client can hold a thread for ever.
#include "player/WebServe.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace player {

namespace {

// Serves a folder over HTTP on the loopback address. serveWebFolder owns the listening socket and
// accepts in a loop; each accepted connection gets a detached thread running answer, which reads a
// request head, maps its target to a file through resolveWebPath and sends that file or an error.
// The threads share only gConnections, which caps how many run at once. The socket timeouts are
// set before a connection is answered, and closing it is left to the code that called answer.
constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr int kMaxConnections = 64;
// Applies to a single blocking recv or send, not to the whole exchange.
constexpr int kTimeoutSeconds = 10;

// Raised by the accept loop before a thread starts, and lowered by that thread when it ends or by
// the loop when none was started. Each path must lower it exactly once, or the cap drifts.
std::atomic<int> gConnections{0};

struct Type {
    const char* extension;
    const char* mime;
};
// Extensions must be lower case, since endsWithNoCase lowers only the file name. The leading dot
// keeps entries apart (".js" does not match "a.mjs"), so their order does not matter.
const Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"}, // the browser compiles it while it streams only with this type
    {".json", "application/json"},
    {".css", "text/css; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
    {".plist", "application/xml"},
    {".zip", "application/zip"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".ttc", "font/collection"},
    {".mp3", "audio/mpeg"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
};

bool endsWithNoCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL turns
// a write to a closed connection into an error instead of a SIGPIPE; a send that times out also
// ends in false.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The headers of every answer: no caching (a rebuilt folder shows at the next reload), and the
// cross-origin isolation that shared memory needs.
std::string head(int status, const char* reason, const char* type, long long length)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    text += "Content-Type: ";
    text += type;
    text += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    text += "Cross-Origin-Opener-Policy: same-origin\r\n"
            "Cross-Origin-Embedder-Policy: require-corp\r\n"
            "Cross-Origin-Resource-Policy: same-origin\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n";
    return text;
}

void answerError(int fd, int status, const char* reason, bool body)
{
    const std::string text = std::string(reason) + "\n";
    std::string answer = head(status, reason, "text/plain; charset=utf-8", static_cast<long long>(text.size()));
    // The head ends with an empty line, "\r\n\r\n". Inserting two characters before its end puts
    // Allow after the last header and ahead of that line, which works only while no body has been
    // appended.
    if (status == 405)
        answer.insert(answer.size() - 2, "Allow: GET, HEAD\r\n");
    // Without the body the Content-Length still gives its size, as an answer to HEAD should.
    if (body)
        answer += text;
    sendAll(fd, answer.data(), answer.size());
}

void answer(int fd, const std::string& root)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        // Tested before each read, so request can reach 16384 + 4096 = 20480 bytes before it is
        // refused.
        if (request.size() > kMaxRequestHead) {
            answerError(fd, 431, "Request Header Fields Too Large", true);
            return;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // closed, or too slow
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t space1 = line.find(' ');
    const size_t space2 = space1 == std::string::npos ? std::string::npos : line.find(' ', space1 + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, and the comparison starts at 7. The npos
    // test must come first, because npos + 1 wraps to 0.
    if (space2 == std::string::npos || line.compare(space2 + 1, 5, "HTTP/") != 0) {
        answerError(fd, 400, "Bad Request", true);
        return;
    }
    const std::string method = line.substr(0, space1);
    const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
    const bool body = method != "HEAD";
    if (method != "GET" && method != "HEAD") {
        answerError(fd, 405, "Method Not Allowed", true);
        return;
    }
    std::string file;
    if (!resolveWebPath(root, target, file)) {
        answerError(fd, 404, "Not Found", body);
        return;
    }
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read below.
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            ::close(in);
        answerError(fd, 404, "Not Found", body);
        return;
    }
    const std::string answerHead = head(200, "OK", webMimeType(file), static_cast<long long>(st.st_size));
    bool ok = sendAll(fd, answerHead.data(), answerHead.size());
    while (ok && body) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ok = sendAll(fd, buffer, static_cast<size_t>(got));
    }
    ::close(in);
}

} // namespace

const char* webMimeType(const std::string& name)
{
    for (const Type& type : kTypes) {
        if (endsWithNoCase(name, type.extension))
            return type.mime;
    }
    return "application/octet-stream";
}

// Maps a request target to the real path of an existing file under root. On false, file is left
// unchanged; the caller answers 404 whatever the reason.
bool resolveWebPath(const std::string& root, const std::string& target, std::string& file)
{
    if (target.empty() || target[0] != '/')
        return false;
    // The query is cut before decoding, so an encoded "%3F" stays part of the file name.
    const std::string path = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        // Both digits must exist: "%41" gives 4 * 16 + 1 = 65, 'A', while "%4" at the end is
        // refused. low is read only once high is valid.
        const int high = i + 2 < path.size() ? hexValue(path[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(path[i + 2]) : -1;
        if (low < 0)
            return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Segment by segment: no "..", no NUL, no backslash (another system's separator).
    if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos)
        return false;
    // Runs on the decoded text, so "%2e%2e" is caught like "..". In "/a/../b" the segments start
    // at 1 and 3, and the second is refused; a name such as "..." passes.
    for (size_t start = 1; start <= decoded.size();) {
        size_t slash = decoded.find('/', start);
        if (slash == std::string::npos)
            slash = decoded.size();
        if (decoded.compare(start, slash - start, "..") == 0)
            return false;
        start = slash + 1;
    }
    std::string candidate = root + decoded;
    if (isFolder(candidate))
        candidate += candidate.back() == '/' ? "index.html" : "/index.html";
    // A link inside the folder may point anywhere: what it resolves to must still be inside.
    char real[PATH_MAX];
    char realRoot[PATH_MAX];
    if (!::realpath(candidate.c_str(), real) || !::realpath(root.c_str(), realRoot))
        return false;
    // The added slash keeps a sibling out: with root /srv/web, the path /srv/web2/x shares the
    // prefix but not "/srv/web/".
    const std::string inside = std::string(realRoot) + "/";
    if (std::strncmp(real, inside.c_str(), inside.size()) != 0)
        return false;
    file = real;
    return true;
}

// Returns 1 when the setup or accept fails; otherwise it loops until the process is stopped.
int serveWebFolder(const std::string& folder, int port)
{
    if (!isFolder(folder)) {
        std::fprintf(stderr, "quarnel: serve: no folder %s\n", folder.c_str());
        return 1;
    }
    char realRoot[PATH_MAX];
    if (!::realpath(folder.c_str(), realRoot)) {
        std::fprintf(stderr, "quarnel: serve: %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string root = realRoot;
    // Only a warning: the folder is served all the same.
    if (::access((root + "/index.html").c_str(), R_OK) != 0)
        std::fprintf(stderr, "quarnel: serve: %s has no index.html (write it with quarnel web GAME %s)\n",
                     folder.c_str(), folder.c_str());

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fprintf(stderr, "quarnel: serve: socket: %s\n", std::strerror(errno));
        return 1;
    }
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // this machine only
    socklen_t length = sizeof address;
    // getsockname reads the address back, so with port 0 the line printed below shows the port the
    // system chose.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "quarnel: serve: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        ::close(listener);
        return 1;
    }
    std::printf("quarnel: serving %s at http://127.0.0.1:%d/ (Ctrl-C stops)\n", folder.c_str(),
                ntohs(address.sin_port));
    // Piped output is buffered in blocks, and the loop below does not return to flush it.
    std::fflush(stdout);
    std::signal(SIGPIPE, SIG_IGN);

    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            std::fprintf(stderr, "quarnel: serve: accept: %s\n", std::strerror(errno));
            ::close(listener);
            return 1;
        }
        timeval timeout{kTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // fetch_add returns the count before the increase: 63 admits the 64th connection, 64 is
        // refused. The 503 is sent from the accept loop itself, which is why the send timeout is
        // already set.
        if (gConnections.fetch_add(1) >= kMaxConnections) {
            gConnections.fetch_sub(1);
            answerError(fd, 503, "Service Unavailable", true);
            ::close(fd);
            continue;
        }
        try {
            std::thread([fd, root] {
                answer(fd, root);
                ::shutdown(fd, SHUT_WR);
                ::close(fd);
                gConnections.fetch_sub(1);
            }).detach();
        } catch (const std::system_error&) {
            // The thread did not start, so its lambda never ran, and the descriptor and the count
            // are still this loop's to release.
            gConnections.fetch_sub(1);
            answerError(fd, 503, "Service Unavailable", true);
            ::close(fd);
        }
    }
}

} // namespace player
