#!/usr/bin/env python3
"""Runs the traced game under the real player with --profile and checks the trace it writes.

usage: check_trace.py PLAYER GAME SCRATCH
       check_trace.py --input TRACE GAME


The trace must parse as trace-event JSON; every frame slice of the game thread must hold its
phases (the scheduler with the actions and the game's timer callback in it, then the scene walk,
then the swap, which holds the wait for the renderer) in order and within it; the game's callbacks
are named by their source file and line; the Lua heap, texture memory, draw calls and quads are
counted once a frame; the texture loader's thread has a track of its own with the picture's decode
on it; the Lua sampling profiler saw the game's code. A second run records only the frames asked
for with --profile-frames while the game runs on.

With --input, TRACE is a run of GAME in a window that was clicked and typed into (window_trace.sh):
a frame must hold a touch dispatch with the game's touch handler inside it, and a frame must hold
a key dispatch.
"""
import json
import os
import re
import subprocess
import sys

FRAMES = 90


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(player, game, scratch, trace, *extra):
    command = [player, "run", game, "--headless", "--frames", str(FRAMES), "--fixed-dt", "0.0166667",
               "--no-java", "--data-dir", os.path.join(scratch, "data"), "--profile", trace, *extra]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    if done.returncode != 0:
        fail("the player ended with status %d:\n%s" % (done.returncode, done.stdout))
    return done.stdout


def line_of(path, text):
    """The 1-based line of the first line of `path` that holds `text`."""
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if text in line:
                return number
    fail("%s holds no line with %r" % (path, text))


def within(inner, outer):
    return outer["ts"] <= inner["ts"] and inner["ts"] + inner["dur"] <= outer["ts"] + outer["dur"] + 1e-3


def check_full(trace, output, main_lua):
    with open(trace) as f:
        data = json.load(f)
    events = data["traceEvents"]
    threads = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    game = [tid for tid, name in threads.items() if name == "game"]
    if len(game) != 1:
        fail("one thread named game expected, got %r" % threads)
    game = game[0]
    slices = [e for e in events if e["ph"] == "X" and e["tid"] == game]
    frames = sorted((e for e in slices if e["name"] == "frame"), key=lambda e: e["ts"])
    if len(frames) != FRAMES:
        fail("%d frame slices for %d frames" % (len(frames), FRAMES))
    for a, b in zip(frames, frames[1:]):
        if a["ts"] + a["dur"] > b["ts"] + 1e-3:
            fail("frames overlap: %r and %r" % (a, b))

    timer = "script/Main.lua:%d" % line_of(main_lua, "local function busyTick")
    loaded = "script/Main.lua:%d" % line_of(main_lua, "local function loaded")
    moved = "script/Main.lua:%d" % line_of(main_lua, "CallFunc:create(function()")
    names = {e["name"] for e in slices}
    for name in (timer, loaded, moved):
        if name not in names:
            fail("no slice named %s among %s" % (name, sorted(names)))

    # Each frame: scheduler (actions, the timer's callback inside), then visit, then swap, all inside.
    for index, frame in enumerate(frames):
        inside = [e for e in slices if e is not frame and within(e, frame)]
        phases = {}
        for name in ("scheduler", "actions", "visit", "swap"):
            found = [e for e in inside if e["name"] == name]
            if len(found) != 1:
                fail("frame %d: %d %r slices in it" % (index, len(found), name))
            phases[name] = found[0]
        order = [phases["scheduler"], phases["visit"], phases["swap"]]
        for a, b in zip(order, order[1:]):
            if a["ts"] + a["dur"] > b["ts"] + 1e-3:
                fail("frame %d: %s does not end before %s begins" % (index, a["name"], b["name"]))
        if not within(phases["actions"], phases["scheduler"]):
            fail("frame %d: the actions step outside the scheduler's tick" % index)
        waits = [e for e in inside if e["name"] == "wait for renderer"]
        if len(waits) != 1 or not within(waits[0], phases["swap"]):
            fail("frame %d: the wait for the renderer is not once inside the swap" % index)
        ticks = [e for e in inside if e["name"] == timer]
        if len(ticks) != 1 or not within(ticks[0], phases["scheduler"]):
            fail("frame %d: the timer callback is not once inside the scheduler's tick" % index)
        if index > 10 and not any(e["name"] == "flush" and within(e, frame) for e in inside):
            fail("frame %d draws sprites but has no batcher flush" % index)

    counters = {}
    for e in events:
        if e["ph"] == "C":
            counters.setdefault(e["name"], []).append(e["args"]["value"])
    for name in ("lua heap (KB)", "texture memory (KB)", "draw calls", "quads"):
        if len(counters.get(name, [])) != FRAMES:
            fail("counter %r: %d values for %d frames" % (name, len(counters.get(name, [])), FRAMES))
    if min(counters["lua heap (KB)"]) <= 0:
        fail("the Lua heap counter reads zero")
    # The loaded 64x64 picture is cached (16 KB of RGBA) and its 100 sprites are drawn.
    if counters["texture memory (KB)"][-1] < 16:
        fail("texture memory at the end: %r KB" % counters["texture memory (KB)"][-1])
    if counters["quads"][-1] < 100 or counters["draw calls"][-1] < 1:
        fail("the last frame drew %r quads in %r draw calls" % (counters["quads"][-1], counters["draw calls"][-1]))

    loader = [tid for tid, name in threads.items() if name == "texture loader"]
    if len(loader) != 1 or loader[0] == game:
        fail("no track of its own for the texture loader: %r" % threads)
    decodes = [e for e in events if e["ph"] == "X" and e["tid"] == loader[0] and e["name"] == "texture decode"]
    if len(decodes) != 1:
        fail("%d picture decodes on the loader's track" % len(decodes))

    other = data["otherData"]
    if other["luaSamples"] <= 0 or not any(p["where"].startswith("script/Main.lua:") for p in other["luaTop"]):
        fail("the sampling profiler saw none of the game's code: %r" % other)
    samples = [e for e in events if e["ph"] == "i" and e["tid"] == game]
    if not any(e["name"].startswith("script/Main.lua:") for e in samples):
        fail("no Lua sample on the game thread's track")
    if not re.search(r"profile: \d+ events written to ", output) or "Lua samples" not in output:
        fail("the run does not say what it wrote:\n" + output)


def check_first_frames(trace, output):
    with open(trace) as f:
        data = json.load(f)
    frames = [e for e in data["traceEvents"] if e["ph"] == "X" and e["name"] == "frame"]
    if len(frames) != 5:
        fail("--profile-frames 5 recorded %d frames" % len(frames))
    if "ran %d frames" % FRAMES not in output:
        fail("the game did not run on after the recorded frames:\n" + output)


def check_input(trace, main_lua):
    with open(trace) as f:
        data = json.load(f)
    events = data["traceEvents"]
    threads = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    game = [tid for tid, name in threads.items() if name == "game"][0]
    slices = [e for e in events if e["ph"] == "X" and e["tid"] == game]
    frames = [e for e in slices if e["name"] == "frame"]
    handler = "script/Main.lua:%d" % line_of(main_lua, "layer:registerScriptTouchHandler(function")

    def in_a_frame(e):
        return any(within(e, frame) for frame in frames)

    touches = [e for e in slices if e["name"] == "touch" and in_a_frame(e)]
    if not any(e["name"] == handler and within(e, touch) for touch in touches for e in slices):
        fail("no touch dispatch in a frame holds the touch handler %s (%d touch slices)" % (handler, len(touches)))
    if not any(e["name"] == "key" and in_a_frame(e) for e in slices):
        fail("no key dispatch in a frame")


def main():
    if sys.argv[1] == "--input":
        check_input(sys.argv[2], os.path.join(sys.argv[3], "script", "Main.lua"))
        print("input in the trace as expected")
        return
    player, game, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    trace = os.path.join(scratch, "trace.json")
    output = run(player, game, scratch, trace)
    check_full(trace, output, os.path.join(game, "script", "Main.lua"))
    first = os.path.join(scratch, "first.json")
    output = run(player, game, scratch, first, "--profile-frames", "5")
    check_first_frames(first, output)
    print("trace as expected")


if __name__ == "__main__":
    main()
