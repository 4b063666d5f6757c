// Start-up to the first frame, measured from outside as a player sees it: the wall time of a process
// that starts, draws and shows one frame, and ends.
// - A sizeable game (examples/lists: a table view, a paged layer, a 2048-pixel picture) and the
//   showcase (examples/showcase: a preloaded sheet, effects, music, a skeleton, levels) run from the
//   package `quarnel pack` makes of each against the same game run from its folder (headless, no
//   JVM, so that only the file reads differ), alternating in one run. Target: package <= 1.1 x folder.
// - The empty game in a window against LÖVE starting its empty game, both on one Xvfb server with
//   the same Mesa, ours with the JVM and without (--no-java). Target: ours without the JVM <= 1 x LÖVE.
// Read the ratios; each iteration runs every side once, in turn.
#include <benchmark/benchmark.h>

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
        std::vector<std::string> args = {QUARNEL_PLAYER, "run", empty, "--window", "--size", "640x480", "--no-audio",
                                         "--frames", "1", "--data-dir", scratch() + "/empty-data"};
        if (!java)
            args.push_back("--no-java");
        return timedRun(args);
    };
    double withJava = 0, withoutJava = 0, theirs = 0;
    int runs = 0;
    for (auto _ : state) {
        double a = ours(false), b = ours(true), c = timedRun({"love", love});
        if (a < 0 || b < 0) {
            state.SkipWithError("the player failed in the window");
            return;
        }
        if (c < 0) {
            state.SkipWithError("LÖVE did not run (is `love` installed?)");
            return;
        }
        withoutJava += a;
        withJava += b;
        theirs += c;
        ++runs;
    }
    state.counters["ours_no_java_ms"] = withoutJava / runs;
    state.counters["ours_java_ms"] = withJava / runs;
    state.counters["love_ms"] = theirs / runs;
    state.counters["ratio_no_java_over_love"] = withoutJava / theirs;
    state.counters["ratio_java_over_love"] = withJava / theirs;
}

} // namespace

BENCHMARK(BM_PackageAgainstFolder)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ShowcasePackageAgainstFolder)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_EmptyGameAgainstLove)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_MAIN();
