// JSON numbers: the parser's conversion of a number's text to a double (fast_float's correctly
// rounded from_chars) against the standard library's std::from_chars on the same texts, and what the
// whole parse of a document of numbers costs, so that the conversion's share of it shows. The texts
// are the ones the parser hands to the conversion: fractions, exponents, long mantissas, and
// integers beyond the 64-bit range.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>

#include "animation/json.h"

namespace {

const std::vector<std::string>& numberTexts()
{
    static const std::vector<std::string> texts = [] {
        std::mt19937 rng(23);
        std::vector<std::string> out;
        for (int i = 0; i < 200000; ++i) {
            std::string t;
            switch (rng() % 4) {
            case 0: t = std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000); break; // 12.5
            case 1: t = std::to_string(rng() % 100) + "." + std::to_string(rng()) + "e" + std::to_string(rng() % 30); break;
            case 2: t = "0." + std::to_string(rng()) + std::to_string(rng()) + std::to_string(rng()); break;
            default: t = std::to_string(rng()) + std::to_string(rng()) + std::to_string(rng()); break; // > 2^64
            }
            if (rng() % 2)
                t = "-" + t;
            out.push_back(t);
        }
        return out;
    }();
    return texts;
}

const std::string& numbersDocument()
{
    static const std::string text = [] {
        std::string s = "[";
        for (const std::string& t : numberTexts())
            s += (s.size() > 1 ? "," : "") + t;
        return s + "]";
    }();
    return text;
}

void BM_NumberText_FastFloat(benchmark::State& state)
{
    const auto& texts = numberTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            double d = 0;
            fast_float::from_chars(t.data(), t.data() + t.size(), d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_NumberText_StdFromChars(benchmark::State& state)
{
    const auto& texts = numberTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            double d = 0;
            std::from_chars(t.data(), t.data() + t.size(), d);
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// The whole parse of the same numbers as one array: the conversion's share of it is the difference
// the two above make per number.
void BM_NumbersDocument_Parse(benchmark::State& state)
{
    const std::string& text = numbersDocument();
    for (auto _ : state) {
        json::Value* v = json::parse(text);
        benchmark::DoNotOptimize(v);
        delete v;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(numberTexts().size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

BENCHMARK(BM_NumberText_FastFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberText_StdFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumbersDocument_Parse)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
