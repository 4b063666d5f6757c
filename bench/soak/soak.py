#!/usr/bin/env python3
"""Soak runs of the player, by hand (never part of the tests):

    python3 bench/soak/soak.py [--player build/player/quarnel] [--frames 50000] [--restarts 200]

1. The showcase headless for --frames frames at a fixed dt of 1/60 s (its server on 127.0.0.1, so
   its requests, downloads and extractions run too), sampled about twice a second.
2. A copy of the showcase under --watch, restarted --restarts times (its entry script touched, the
   next touch once the restarted game has loaded and its first requests have ended), sampled then.

Each sample is the process's resident memory (VmRSS), its thread count and its open descriptors,
from /proc. Printed: a table of samples along each run, and per measure whether it stays within 5%
of its median after the warm-up (the first fifth of the run), with the lowest and highest value.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOWCASE = os.path.join(ROOT, "examples", "showcase")
SERVER = os.path.join(ROOT, "tests", "player", "showcase", "server.py")
TOLERANCE = 0.05
EXTRA = []  # further options for every run
WARM_UP = 0.2


def read_proc(pid):
    with open("/proc/%d/status" % pid) as f:
        status = f.read()
    fds = len(os.listdir("/proc/%d/fd" % pid))
    rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024.0
    threads = int(re.search(r"Threads:\s+(\d+)", status).group(1))
    return rss, threads, fds


def sample(pid, reads=5, gap=0.02):
    """(RSS in MB, threads, descriptors) of a live process, or None once it is gone. Threads and
    descriptors are the fewest of a few reads 20 ms apart: a request's worker or socket that is
    just ending is not counted, one that stays (a leak) is."""
    samples = []
    try:
        for _ in range(reads):
            samples.append(read_proc(pid))
            time.sleep(gap)
    except (FileNotFoundError, ProcessLookupError, AttributeError):
        return None
    reads = samples
    return reads[-1][0], min(r[1] for r in reads), min(r[2] for r in reads)


def start_server(work):
    port_file = os.path.join(work, "port")
    server = subprocess.Popen([sys.executable, SERVER, port_file], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().strip():
            return server, "http://127.0.0.1:" + open(port_file).read().strip()
        time.sleep(0.1)
    server.kill()
    raise SystemExit("the showcase server did not start")


def count_lines(path, pattern):
    with open(path, errors="replace") as f:
        return sum(1 for line in f if pattern in line)


def last_frame(path):
    """The frame of the player's last stats line ("stats: frame N, ...")."""
    frame = 0
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("stats: frame "):
                frame = int(line.split()[2].rstrip(","))
    return frame


def verdict(name, rows, column, unit):
    values = [r[column] for r in rows[int(len(rows) * WARM_UP):]]
    ordered = sorted(values)
    median = ordered[len(ordered) // 2]
    low, high = ordered[0], ordered[-1]
    flat = high <= median * (1 + TOLERANCE) and low >= median * (1 - TOLERANCE)
    print("  %-12s after warm-up: %s%s .. %s%s (median %s%s): %s" % (
        name, fmt(low), unit, fmt(high), unit, fmt(median), unit,
        "flat within 5%" if flat else "NOT flat within 5%"))
    return flat


def fmt(value):
    return "%.1f" % value if isinstance(value, float) else str(value)


def table(title, label, rows, lines=20):
    print(title)
    print("  %10s %9s %8s %6s" % (label, "RSS MB", "threads", "fds"))
    step = max(1, len(rows) // lines)
    shown = rows[::step]
    if shown[-1] is not rows[-1]:
        shown.append(rows[-1])
    for r in shown:
        print("  %10d %9.1f %8d %6d" % r)


def soak_frames(player, frames, work, server_url):
    log = os.path.join(work, "frames.log")
    env = dict(os.environ, SHOWCASE_SERVER=server_url)
    with open(log, "w") as out:
        proc = subprocess.Popen(["stdbuf", "-oL", player, "run", SHOWCASE, "--headless", "--no-audio", "--stats",
                                 "--frames", str(frames), "--fixed-dt", "0.0166667",
                                 "--data-dir", os.path.join(work, "frames-data")] + EXTRA,
                                stdout=out, stderr=subprocess.STDOUT, env=env)
    rows = []
    started = time.time()
    while proc.poll() is None:
        s = sample(proc.pid)
        frame = last_frame(log)
        if s and frame > 0:
            rows.append((frame,) + s)
        time.sleep(0.5)
    elapsed = time.time() - started
    if proc.returncode != 0 or count_lines(log, "LUA ERROR"):
        raise SystemExit("the frames run failed (status %d); see %s" % (proc.returncode, log))
    table("showcase, %d frames headless at a fixed dt of 1/60 s (%.0f s):" % (frames, elapsed), "frame", rows)
    return rows


def soak_restarts(player, restarts, work, server_url):
    game = os.path.join(work, "watched-showcase")
    shutil.copytree(SHOWCASE, game)
    main = os.path.join(game, "script", "Main.lua")
    log = os.path.join(work, "watch.log")
    env = dict(os.environ, SHOWCASE_SERVER=server_url)
    with open(log, "w") as out:
        proc = subprocess.Popen(["stdbuf", "-oL", player, "run", game, "--headless", "--no-audio", "--watch",
                                 "--fixed-dt", "0.0166667",
                                 "--data-dir", os.path.join(work, "watch-data")] + EXTRA,
                                stdout=out, stderr=subprocess.STDOUT, env=env)

    def settled(games):
        """True once `games` starts of the game have loaded and ended their first requests (the
        scores, the levels' download and extraction): every sample is taken at that quiet point,
        and no restart cuts a start's requests short."""
        return (count_lines(log, "restarting the game") >= games - 1 and
                count_lines(log, "showcase: loaded at") >= games and
                count_lines(log, "entries fetched") + count_lines(log, "showcase: scores: offline") >= games and
                count_lines(log, "showcase: levels: extract") + count_lines(log, "showcase: levels: download failed")
                >= games)

    rows = []
    started = time.time()
    try:
        for restart in range(0, restarts + 1):
            deadline = time.time() + 30
            while not settled(restart + 1):
                if proc.poll() is not None or time.time() > deadline:
                    raise SystemExit("start %d of the game never settled; see %s" % (restart + 1, log))
                time.sleep(0.05)
            if restart > 0:
                s = sample(proc.pid)
                if s:
                    rows.append((restart,) + s)
            if restart < restarts:
                os.utime(main)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait()
    elapsed = time.time() - started
    table("showcase under --watch, restarted %d times (%.0f s):" % (restarts, elapsed), "restart", rows)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", default=os.path.join(ROOT, "build", "player", "quarnel"))
    parser.add_argument("--frames", type=int, default=50000)
    parser.add_argument("--restarts", type=int, default=200)
    parser.add_argument("--no-java", action="store_true",
                        help="run the player without the JVM (the showcase is then offline): native memory alone")
    args = parser.parse_args()
    EXTRA[:] = ["--no-java"] if args.no_java else []
    work = tempfile.mkdtemp(prefix="quarnel-soak-")
    server, url = start_server(work)
    flat = True
    try:
        for run in (lambda: soak_frames(args.player, args.frames, work, url),
                    lambda: soak_restarts(args.player, args.restarts, work, url)):
            rows = run()
            flat = verdict("RSS", rows, 1, " MB") and flat
            flat = verdict("threads", rows, 2, "") and flat
            flat = verdict("descriptors", rows, 3, "") and flat
            print()
    finally:
        server.kill()
    shutil.rmtree(work, ignore_errors=True)
    print("every measure flat within 5% after warm-up" if flat else "some measure is NOT flat within 5%")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
