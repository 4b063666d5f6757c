// Extraction speed against the standard tools, as ratios measured in one run: one zip of about
// 50 MB in 2,000 files against `unzip -q`, the same content as 7z against `7z x`, and eight such
// archives through the worker pool against the same eight one after another.
//
//   bench_archive [--files N] [--repeat R]
#include "engine/actions/Scheduler.h"
#include "engine/platform/Director.h"
#include "engine/base/System.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"
#include "io/XCompress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Packs one generated text tree as zip and 7z, then times XCompress and the command-line tools on
// the same archives. Each case goes through medianSeconds, whose untimed prepare step clears the
// output folder. The pooled case also needs the Lua state and the scheduler: a Lua function counts
// finished jobs while main steps the scheduler until all eight are in. Paths reach the shell
// through quote, which closes the quotes around an apostrophe, so a'b becomes 'a'\''b'. A failed
// command or extraction ends the process with status 1 before the ratios are printed.
std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The shell's exit status decides, so in a command joined with && a failing cd counts as a failure
// too.
void runOrDie(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Text of words from a fixed vocabulary: it compresses about as well as game data and scripts.
void makeContent(const fs::path& root, int files)
{
    std::vector<std::string> words;
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed, so each run packs the same content. The
    // comma operator updates seed first and then yields it without its low 8 bits, which repeat
    // with short periods in such a generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        // 2 + (0 to 8) gives words of 2 to 10 letters.
        for (unsigned n = 2 + next() % 9; n > 0; --n)
            w += static_cast<char>('a' + next() % 26);
        words.push_back(w);
    }
    for (int i = 0; i < files; ++i) {
        // 20 and 7 share no factor, so the files spread over 140 folders, about 14 in each for
        // 2,000 files. File 27 becomes pack7/sub6/item27.txt.
        const fs::path file = root / ("pack" + std::to_string(i % 20)) / ("sub" + std::to_string(i % 7)) /
                              ("item" + std::to_string(i) + ".txt");
        fs::create_directories(file.parent_path());
        std::string data;
        // The target lies between 20,000 and 29,999 bytes, and the last word may run a little past
        // it. At about 25,000 on average, 2,000 files make the 50 MB.
        const size_t size = 20000 + next() % 10000;
        while (data.size() < size) {
            data += words[next() % words.size()];
            data += (next() % 12 == 0) ? '\n' : ' ';
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the next one starts.
        std::ofstream(file, std::ios::binary) << data;
    }
}

uint64_t treeBytes(const fs::path& root)
{
    uint64_t total = 0;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            total += item.file_size();
    return total;
}

// Median wall time of `repeat` runs; `prepare` runs untimed before each.
double medianSeconds(int repeat, const std::function<void()>& prepare, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        prepare();
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is index 2, the third fastest; with an even count it is the upper of the
    // two middle values.
    return times[times.size() / 2];
}

// Stops the program, so an extraction that fails early cannot enter the results as a fast one.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "extraction failed: %s\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int files = 2000, repeat = 5;
    // Options are read in pairs of name and value. An unknown name is skipped together with its
    // value, and a last argument without a partner is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::atoi(argv[i + 1]);
    }

    std::string pattern = (fs::temp_directory_path() / "quarnel-bench-archive-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so work may be built from
    // pattern only after this call.
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path work = pattern;
    const fs::path content = work / "content";
    makeContent(content, files);
    const std::string zip = (work / "content.zip").string(), sevenZ = (work / "content.7z").string();
    // Packing from inside the folder keeps the entry names relative to it, in both archives.
    runOrDie("cd " + quote(content.string()) + " && zip -qr " + quote(zip) + " .");
    runOrDie("cd " + quote(content.string()) + " && 7z a -t7z -bd " + quote(sevenZ) + " . >/dev/null");
    std::printf("content: %d files, %.1f MB; zip %.1f MB, 7z %.1f MB\n", files, treeBytes(content) / 1e6,
                fs::file_size(zip) / 1e6, fs::file_size(sevenZ) / 1e6);
    // Only the archives are needed from here on; the sizes above had to be taken first.
    fs::remove_all(content);

    XCompress* compress = XCompress::getInstance();
    const fs::path out = work / "out";
    // Each run writes into a missing folder. Files left by the run before would turn creation into
    // overwriting, and unzip would stop to ask about each.
    auto fresh = [&] { fs::remove_all(out); };
    const std::string dest = out.string() + "/";

    const double ourZip = medianSeconds(repeat, fresh, [&] { check(compress->unCompressFile(zip, dest, false), "zip"); });
    const double unzipTool = medianSeconds(repeat, fresh, [&] {
        runOrDie("unzip -q " + quote(zip) + " -d " + quote(out.string()));
    });
    const double our7z = medianSeconds(repeat, fresh, [&] { check(compress->unCompressFile(sevenZ, out.string(), false), "7z"); });
    const double sevenZTool = medianSeconds(repeat, fresh, [&] {
        runOrDie("7z x -y -bd -o" + quote(out.string()) + " " + quote(sevenZ) + " >/dev/null");
    });

    // Eight archives, each into its own folder.
    constexpr int kJobs = 8;
    std::vector<std::string> dests;
    for (int i = 0; i < kJobs; ++i)
        dests.push_back((out / ("job" + std::to_string(i))).string() + "/");
    auto freshJobs = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    const double sequential = medianSeconds(repeat, freshJobs, [&] {
        for (const std::string& d : dests)
            check(compress->unCompressFile(zip, d, false), "sequential zip");
    });

    engine::LuaStack* stack = engine::currentLuaStack();
    lua_State* L = stack->getLuaState();
    // delivered also counts failed jobs, so the wait below ends even when an extraction goes
    // wrong; failed keeps that outcome for the check afterwards.
    luaL_dostring(L, "delivered = 0; failed = 0\n"
                     "function onExtracted(src, dest, ok) delivered = delivered + 1; if not ok then failed = failed + 1 end end");
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    auto delivered = [&] {
        lua_getglobal(L, "delivered");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        // Called again and again by the wait loop, so the value must come off the Lua stack each
        // time.
        lua_pop(L, 1);
        return n;
    };
    const double pooled = medianSeconds(repeat, [&] {
        freshJobs();
        // Only delivered starts again from 0. failed adds up over the repeats, so the single check
        // after the timing covers each of them.
        luaL_dostring(L, "delivered = 0");
    }, [&] {
        for (const std::string& d : dests) {
            lua_getglobal(L, "onExtracted");
            const int handler = toluafix_ref_function(L, -1, 0);
            lua_pop(L, 1);
            compress->unCompressFileAsync(zip, d, false, handler);
        }
        // The game's frame loop, polling every millisecond so the frame rate does not set the time.
        while (delivered() < kJobs) {
            // The wait depends on this call: it lets the finished jobs reach their Lua handlers on
            // this thread, which raises delivered.
            scheduler->update(0.001f);
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    });
    luaL_dostring(L, "return failed");
    check(lua_tointeger(L, -1) == 0, "pooled zip");
    lua_pop(L, 1);

    const int cores = engine::system::processorCount();
    std::printf("zip:  ours %.3f s, unzip -q %.3f s: ratio %.2f (target <= 1.10)\n", ourZip, unzipTool, ourZip / unzipTool);
    std::printf("7z:   ours %.3f s, 7z x %.3f s: ratio %.2f (target <= 1.10)\n", our7z, sevenZTool, our7z / sevenZTool);
    // The target grows with the cores, less one: 8 cores ask for 0.7 * 7 = 4.90, 4 cores for 2.10.
    // Targets are printed for the reader and do not change the exit status.
    std::printf("pool: %d zips one after another %.3f s, through the pool %.3f s: speed-up %.2f on %d cores "
                "(%d workers; target >= %.2f)\n",
                kJobs, sequential, pooled, sequential / pooled, cores, compress->mThreadCount, 0.7 * (cores - 1));
    fs::remove_all(work);
    return 0;
}
