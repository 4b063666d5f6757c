// Headless runs keep a bounded number of frames in flight: the peak memory of a long fixed-step
// run is that of a short one, not growing with every frame the rasterizer has yet to draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the player on the hello example for `frames` headless frames; the child's peak resident
// memory in MiB, or -1 when it did not run to a clean exit.
long peakMiBOfRun(int frames)
{
    char dataDir[] = "/tmp/quarnel_frames_XXXXXX";
    if (!mkdtemp(dataDir))
        return -1;
    std::string game = std::string(QUARNEL_SOURCE_DIR) + "/examples/hello";
    std::string count = std::to_string(frames);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execl(QUARNEL_PLAYER, QUARNEL_PLAYER, "run", game.c_str(), "--headless", "--frames", count.c_str(),
              "--fixed-dt", "0.016", "--no-java", "--data-dir", dataDir, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::system(("rm -rf '" + std::string(dataDir) + "'").c_str());
    return usage.ru_maxrss / 1024;
}

} // namespace

// Under AddressSanitizer peak memory says nothing about frames in flight (freed blocks wait in the
// quarantine, every allocation carries redzones): the comparison only runs in other builds.
#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_ASAN_BUILD 1
#endif
#endif

TEST(HeadlessFrames, MemoryStaysFlatOverManyFrames)
{
#ifdef QUARNEL_ASAN_BUILD
    GTEST_SKIP() << "peak memory is not meaningful under AddressSanitizer";
#endif
    long shortRun = peakMiBOfRun(60);
    long longRun = peakMiBOfRun(1500);
    ASSERT_GT(shortRun, 0);
    ASSERT_GT(longRun, 0);
    // Frames queued without bound added about 0.1 MiB each (some 150 MiB over this run).
    EXPECT_LT(longRun - shortRun, 40) << shortRun << " MiB after 60 frames, " << longRun << " MiB after 1500";
}
