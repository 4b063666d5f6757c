// Parse speed of json::parse against nlohmann::json on the same text: an animation description of
// 5,000 records, and a 10 MB document mixing every kind of value.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "animation/json.h"

namespace {

// Built on the first call and shared by both parsers, so they read the same bytes.
const std::string& animationText()
{
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string s = "[\n";
        for (int i = 0; i < 5000; ++i) {
            if (i)
                s += ",\n";
            // The remainders bound the values: 1 to 40 frames, 8 to 31 fps, sides of 16 to 527.
            s += "  {\"name\": \"anim_" + std::to_string(i) + "\", \"framecount\": " + std::to_string(1 + rng() % 40) +
                 ", \"fps\": " + std::to_string(8 + rng() % 24) + ", \"width\": " + std::to_string(16 + rng() % 512) +
                 ", \"height\": " + std::to_string(16 + rng() % 512);
            // Optional keys make the records differ in shape: about half have a showtime, about a
            // third a delaytime. The digits are joined as text, so 3 and 42 give 3.42.
            if (rng() % 2)
                s += ", \"showtime\": " + std::to_string(rng() % 10) + "." + std::to_string(rng() % 100);
            if (rng() % 3 == 0)
                s += ", \"delaytime\": 0." + std::to_string(1 + rng() % 99);
            s += ", \"file\": [\"sheets/anim_" + std::to_string(i) + "_0.plist\"";
            // Counts down, so f = 2 adds the sheets _2 and then _1 after the _0 that is always
            // there. A record thus lists one to three files.
            for (unsigned f = rng() % 3; f > 0; --f)
                s += ", \"sheets/anim_" + std::to_string(i) + "_" + std::to_string(f) + ".plist\"";
            s += "]}";
        }
        s += "\n]\n";
        return s;
    }();
    return text;
}

const std::string& mixedText()
{
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::string s = "{\"items\": [";
        const char* words[] = {"alpha", "beta", "gamma", "caf\\u00e9", "line\\nbreak", "quote\\\"d", "\\ud83d\\ude00"};
        // The size is checked before each item, so the text ends with a whole item and runs
        // slightly past 10,000,000 bytes.
        for (int i = 0; s.size() < 10 * 1000 * 1000; ++i) {
            if (i)
                s += ",";
            // The big numbers start at 4,000,000,000, above the signed 32-bit limit of
            // 2,147,483,647, so a parser cannot keep them in a plain 32-bit int.
            s += "{\"id\": " + std::to_string(i) + ", \"big\": " + std::to_string(4000000000LL + i) +
                 ", \"ratio\": " + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000) +
                 ", \"ok\": " + (rng() % 2 ? "true" : "false") + ", \"none\": null, \"tags\": [";
            for (int t = 0; t < 4; ++t)
                s += std::string(t ? ", " : "") + "\"" + words[rng() % 7] + "\"";
            // Nested arrays with integers and a fraction, then a string of 10 to 69 letters
            // without escapes.
            s += "], \"nested\": {\"depth\": [[1, 2], [3, [4, 5.5]]], \"text\": \"" +
                 std::string(10 + rng() % 60, 'x') + "\"}}";
        }
        s += "]}";
        return s;
    }();
    return text;
}

// The caller owns the tree that json::parse returns, and null means failure. Deleting it inside
// the loop times the teardown too, just as the destructor of doc is timed in theirs().
void ours(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        json::Value* root = json::parse(text);
        if (!root)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
        delete root;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void theirs(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // Bad input throws here instead of giving null, so there is no result to check.
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The text is an argument, so it is built before ours() starts its timed loop.
void BM_Animation_Ours(benchmark::State& s) { ours(s, animationText()); }
void BM_Animation_Nlohmann(benchmark::State& s) { theirs(s, animationText()); }
void BM_Mixed10MB_Ours(benchmark::State& s) { ours(s, mixedText()); }
void BM_Mixed10MB_Nlohmann(benchmark::State& s) { theirs(s, mixedText()); }

BENCHMARK(BM_Animation_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Animation_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed10MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed10MB_Nlohmann)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
