// Start-up to the first frame, measured from outside as a player sees it: the wall time of a process
// that starts, draws and shows one frame, and ends.
// - A sizeable game (examples/lists: a table view, a paged layer, a 2048-pixel picture) and the
//   showcase (examples/showcase: a preloaded sheet, effects, music, a skeleton, levels) run from the
//   package `quarnel pack` makes of each against the same game run from its folder (headless, no
//   JVM, so that only the file reads differ), alternating in one run. Target: package <= 1.1 x folder.
// - The empty game in a window against LÖVE starting its empty game with a matched set-up (conf.lua),
//   both on one Xvfb server with the same Mesa, ours with the JVM and without (--no-java).
// Read the ratios; each iteration runs every side once, in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv with output discarded; the wall time in ms, or -1 when it did not end with status 0.
double timedRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string scratch()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/quarnel-bench-startup-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return dir;
}

// The Xvfb both window runs share, started on first use; empty when it cannot be had.
std::string display()
{
    static pid_t server = -1;
    static std::string name = [] {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string();
        server = fork();
        if (server == 0) {
            int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 2);
            std::string fd = std::to_string(fds[1]);
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {0};
        ssize_t got = server > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
        close(fds[0]);
        if (got <= 0)
            return std::string();
        std::string number(buffer, static_cast<size_t>(got));
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        std::atexit([] { kill(server, SIGTERM); waitpid(server, nullptr, 0); });
        return ":" + number;
    }();
    return name;
}

void packageAgainstFolder(benchmark::State& state, const std::string& name)
{
    const std::string game = std::string(QUARNEL_SOURCE_DIR) + "/examples/" + name;
    const std::string zip = scratch() + "/" + name + ".zip";
    if (timedRun({QUARNEL_PLAYER, "pack", game, zip}) < 0) {
        state.SkipWithError("quarnel pack failed");
        return;
    }
    auto run = [&](const std::string& what) {
        return timedRun({QUARNEL_PLAYER, "run", what, "--headless", "--no-java", "--no-audio", "--frames", "1",
                         "--fixed-dt", "0.0166667", "--data-dir", scratch() + "/data"});
    };
    double folder = 0, package = 0;
    int runs = 0;
    for (auto _ : state) {
        double f = run(game), p = run(zip);
        if (f < 0 || p < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        folder += f;
        package += p;
        ++runs;
    }
    state.counters["folder_ms"] = folder / runs;
    state.counters["package_ms"] = package / runs;
    state.counters["ratio_package_over_folder"] = package / folder;
}

void BM_PackageAgainstFolder(benchmark::State& state)
{
    packageAgainstFolder(state, "lists");
}

void BM_ShowcasePackageAgainstFolder(benchmark::State& state)
{
    packageAgainstFolder(state, "showcase");
}

// min, median and max of a list, into counters named prefix_min, prefix_ms, prefix_max.
void spread(benchmark::State& state, const std::string& prefix, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    state.counters[prefix + "_min"] = v.front();
    state.counters[prefix + "_ms"] = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    state.counters[prefix + "_max"] = v.back();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The empty game against LÖVE's with a matched set-up: both a 640x480 window on one Xvfb, vsync off,
// 8 stencil bits and no depth buffer, no audio, one frame shown then the end, the same heap
// thresholds (the player sets them with mallopt, LÖVE gets them through glibc's tunables). The three
// sides run in turn, the order rotating every iteration; counters: min/median/max per side, and the
// ratios of the medians.
void BM_EmptyGameAgainstLove(benchmark::State& state)
{
    const std::string x = display();
    if (x.empty()) {
        state.SkipWithError("no Xvfb (install xvfb)");
        return;
    }
    setenv("DISPLAY", x.c_str(), 1);
    const std::string empty = std::string(QUARNEL_BENCH_DIR) + "/empty";
    const std::string love = std::string(QUARNEL_BENCH_DIR) + "/love";
    auto ours = [&](bool java) {
        std::vector<std::string> args = {QUARNEL_PLAYER, "run", empty, "--window", "--unpaced", "--size", "640x480",
                                         "--no-audio", "--frames", "1", "--data-dir", scratch() + "/empty-data"};
        if (!java)
            args.push_back("--no-java");
        return timedRun(args);
    };
    auto theirs = [&] {
        return timedRun({"env", "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456",
                         "love", love});
    };
    std::vector<double> withJava, withoutJava, peer;
    int turn = 0;
    for (auto _ : state) {
        double t[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            int side = (turn + k) % 3;
            t[side] = side == 0 ? ours(false) : side == 1 ? ours(true) : theirs();
        }
        ++turn;
        if (t[0] < 0 || t[1] < 0) {
            state.SkipWithError("the player failed in the window");
            return;
        }
        if (t[2] < 0) {
            state.SkipWithError("LÖVE did not run (is `love` installed?)");
            return;
        }
        withoutJava.push_back(t[0]);
        withJava.push_back(t[1]);
        peer.push_back(t[2]);
    }
    spread(state, "ours_no_java", withoutJava);
    spread(state, "ours_java", withJava);
    spread(state, "love", peer);
    state.counters["ratio_no_java_over_love"] = median(withoutJava) / median(peer);
    state.counters["ratio_java_over_love"] = median(withJava) / median(peer);
}

} // namespace

BENCHMARK(BM_PackageAgainstFolder)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ShowcasePackageAgainstFolder)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_EmptyGameAgainstLove)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK_MAIN();
