#!/usr/bin/env python3
"""Re-runs every row of the README's "Performance" section and prints its figures as min/median/max
over paired rounds, one Markdown line a row, in the order of the README. Run through
bench/remeasure.sh (which builds nothing: it needs a built tree). Options: --list, --only GROUP,...,
--rounds N, --build DIR."""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def spread(values, fmt="{:.3g}"):
    if not values:
        return "—"
    return "/".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))


def out(line):
    print(line, flush=True)


class Runner:
    def __init__(self, build, rounds):
        self.build = build
        self.rounds = rounds
        self.cache = {}

    def exe(self, group, name=None):
        return os.path.join(self.build, "bench", group, "bench_" + (name or group))

    # Google Benchmark: `rounds` processes of one binary with the filter, JSON out; for each benchmark
    # name the list of its real times (or a counter) over the rounds.
    def gbench(self, group, names, name=None, extra=(), counter=None, min_time="0.2", env=None, prefix=()):
        """{name: [value per round]}: the real time in ms, or the counter named; one set of runs per
        binary, filter and options is made and kept for the other rows that read it."""
        key = (group, name, tuple(names), tuple(extra), min_time, tuple(sorted((env or {}).items())), tuple(prefix))
        if key not in self.cache:
            self.cache[key] = self.run_gbench(group, names, name, extra, min_time, env, prefix)
        runs, err = self.cache[key]
        if err:
            return None, err
        results = {}
        for n, entries in runs.items():
            for entry in entries:
                value = entry.get(counter) if counter else entry["real_time_ms"]
                if value is not None:
                    results.setdefault(n, []).append(value)
        return results, None

    def run_gbench(self, group, names, name, extra, min_time, env, prefix):
        exe = self.exe(group, name)
        if not os.access(exe, os.X_OK):
            return None, f"{exe} is not built"
        pattern = "^(" + "|".join(re.escape(n) for n in names) + ")(/|$)"
        results = {}
        for _ in range(self.rounds):
            cmd = list(prefix) + [exe, "--benchmark_format=json", "--benchmark_filter=" + pattern]
            if min_time:
                cmd.append("--benchmark_min_time=" + min_time)
            cmd += list(extra)
            proc = subprocess.run(cmd, capture_output=True, text=True, cwd=os.path.dirname(exe),
                                  env=dict(os.environ, **(env or {})), timeout=900)
            try:
                # the JSON document starts a line; some benchmarks print their own lines around it
                start = re.search(r"^\{", proc.stdout, re.M).start()
                data, _ = json.JSONDecoder().raw_decode(proc.stdout[start:])
            except (AttributeError, ValueError):
                return None, f"{os.path.basename(exe)} gave no JSON: {proc.stderr.strip()[-300:]}"
            for b in data.get("benchmarks", []):
                if b.get("run_type") == "aggregate":
                    continue
                if b.get("error_occurred"):
                    return None, f"{b['name']}: {b.get('error_message')}"
                key = b["run_name"] if "run_name" in b else b["name"]
                for n in names:
                    if key == n or key.startswith(n + "/"):
                        entry = dict(b)
                        entry["real_time_ms"] = b["real_time"] * unit_ms(b["time_unit"])
                        results.setdefault(n, []).append(entry)
        return results, None


def unit_ms(unit):
    return {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def ratio_row(r, label, group, num, den, name=None, target="", invert=False, **kw):
    """ours / standard over the rounds (pairwise), with both sides' times."""
    res, err = r.gbench(group, [num, den], name=name, **kw)
    if err:
        return out(f"| {label} | not measured: {err} | {target} |")
    a, b = res.get(num, []), res.get(den, [])
    pairs = [(y / x if invert else x / y) for x, y in zip(a, b) if x > 0 and y > 0]
    sides = f"{spread(a)} against {spread(b)} ms"
    out(f"| {label} | {spread(pairs, '{:.2f}')}× ({sides}) | {target} |")


def value_row(r, label, group, names, name=None, unit="ms", scale=1.0, target="", **kw):
    res, err = r.gbench(group, names, name=name, **kw)
    if err:
        return out(f"| {label} | not measured: {err} | {target} |")
    figures = ", ".join(f"{spread([v * scale for v in res.get(n, [])])} {unit}" for n in names)
    out(f"| {label} | {figures} | {target} |")


def counters_row(r, label, group, bench, counters, name=None, target="", **kw):
    parts = []
    for c in counters:
        res, err = r.gbench(group, [bench], name=name, counter=c, **kw)
        if err:
            return out(f"| {label} | not measured: {err} | {target} |")
        parts.append(f"{c} {spread(res.get(bench, []))}")
    out(f"| {label} | {'; '.join(parts)} | {target} |")


# Groups, in the README's order. Each prints its rows; min/median/max are over the rounds.
def g_bindings(r):
    ns = dict(unit="ns", scale=1e6 / 10000)  # an iteration is 10,000 calls
    value_row(r, "`sprite:setPosition(x, y)` on a real sprite from Lua, per call", "bindings", ["BM_SpriteSetPosition"], **ns)
    ratio_row(r, "the same with the look-up taken out on both sides", "bindings", "BM_SpriteSetPositionLookedUpOnce",
              "BM_HandSetPositionLookedUpOnce", target="≤ 1.5×")
    res, err = r.gbench("bindings", ["BM_SpriteSetPosition", "BM_SpriteSetPositionLookedUpOnce"])
    if not err:
        diff = [(a - b) * 1e6 / 10000 for a, b in zip(res["BM_SpriteSetPosition"], res["BM_SpriteSetPositionLookedUpOnce"])]
        out(f"| the method look-up itself | {spread(diff)} ns | — |")
    value_row(r, "`setVisible(b)`, `setRotation(r)`, `setPosition(x, y)` on a sprite with a peer table, per call",
              "bindings", ["BM_SpriteSetVisible", "BM_SpriteSetRotation", "BM_SpriteWithPeerSetPosition"], **ns)
    fields = []
    player = os.path.join(r.build, "player", "quarnel")
    for _ in range(r.rounds):
        p = subprocess.run([player, "test", os.path.join(ROOT, "bench", "bindings", "fields.lua")],
                           capture_output=True, text=True, timeout=300)
        m = re.search(r"fields: read ([-\d.]+) ns, write ([-\d.]+) ns, peer name read ([-\d.]+) ns", p.stdout + p.stderr)
        if m:
            fields.append([float(x) for x in m.groups()])
    if fields:
        cols = list(zip(*fields))
        out(f"| a field read `point.x`, a field write `point.x = v`, a name read from a peer (`quarnel test "
            f"bench/bindings/fields.lua`, best of five loops) | {spread(cols[0])} ns, {spread(cols[1])} ns, "
            f"{spread(cols[2])} ns | — |")
    ratio_row(r, "bound free function, no arguments, against a hand-written `lua_CFunction`", "bindings",
              "BM_BoundNoArguments", "BM_HandNoArguments", target="≤ 2×")
    ratio_row(r, "bound method taking a point, against a hand-written function called the same way", "bindings",
              "BM_BoundMethodPoint", "BM_HandMethodPointAsMethod", target="≤ 2×")
    ratio_row(r, "bound method taking three numbers, the same way", "bindings", "BM_BoundMethodThreeNumbers",
              "BM_HandMethodThreeNumbersAsMethod", target="≤ 2×")
    ratio_row(r, "the point method against the hand-written function as a plain global", "bindings",
              "BM_BoundMethodPoint", "BM_HandMethodPoint")
    ratio_row(r, "the three-number method against the hand-written function as a plain global", "bindings",
              "BM_BoundMethodThreeNumbers", "BM_HandMethodThreeNumbers")
    ratio_row(r, "the point method with the look-up taken out against the plain global", "bindings",
              "BM_BoundMethodPointLookedUpOnce", "BM_HandMethodPoint")


def g_json(r):
    ratio_row(r, "JSON: 5,000-record animation description, parse against nlohmann::json's DOM", "json",
              "BM_Animation_Ours", "BM_Animation_Nlohmann", target="≤ 1×")
    ratio_row(r, "JSON: 10 MB mixed document", "json", "BM_Mixed10MB_Ours", "BM_Mixed10MB_Nlohmann", target="≤ 1×")
    ratio_row(r, "JSON numbers: fast_float against `std::from_chars`, 200,000 number texts (time)", "json",
              "BM_NumberText_FastFloat", "BM_NumberText_StdFromChars", name="json_numbers")
    if shutil.which("valgrind"):
        exe = r.exe("json", "json_numbers")
        counts = {}
        for bench in ("BM_NumberText_FastFloat", "BM_NumberText_StdFromChars"):
            p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", exe,
                                "--benchmark_filter=^" + bench + "$", "--benchmark_min_time=0.01"],
                               capture_output=True, text=True, cwd=os.path.dirname(exe), timeout=600)
            m = re.search(r"Collected : (\d+)", p.stderr)
            counts[bench] = int(m.group(1)) if m else 0
        a, b = counts["BM_NumberText_FastFloat"], counts["BM_NumberText_StdFromChars"]
        if a and b:
            out(f"| the same in instructions (callgrind, whole run of each row: the same on every run) | "
                f"{a / b:.3f}× ({a / 1e6:.1f} M against {b / 1e6:.1f} M) | — |")
    else:
        out("| the same in instructions | not measured: valgrind is not installed | — |")
    out("| JSON: whole parse against the parser before the new conversion | not re-run here: it needs a build of "
        "the tree before that change (callgrind on both builds' `bench_json`) | ≤ 1.0× |")


def g_size(r):
    script = os.path.join(ROOT, "bench", "library_size.sh")
    p = subprocess.run(["bash", script, r.build], capture_output=True, text=True, timeout=120)
    line = " ".join(p.stdout.split())
    out(f"| stripped `libquarnel.so` (`bench/library_size.sh`) of this build (the cross and device builds: run "
        f"the script on their folders) | {line or p.stderr.strip()} | — |")


def g_zlib(r):
    # bench_zlib prints its own ratio lines ("  compress 4 KiB, fits the first pass   1.02x"); each
    # group runs in processes of its own, so that the compress and uncompress rows run apart.
    exe = r.exe("zlib")
    if not os.access(exe, os.X_OK):
        return out("| zlib | not measured: bench_zlib is not built | ≤ 1.05× |")
    for group in ("Compress", "Uncompress"):
        rows = {}
        for _ in range(r.rounds):
            p = subprocess.run([exe, "--benchmark_filter=^BM_" + group + "_", "--benchmark_min_time=0.2",
                                "--benchmark_color=false"], capture_output=True, text=True, cwd=os.path.dirname(exe))
            for m in re.finditer(r"^  ((?:un)?compress [^\n]*?)\s+([\d.]+)x$", p.stdout, re.M):
                rows.setdefault(m.group(1).strip(), []).append(float(m.group(2)))
        if not rows:
            out(f"| zlib {group.lower()} | not measured: bench_zlib printed no ratios | ≤ 1.05× |")
        for label, values in rows.items():
            target = "≤ 1.05×" if "fits" in label else "—"
            out(f"| zlib buffer form against zlib's own call ({label}) | {spread(values, '{:.2f}')}× | {target} |")


def g_archive(r):
    exe = r.exe("archive")
    if not os.access(exe, os.X_OK):
        return out("| archives | not measured: bench_archive is not built | |")
    rows = {}
    for cores, prefix in ((None, []), ("0-3", ["taskset", "-c", "0-3"])):
        if cores and not shutil.which("taskset"):
            continue
        for _ in range(r.rounds):
            # one timed run of each side per round: the rounds give the spread
            p = subprocess.run(prefix + [exe, "--repeat", "1"], capture_output=True, text=True,
                               cwd=os.path.dirname(exe), timeout=900)
            for m in re.finditer(r"^(zip|7z|pool):.*?(?:ratio|speed-up) ([\d.]+)", p.stdout, re.M):
                rows.setdefault((m.group(1), cores), []).append(float(m.group(2)))
    labels = {("zip", None): ("zip of 50 MB in 2,000 files against `unzip -q`", "≤ 1.1×"),
              ("7z", None): ("the same content as 7z against `7z x`", "≤ 1.1×"),
              ("pool", "0-3"): ("eight zips through `unCompressFileAsync` against one after another, on 4 cores "
                                "(`taskset -c 0-3`), speed-up", "2.1×"),
              ("pool", None): ("the same on all cores, speed-up", "0.7 × (cores − 1), at most 8×")}
    for key, (label, target) in labels.items():
        out(f"| {label} | {spread(rows.get(key, []), '{:.2f}')}× | {target} |")


def g_image(r):
    for size in ("512", "2048"):
        ratio_row(r, f"Cat decoding against the same picture as RGBA PNG, {size}², times faster", "image",
                  f"BM_CatDecode/{size}", f"BM_RgbaPngDecode/{size}", invert=True, target="≥ 2× faster")
    for size in ("512", "2048"):
        ratio_row(r, f"Cat decoding against the floor (raw libjpeg-turbo + raw libpng of its planes), {size}²", "image",
                  f"BM_CatDecode/{size}", f"BM_FloorJpegPlusAlphaPng/{size}", target="≤ 1.15×")


def g_sprites(r):
    value_row(r, "sprites (`bench/sprites`, 800×600 headless, `glFinish` per frame): 10,000 / 50,000 plain 8² nodes, "
                 "every other one of a second texture, 10,000 in a batch node", "sprites",
              ["BM_PlainSprites8/10000", "BM_PlainSprites8/50000", "BM_PlainSprites8TwoTextures/10000",
               "BM_BatchNodeSprites8/10000"])
    ratio_row(r, "10,000 plain 8² nodes standing still against their quads from a prebuilt buffer in one call",
              "sprites", "BM_PlainSprites8Still/10000", "BM_PrebuiltVertexBufferOneCall8/10000")
    ratio_row(r, "10,000 plain 64² sprite nodes moved from Lua against their quads from a prebuilt buffer", "sprites",
              "BM_PlainSprites64/10000", "BM_PrebuiltVertexBufferOneCall64/10000", target="≤ 1.1×")
    p = subprocess.run(["ctest", "-R", "FrameAllocations", "--output-on-failure"], cwd=r.build,
                       capture_output=True, text=True, timeout=300)
    passed = "100% tests passed" in p.stdout
    out(f"| allocations per frame of a steady 10,000-sprite scene, after warm-up | "
        f"{'0 (`FrameAllocations` test passes)' if passed else 'the FrameAllocations test failed'} | 0 |")


def g_http(r):
    res, err = r.gbench("http", ["BM_XHTTPRequestDownload", "BM_CurlDownload"], min_time=None)
    if err:
        return out(f"| HTTP | not measured: {err} | ≥ 0.8× |")
    a, b = res["BM_XHTTPRequestDownload"], res["BM_CurlDownload"]
    out(f"| HTTP: 64 MiB through `XHTTPRequest` against `curl -s -o /dev/null`, throughput (curl's time / ours) | "
        f"{spread([y / x for x, y in zip(a, b)], '{:.2f}')}× ({spread(a)} against {spread(b)} ms) | ≥ 0.8× |")
    counters_row(r, "HTTP: game-thread time per frame spent on a downloading request, µs", "http",
                 "BM_XHTTPRequestDownload", ["frame_us_mean", "frame_us_max"], min_time=None)


def g_labels(r):
    ratio_row(r, "1,000 labels each changing its text every frame against the same glyphs from a prebuilt buffer",
              "labels", "BM_LabelsChangingTextEveryFrame", "BM_GlyphsFromPrebuiltVertexBuffer", target="≤ 3×")
    ratio_row(r, "1,000 static labels against 1,000 sprites of the same size in a batch node", "labels",
              "BM_StaticLabels", "BM_SpritesOfTheLabelsSizes", target="≤ 1.5×")


def g_scrolling(r):
    ratio_row(r, "a flinging table view of 100,000 rows against one of 100 rows", "scrolling",
              "BM_FlingTable/100000", "BM_FlingTable/100", target="≤ 1.2×")
    ratio_row(r, "a scroll view over 2,000 sprites, clipping and culling on against off", "scrolling",
              "BM_ScrollViewCulling/culling:1", "BM_ScrollViewCulling/culling:0", target="≤ 0.3×")


def g_particles(r):
    ratio_row(r, "10,000 live particles of one system against one draw call of a prebuilt buffer of 10,000 quads",
              "particles", "BM_TenThousandParticles", "BM_PrebuiltVertexBufferOneCall", target="≤ 2×")


def g_animation(r):
    ratio_row(r, "loading a description of 1,000 animations × 30 frames against reading and parsing it alone",
              "animation", "BM_LoadDescription", "BM_ParseDescriptionOnly", target="≤ 1.5×")
    ratio_row(r, "a frame of 2,000 animated sprites against 2,000 plain sprites", "animation", "BM_AnimatedSprites",
              "BM_PlainSprites", target="≤ 1.3×")


def g_armature(r):
    ratio_row(r, "a frame of 100 armatures of 20 bones against 2,000 still sprites in a batch node", "armature",
              "BM_HundredArmaturesOfTwentyBonesPlaying", "BM_TwoThousandStillSprites", target="≤ 1.5×")
    ratio_row(r, "loading a skeleton file of 200 bones (2.6 MB of XML) against reading and parsing it with pugixml",
              "armature", "BM_LoadSkeletonXml", "BM_ReadAndParseXmlAlone", target="≤ 2×")
    ratio_row(r, "the same file as JSON against reading and parsing it with the JSON parser alone", "armature",
              "BM_LoadSkeletonJson", "BM_ReadAndParseJsonAlone", target="≤ 2×")


def g_preload(r):
    counters_row(r, "twenty 2048² sheets preloaded while drawing (idle and loading runs paired)", "preload",
                 "BM_TwentySheetsWhileDrawing",
                 ["ratio_longest_to_idle_median", "ratio_longest_to_paired_idle_longest",
                  "longest_frame_before_upload_ms", "paired_idle_longest_ms", "idle_frame_median_ms",
                  "idle_frame_longest_ms", "loading_frame_median_ms", "upload_frame_ms",
                  "ratio_async_to_one_after_another"], min_time=None)
    res, err = r.gbench("audio", ["BM_PlaySoundPreloaded", "BM_MixerPlayEffectDirect"], min_time=None)
    if err:
        return out(f"| `playSound` | not measured: {err} | ≤ 50 µs |")
    a, b = res["BM_PlaySoundPreloaded"], res["BM_MixerPlayEffectDirect"]
    out(f"| `playSound` of a preloaded effect, game-thread time per call | {spread([x * 1e3 for x in a])} µs | ≤ 50 µs |")
    out(f"| the same call against the mixer's own `playEffect` | {spread([x / y for x, y in zip(a, b)], '{:.1f}')}× | — |")


def g_startup(r):
    counters_row(r, "packaged against unpacked, start-up to the first frame (`examples/lists`)", "startup",
                 "BM_PackageAgainstFolder", ["ratio_package_over_folder", "folder_ms", "package_ms"], min_time=None,
                 target="≤ 1.1×")
    counters_row(r, "the empty game against LÖVE, matched set-up (ms: min/median/max of each side's runs; ratios of "
                    "the medians)", "startup", "BM_EmptyGameAgainstLove",
                 ["ratio_no_java_over_love", "ratio_java_over_love", "ours_no_java_ms", "ours_java_ms", "love_ms"],
                 min_time=None, target="≤ 0.8× / ≤ 1.0×")
    counters_row(r, "the showcase packaged against unpacked", "startup", "BM_ShowcasePackageAgainstFolder",
                 ["ratio_package_over_folder", "folder_ms", "package_ms"], min_time=None, target="≤ 1.1×")


def g_peer(r):
    script = os.path.join(ROOT, "bench", "peer", "run.sh")
    env = dict(os.environ, PEER_ROUNDS=str(max(r.rounds, 3)), QUARNEL=os.path.join(r.build, "player", "quarnel"))
    p = subprocess.run(["bash", script], capture_output=True, text=True, env=env, timeout=1800)
    lines = [l for l in p.stdout.splitlines() if l.startswith("|") or l.startswith("Each") or l.startswith("Window")
             or l.startswith("alternating")]
    if not lines:
        out("| against LÖVE | not measured: " + (p.stdout + p.stderr).strip().splitlines()[-1:][0] + " | |")
    for l in lines:
        out(l)


GROUPS = [("bindings", g_bindings), ("json", g_json), ("size", g_size), ("zlib", g_zlib), ("archive", g_archive),
          ("image", g_image), ("sprites", g_sprites), ("http", g_http), ("labels", g_labels),
          ("scrolling", g_scrolling), ("particles", g_particles), ("animation", g_animation),
          ("armature", g_armature), ("preload", g_preload), ("startup", g_startup), ("peer", g_peer)]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", default="", help="comma-separated groups")
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    if args.list:
        print(" ".join(name for name, _ in GROUPS))
        return 0
    only = [g for g in args.only.split(",") if g]
    unknown = [g for g in only if g not in dict(GROUPS)]
    if unknown:
        print("remeasure: unknown group(s): " + ", ".join(unknown) + "; --list names them", file=sys.stderr)
        return 2
    r = Runner(os.path.abspath(args.build), args.rounds)
    out(f"Figures: min/median/max over {args.rounds} rounds (ratios taken round by round); build {r.build}; "
        f"load average {os.getloadavg()[0]:.1f} at the start.")
    for name, fn in GROUPS:
        if only and name not in only:
            continue
        started = time.time()
        out(f"\n### {name}\n\n| benchmark | figure | target |\n|---|---|---|")
        fn(r)
        out(f"\n({name}: {time.time() - started:.0f} s, load average {os.getloadavg()[0]:.1f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
