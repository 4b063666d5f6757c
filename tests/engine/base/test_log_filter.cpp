// The console filter of the engine log: lines it refuses stay off the console (stderr) while the
// sinks still see every line; the tag rule that the player's --log-quiet uses.
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the engine log wrote to stderr while `body` ran.
template <class Body>
std::string consoleOf(Body body)
{
    // Text buffered earlier goes to the real stderr here, so it cannot end up in the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    body();
    // Flushed while the descriptor still points at the capture; text left in the buffer would
    // otherwise reach the restored stderr.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // Descriptors joined by dup2 share one file offset, so after the writes it stands at the end
    // of the text.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// A tag must open the line and must not run on into further letters: "net" covers "net:" but not
// "network", while the digit in "XHTTPRequest1" still ends the word. An empty tag covers nothing.
TEST(LogFilter, TagsCoverTheWordALineStartsWith)
{
    struct Case {
        const char* line;
        const char* tag;
        bool covered;
    } cases[] = {
        {"timemeasure: load file:a.png, used(ms):0.01", "timemeasure", true},
        {"XHTTPRequest - onRequest entry", "XHTTPRequest", true},
        {"XHTTPRequest1 - setNetWorkTimeoutJava:key = 1, val = 2", "XHTTPRequest", true},
        {"XHTTPRequest START[1] [2] - request completed", "XHTTPRequest", true},
        {"net: a redirect without Location", "net", true},
        {"network is down", "net", false},
        {"a line about timemeasure", "timemeasure", false},
        {"net", "net", true},
        {"ne", "net", false},
        {"anything", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::logLineHasTag(c.line, c.tag), c.covered) << c.line << " / " << c.tag;
}

TEST(LogFilter, RefusedLinesMissTheConsoleButReachTheSinks)
{
    std::vector<std::string> seen;
    // The sink refers to the local vector, so it has to be removed before the test returns.
    int sink = engine::addLogSink([&seen](int, const std::string& line) { seen.push_back(line); });
    engine::setConsoleLogFilter([](int, const std::string& line) { return !engine::logLineHasTag(line, "noisy"); });
    std::string console = consoleOf([] {
        engine::log(1, "noisy: %d", 1);
        engine::log(1, "kept: %d", 2);
    });
    engine::setConsoleLogFilter(nullptr);
    std::string unfiltered = consoleOf([] { engine::log(1, "noisy: %d", 3); });
    engine::removeLogSink(sink);

    EXPECT_EQ(console, "kept: 2\n");
    EXPECT_EQ(unfiltered, "noisy: 3\n");
    // Sinks get the text without the newline that the console shows.
    EXPECT_EQ(seen, (std::vector<std::string>{"noisy: 1", "kept: 2", "noisy: 3"}));
}

} // namespace
