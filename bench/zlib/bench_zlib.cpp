// ezcompress/ezuncompress (buffer forms) against zlib's own calls into a buffer of the right size,
// on 4 KiB and 4 MiB of game-like text. "Fits" runs offer room enough for one pass; "TwoPass" runs
// start from an empty buffer (8192 bytes offered), which a 4 MiB result overflows. The run ends with
// the ratios of each of our rows to zlib's call of the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include "io/zlib_helpers.h"

namespace {

std::vector<Bytef> input(size_t n)
{
    std::string s;
    unsigned x = 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += "{\"frame\":" + std::to_string((x >> 16) % 4096) + ",\"sheet\":\"hero_run\"},";
    }
    s.resize(n);
    return std::vector<Bytef>(s.begin(), s.end());
}

std::vector<Bytef> packed(const std::vector<Bytef>& plain)
{
    uLongf len = compressBound(static_cast<uLong>(plain.size()));
    std::vector<Bytef> out(len);
    compress2(out.data(), &len, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
    out.resize(len);
    return out;
}

struct View {
    explicit View(const std::vector<Bytef>& v)
    {
        b.data = const_cast<Bytef*>(v.data());
        b.length = static_cast<int>(v.size());
    }
    ~View() { b.Init(); }
    ezbuffer b;
};

void BM_Compress_Zlib(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    std::vector<Bytef> out(compressBound(static_cast<uLong>(plain.size())));
    for (auto _ : state) {
        uLongf len = out.size();
        compress2(out.data(), &len, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(len);
    }
}

void BM_Compress_Ours_Fits(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    View in(plain);
    ezbuffer out;
    const int room = static_cast<int>(compressBound(static_cast<uLong>(plain.size())));
    for (auto _ : state) {
        out.Alloc(room); // storage is kept; this only offers the room again
        ezcompress(out, in.b);
        benchmark::DoNotOptimize(out.length);
    }
}

void BM_Compress_Ours_TwoPass(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    View in(plain);
    for (auto _ : state) {
        ezbuffer out;
        ezcompress(out, in.b);
        benchmark::DoNotOptimize(out.length);
    }
}

void BM_Uncompress_Zlib(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    auto z = packed(plain);
    std::vector<Bytef> out(plain.size());
    for (auto _ : state) {
        uLongf len = out.size();
        uncompress(out.data(), &len, z.data(), static_cast<uLong>(z.size()));
        benchmark::DoNotOptimize(len);
    }
}

void BM_Uncompress_Ours_Fits(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    auto z = packed(plain);
    View in(z);
    ezbuffer out;
    for (auto _ : state) {
        out.Alloc(static_cast<int>(plain.size()));
        ezuncompress(out, in.b);
        benchmark::DoNotOptimize(out.length);
    }
}

void BM_Uncompress_Ours_TwoPass(benchmark::State& state)
{
    auto plain = input(static_cast<size_t>(state.range(0)));
    auto z = packed(plain);
    View in(z);
    for (auto _ : state) {
        ezbuffer out;
        ezuncompress(out, in.b);
        benchmark::DoNotOptimize(out.length);
    }
}

constexpr int64_t k4K = 4 << 10;
constexpr int64_t k4M = 4 << 20;

BENCHMARK(BM_Compress_Zlib)->Arg(k4K)->Arg(k4M);
BENCHMARK(BM_Compress_Ours_Fits)->Arg(k4K)->Arg(k4M);
BENCHMARK(BM_Compress_Ours_TwoPass)->Arg(k4M);
BENCHMARK(BM_Uncompress_Zlib)->Arg(k4K)->Arg(k4M);
BENCHMARK(BM_Uncompress_Ours_Fits)->Arg(k4K)->Arg(k4M);
BENCHMARK(BM_Uncompress_Ours_TwoPass)->Arg(k4M);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        struct Row {
            const char* label;
            const char* ours;
            const char* theirs;
        };
        const Row rows[] = {
            {"compress 4 KiB, fits the first pass", "BM_Compress_Ours_Fits/4096", "BM_Compress_Zlib/4096"},
            {"compress 4 MiB, fits the first pass", "BM_Compress_Ours_Fits/4194304", "BM_Compress_Zlib/4194304"},
            {"compress 4 MiB, two passes", "BM_Compress_Ours_TwoPass/4194304", "BM_Compress_Zlib/4194304"},
            {"uncompress 4 KiB, fits the first pass", "BM_Uncompress_Ours_Fits/4096", "BM_Uncompress_Zlib/4096"},
            {"uncompress 4 MiB, fits the first pass", "BM_Uncompress_Ours_Fits/4194304",
             "BM_Uncompress_Zlib/4194304"},
            {"uncompress 4 MiB, two passes", "BM_Uncompress_Ours_TwoPass/4194304", "BM_Uncompress_Zlib/4194304"},
        };
        // With --benchmark_repetitions, the medians of the repetitions.
        const std::map<std::string, double>& source = medians.empty() ? times : medians;
        std::printf("\nours / zlib (time per call%s):\n", medians.empty() ? "" : ", medians of the repetitions");
        for (const Row& row : rows) {
            auto a = source.find(row.ours), b = source.find(row.theirs);
            if (a != source.end() && b != source.end() && b->second > 0)
                std::printf("  %-40s %.2fx\n", row.label, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times;
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    // zlib's stream state (about 270 KB for deflate) is allocated on every call. Left to glibc's
    // adaptive threshold it comes from mmap or the heap depending on what ran before, which swamps
    // the comparison; a fixed threshold gives both sides the same allocator behaviour.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
