#!/usr/bin/env python3
"""The profiler's cost: the 10,000-sprite frame of the peer benchmark's scene (bench/peer/quarnel, every
sprite moved from Lua each frame) in the real player, headless and unpaced, with --profile against
without it. Rounds alternate the order (off-on, on-off, ...) so that the load other processes put on
the machine falls on both sides alike; each run prints the median of its frame times (wall-clock
gaps between frame starts, taken by the scene); the table gives min / median / max of those medians
per side and the median of the rounds' on/off ratios.

With --baseline PLAYER (a player built from the tree before the profiler's instrumentation), the
same rounds also run that player, and the table compares the frame without --profile against it:
the cost of the instrumentation while it is off.

usage: bench/profiler/run.py [--player build/player/quarnel] [--baseline PLAYER] [--rounds 8]
                             [--count 10000] [--frames 300]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def one_run(player, count, frames, trace):
    env = dict(os.environ, PEER_SCENE="sprites", PEER_COUNT=str(count), PEER_WARM="30", PEER_MEASURED=str(frames))
    command = [player, "run", os.path.join(ROOT, "bench", "peer", "quarnel"), "--headless", "--unpaced",
               "--no-java", "--no-audio", "--frames", str(frames + 40)]
    if trace:
        command += ["--profile", trace]
    out = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=600).stdout
    found = re.search(r"peer: sprites \d+ frame median ([0-9.]+) ms", out)
    if not found:
        sys.exit("no frame time in the player's output:\n" + out)
    return float(found.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", default=os.path.join(ROOT, "build", "player", "quarnel"))
    parser.add_argument("--baseline")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--frames", type=int, default=300)
    args = parser.parse_args()
    off, on, base, ratios, base_ratios = [], [], [], [], []
    with tempfile.TemporaryDirectory() as scratch:
        trace = os.path.join(scratch, "trace.json")
        for round_ in range(args.rounds):
            sides = ["off", "on"] + (["base"] if args.baseline else [])
            if round_ % 2 == 1:
                sides.reverse()
            times = {}
            for side in sides:
                player = args.baseline if side == "base" else args.player
                times[side] = one_run(player, args.count, args.frames, trace if side == "on" else None)
            off.append(times["off"])
            on.append(times["on"])
            ratios.append(times["on"] / times["off"])
            line = "round %d: off %.3f ms, on %.3f ms, on/off %.3f" % (round_ + 1, times["off"], times["on"], ratios[-1])
            if args.baseline:
                base.append(times["base"])
                base_ratios.append(times["off"] / times["base"])
                line += ", baseline %.3f ms, off/baseline %.3f" % (times["base"], base_ratios[-1])
            print(line, flush=True)
    print()
    print("| %d sprites, median frame | min | median | max |" % args.count)
    print("|---|---|---|---|")
    rows = [("without --profile", off), ("with --profile", on)] + ([("baseline player", base)] if base else [])
    for name, values in rows:
        print("| %s | %.3f ms | %.3f ms | %.3f ms |" % (name, min(values), statistics.median(values), max(values)))
    print("| on/off, paired rounds | %.3f | %.3f | %.3f |" % (min(ratios), statistics.median(ratios), max(ratios)))
    if base_ratios:
        print("| off/baseline, paired rounds | %.3f | %.3f | %.3f |" %
              (min(base_ratios), statistics.median(base_ratios), max(base_ratios)))


if __name__ == "__main__":
    main()
