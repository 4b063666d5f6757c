#!/usr/bin/env python3
"""A frame of the 10,000-sprite scene (bench/peer's player scene, headless, unpaced) with the
debugger in each of its states, against the same run without --debug. Runs alternate between the
states, round after round; the table gives each state's median of the rounds' median frame times,
and the median over the rounds of its ratio to the run without --debug of the same round (pairs
taken close in time, so that the machine's load moves both). Provisional on a shared machine.
    bench/debugger/run.py [--rounds N] [--player PATH]"""
import argparse
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
scene = os.path.join(root, "bench", "peer", "quarnel")
main_lua = os.path.join(scene, "script", "Main.lua")


def never_run_line():
    # A line of the call-cost scene, which the sprite scene never runs: a breakpoint that is never hit.
    with open(main_lua) as f:
        for number, text in enumerate(f, 1):
            if "sprite:setPosition(i * 0.5" in text:
                return number
    raise SystemExit("bench/debugger: no line to put the breakpoint on in " + main_lua)


def attach(port, breakpoint_line, compiler_on=False):
    sock = socket.create_connection(("127.0.0.1", port), timeout=60)
    seq = [0]
    buffer = [b""]

    def send(command, arguments=None):
        seq[0] += 1
        body = json.dumps({"seq": seq[0], "type": "request", "command": command, "arguments": arguments or {}}).encode()
        sock.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        return seq[0]

    def response(request):
        while True:
            while b"\r\n\r\n" not in buffer[0]:
                buffer[0] += sock.recv(65536)
            header, rest = buffer[0].split(b"\r\n\r\n", 1)
            length = int(re.search(rb"Content-Length: (\d+)", header).group(1))
            while len(rest) < length:
                rest += sock.recv(65536)
            buffer[0] = rest[length:]
            message = json.loads(rest[:length])
            if message.get("type") == "response" and message.get("request_seq") == request:
                return message

    send("initialize", {"adapterID": "bench"})
    if breakpoint_line:
        send("setBreakpoints", {"source": {"path": main_lua}, "breakpoints": [{"line": breakpoint_line}]})
    send("configurationDone")
    send("attach")
    while compiler_on:
        # Only to measure what the compiler's state costs: the debugger turned it off on attaching.
        # Asked again until the game has booted (before, there is no Lua state to ask).
        if response(send("evaluate", {"expression": "jit.on()", "context": "repl"}))["success"]:
            break
        time.sleep(0.005)

    def drain():
        try:
            while sock.recv(65536):
                pass
        except OSError:
            pass
    threading.Thread(target=drain, daemon=True).start()
    return sock


def run(player, state, line):
    args = [player, "run", scene, "--headless", "--unpaced", "--no-java", "--no-audio", "--size", "800x600",
            "--frames", "232"]
    if state != "off":
        args += ["--debug", "127.0.0.1:0"]
    if state in ("attached", "compiler", "breakpoint"):
        args += ["--debug-wait"]
    env = dict(os.environ, PEER_SCENE="sprites", PEER_COUNT="10000", PEER_WARM="30", PEER_MEASURED="200")
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    client = None
    if state != "off":
        for text in proc.stdout:
            m = re.search(r"debugger: listening on [^\s:]+:(\d+)", text)
            if m:
                if state in ("attached", "compiler", "breakpoint"):
                    client = attach(int(m.group(1)), line if state == "breakpoint" else 0, state == "compiler")
                break
    out, _ = proc.communicate(timeout=600)
    if client:
        client.close()
    m = re.search(r"peer: sprites 10000 frame median ([\d.]+) ms", out)
    if not m:
        raise SystemExit("bench/debugger: no figure from the %s run:\n%s" % (state, out[-2000:]))
    return float(m.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--player", default=os.path.join(root, "build", "player", "quarnel"))
    options = parser.parse_args()
    line = never_run_line()
    states = [
        ("off", "without --debug"),
        ("listening", "--debug, no client"),
        ("attached", "a client attached, no breakpoint (compiler off)"),
        ("compiler", "the same with the compiler turned on again by the client"),
        ("breakpoint", "a client attached, a breakpoint that is never hit"),
    ]
    times = {state: [] for state, _ in states}
    for _ in range(options.rounds):
        for state, _ in states:
            times[state].append(run(options.player, state, line))
    print("| state | frame (median ms) | ratio to no --debug (median of rounds) |")
    print("|---|---|---|")
    for state, label in states:
        ratios = [t / off for t, off in zip(times[state], times["off"])]
        print("| %s | %.2f | %.2fx |" % (label, statistics.median(times[state]), statistics.median(ratios)))


if __name__ == "__main__":
    sys.exit(main())
