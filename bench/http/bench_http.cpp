// Downloads 64 MiB from a local server through XHTTPRequest (host helper, worker thread, per-frame
// poll) and through curl, in the same run, each timed over the transfer alone; prints the throughput
// ratio and the game thread's time per frame spent polling the request.
#include "net/XHTTPRequest.h"

#include "tests/net/NetTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr long long kBytes = 64LL << 20;
using Clock = std::chrono::steady_clock;

double bestOurs = 0;  // seconds per download, best of the iterations
double bestCurl = 0;
double frameMeanUs = 0;
double frameMaxUs = 0;

std::string target()
{
    return nettest::url("/bytes/" + std::to_string(kBytes));
}

void keepBest(double& best, double seconds)
{
    if (best == 0 || seconds < best)
        best = seconds;
}

// One download through XHTTPRequest with frames paced like a game's; the seconds of the transfer
// (from start() to the moment the worker publishes the outcome), or a negative value when it did
// not complete.
double download(const std::string& url, double& frameMean, double& frameMax)
{
    XHTTPRequest* request = XHTTPRequest::createWithUrl(nullptr, url.c_str());
    request->retain();
    auto start = Clock::now();
    request->start();
    auto finished = start;
    double frameTotal = 0;
    long frames = 0;
    frameMax = 0;
    // A frame every millisecond (already more polling than a 60 Hz game does); between frames the
    // request's state, which the worker sets, is watched closely, so the end of the transfer is
    // seen within some tens of microseconds and not at the next frame.
    while (request->getState() == kXHTTPRequestStateInProgress) {
        auto t0 = Clock::now();
        nettest::frame();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        frameTotal += us;
        frameMax = std::max(frameMax, us);
        ++frames;
        auto nextFrame = t0 + std::chrono::milliseconds(1);
        while (request->getState() == kXHTTPRequestStateInProgress && Clock::now() < nextFrame)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        if (request->getState() != kXHTTPRequestStateInProgress)
            finished = Clock::now();
    }
    double seconds = std::chrono::duration<double>(finished - start).count();
    bool complete =
        request->getState() == kXHTTPRequestStateCompleted && request->getResponseDataLength() == kBytes;
    frameMean = frames ? frameTotal / frames : 0;
    // Let the worker finish and the request go before the next download.
    nettest::runFramesUntil([&] { return request->retainCount() == 1; });
    request->release();
    nettest::frame();
    return complete ? seconds : -1;
}

void BM_XHTTPRequestDownload(benchmark::State& state)
{
    std::string url = target();
    for (auto _ : state) {
        double mean = 0, max = 0;
        double seconds = download(url, mean, max);
        if (seconds < 0) {
            state.SkipWithError("the download did not complete");
            break;
        }
        keepBest(bestOurs, seconds);
        frameMeanUs = mean;
        frameMaxUs = std::max(frameMaxUs, max);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.counters["frame_us_mean"] = frameMeanUs;
    state.counters["frame_us_max"] = frameMaxUs;
}

// curl's own measure of the transfer (time_total: from its start of the request to the last byte),
// so its process start-up and exit are not counted.
void BM_CurlDownload(benchmark::State& state)
{
    std::string command = "curl -s -o /dev/null -w '%{time_total}' " + target();
    for (auto _ : state) {
        double seconds = -1;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1)
                seconds = -1;
            if (pclose(pipe) != 0)
                seconds = -1;
        }
        if (seconds <= 0) {
            state.SkipWithError("curl failed");
            break;
        }
        keepBest(bestCurl, seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_XHTTPRequestDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    nettest::serverPort();
    // The host's JVM in a game has long been warm; so is the one here before anything is timed.
    for (int i = 0; i < 5; ++i) {
        double mean, max;
        download(target(), mean, max);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestOurs > 0 && bestCurl > 0)
        printf("XHTTPRequest throughput / curl throughput = %.2f (best of each); game thread per frame: "
               "mean %.1f us, max %.1f us\n",
               bestCurl / bestOurs, frameMeanUs, frameMaxUs);
    return 0;
}
