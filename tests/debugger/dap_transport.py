#!/usr/bin/env python3
"""The debugger's transport under hostile clients: garbage, a message over the size limit, a header
that never ends, a body that is no JSON, and a client that goes away in the middle of a message
each cost a log line (and at most that client's connection); a well-behaved client after them still
pauses the game, reads its stack and sources (also from a game package), and the game goes on.
    dap_transport.py PLAYER GAME_FOLDER"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dap_client import Client, Game  # noqa: E402

player, game = sys.argv[1], os.path.realpath(sys.argv[2])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def hostile_clients(g):
    cases = [
        ("garbage", b"GET / HTTP/1.1\r\nHost: x\r\n\r\n", r"debugger: a message header without a valid Content-Length"),
        ("huge", b"Content-Length: 999999999\r\n\r\n", r"debugger: a message of 999999999 bytes is over the limit"),
        ("endless header", b"X" * 10000, r"debugger: the client sent \d+ bytes without a message header"),
    ]
    for name, data, log in cases:
        c = Client(g.port)
        c.send_raw(data)
        check(c.closed_by_peer(), name + ": the connection is closed")
        check(g.wait_for_log(log), name + ": logged (" + log + ")")
    # A body that is no JSON is skipped; the connection serves the next message.
    c = Client(g.port)
    c.send_raw(b"Content-Length: 5\r\n\r\n{nope")
    check(g.wait_for_log(r"debugger: a message that is not a JSON object was ignored"), "bad JSON: logged")
    check(c.request("threads")["success"], "bad JSON: the next request is served")
    c.sock.close()
    # A client that goes in the middle of a request.
    c = Client(g.port)
    c.send_raw(b'Content-Length: 100\r\n\r\n{"seq":1,"type":"req')
    c.sock.close()
    check(g.wait_for_log(r"debugger: the client went away in the middle of a message"), "mid-request: logged")


def marker(name):
    with open(os.path.join(game, "script", "Main.lua")) as f:
        for number, text in enumerate(f, 1):
            if "-- @" + name in text:
                return number
    raise SystemExit("no marker " + name)


def breakpoint_kinds(c):
    """Conditions, hit counts, log points and function breakpoints, on the running game."""
    main = os.path.join(game, "script", "Main.lua")
    tick, count_up = marker("tick"), marker("countUp")

    def stop_then(expression):
        stopped = c.event("stopped")
        frame = c.request("stackTrace", {"threadId": 1})["body"]["stackFrames"][0]
        value = c.request("evaluate", {"expression": expression, "frameId": frame["id"]})["body"]["result"]
        return stopped["body"]["reason"], frame, value

    c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": [{"line": tick, "condition": "ticks % 7 == 3"}]})
    reason, frame, value = stop_then("ticks")
    check(reason == "breakpoint" and frame["line"] == tick and int(value) % 7 == 3,
          "a condition holds where it stops (%s, line %s, ticks %s)" % (reason, frame["line"], value))
    start = int(value)
    c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": [{"line": tick, "hitCondition": "4"}]})
    c.request("continue", {"threadId": 1})
    reason, frame, value = stop_then("ticks")
    check(int(value) == start + 4, "a hit count stops on its hit (ticks %s after %d)" % (value, start))
    c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": [{"line": tick, "logMessage": "at {ticks + 1000}"}]})
    c.request("continue", {"threadId": 1})
    while True:
        out = c.event("output")
        if re.match(r"at 1\d{3}\n", out["body"]["output"]):
            break
    c.request("setBreakpoints", {"source": {"path": main}, "breakpoints": []})
    c.request("setFunctionBreakpoints", {"breakpoints": [{"name": "countUp", "condition": "n % 5 == 0"}]})
    reason, frame, value = stop_then("n")
    check(reason == "function breakpoint" and frame["line"] == count_up and frame["name"] == "countUp"
          and int(value) % 5 == 0, "a function breakpoint stops at its first line when its condition holds: %s %s n=%s"
          % (reason, json.dumps(frame), value))
    c.request("setFunctionBreakpoints", {"breakpoints": []})
    c.request("continue", {"threadId": 1})

    # A script that never returns still pauses: the request interrupts it. (The first pause may come
    # before the frame's script reaches its loop; once it has gone on from there, it spins, and only
    # an interrupt can stop it.)
    c.request("evaluate", {"expression": "spin = true"})
    for attempt in range(5):
        c.request("pause", {"threadId": 1})
        stopped = c.event("stopped")
        frame = c.request("stackTrace", {"threadId": 1})["body"]["stackFrames"][0]
        if frame["line"] in (marker("spin"), marker("spin") - 1):
            break
        c.request("continue", {"threadId": 1})
    check(stopped["body"]["reason"] == "pause" and frame["line"] in (marker("spin"), marker("spin") - 1),
          "a busy loop pauses inside: %s" % json.dumps(frame))
    c.request("evaluate", {"expression": "spin = false", "frameId": frame["id"]})
    c.request("continue", {"threadId": 1})

    # An error that a pcall catches stops the game under "all" only.
    def probe_runs():
        before = int(c.request("evaluate", {"expression": "probed"})["body"]["result"])
        c.request("evaluate", {"expression": "probe = true"})
        while int(c.request("evaluate", {"expression": "probed"})["body"]["result"]) == before:
            time.sleep(0.02)
    c.request("setExceptionBreakpoints", {"filters": ["uncaught"]})
    probe_runs()
    check(not any(m.get("event") == "stopped" for m in c.events), "a caught error does not stop under uncaught")
    c.request("setExceptionBreakpoints", {"filters": ["all"]})
    c.request("evaluate", {"expression": "probe = true"})
    stopped = c.event("stopped")
    frame = c.request("stackTrace", {"threadId": 1})["body"]["stackFrames"][0]
    check(stopped["body"]["reason"] == "exception" and "caught on purpose" in stopped["body"].get("text", "")
          and frame["line"] == marker("caught"), "a caught error stops under all: %s at %s" % (stopped["body"], frame))
    c.request("setExceptionBreakpoints", {"filters": []})
    c.request("continue", {"threadId": 1})
    probe_runs()
    check(c.request("evaluate", {"expression": "pcall == xpcall"})["success"], "the globals still answer")


def session(g, source_check, kinds=False):
    c = Client(g.port)
    check(c.request("initialize", {"adapterID": "test"})["success"], "initialize")
    c.event("initialized")
    c.request("configurationDone")
    first = c.request("evaluate", {"expression": "ticks", "context": "repl"})
    time.sleep(0.3)
    second = c.request("evaluate", {"expression": "ticks", "context": "repl"})
    check(float(second["body"]["result"]) > float(first["body"]["result"]), "the game runs while attached")
    # Compiled traces would run past line hooks: the compiler is off while a client is attached.
    jit = c.request("evaluate", {"expression": "jit.status()", "context": "repl"})
    check(jit["body"]["result"] == "false", "the JIT is off while attached: " + json.dumps(jit["body"]))
    # Pause stops the game at its next Lua line, in the scheduled function.
    c.request("pause", {"threadId": 1})
    stopped = c.event("stopped")
    check(stopped["body"]["reason"] == "pause", "paused: " + json.dumps(stopped["body"]))
    frames = c.request("stackTrace", {"threadId": 1})["body"]["stackFrames"]
    check(len(frames) >= 1, "a stack while paused")
    if frames:
        source_check(c, frames[0])
    held = c.request("evaluate", {"expression": "ticks", "context": "repl", "frameId": frames[0]["id"]})
    time.sleep(0.3)
    still = c.request("evaluate", {"expression": "ticks", "context": "repl", "frameId": frames[0]["id"]})
    check(held["body"]["result"] == still["body"]["result"], "no frame runs while paused")
    failed = c.request("evaluate", {"expression": "error('boom')", "frameId": frames[0]["id"]})
    check(not failed["success"] and "boom" in failed.get("message", ""), "an evaluation error is answered")
    c.request("continue", {"threadId": 1})
    if kinds:
        breakpoint_kinds(c)
    c.request("disconnect")
    c.sock.close()
    check(g.wait_for_log(r"debugger: the client (detached|disconnected); the game goes on"), "detach logged")
    # Without a debugger, the game still ends when told to (a fresh client sets the flag).
    c = Client(g.port)
    c.request("initialize")
    c.request("evaluate", {"expression": "done = true", "context": "repl"})
    try:
        code = g.proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        g.proc.kill()
        code = "killed"
    check(code == 0, "the game ends normally (exit %s)" % code)
    # The client attached at the end is told that the game ended.
    try:
        c.sock.settimeout(10)
        c.event("terminated")
    except (EOFError, OSError) as error:
        check(False, "the last client hears of the end: %s" % error)


def folder_source(c, frame):
    check(frame["source"].get("path") == os.path.join(game, "script", "Main.lua"),
          "a game folder's frame names its file: " + json.dumps(frame["source"]))


def package_source(c, frame):
    ref = frame["source"].get("sourceReference", 0)
    check(ref > 0 and "path" not in frame["source"], "a packaged frame is served by reference: " + json.dumps(frame["source"]))
    if ref:
        text = c.request("source", {"sourceReference": ref})
        check("-- @tick" in text["body"]["content"], "the source request gives the packaged text")


g = Game(player, game)
hostile_clients(g)
session(g, folder_source, kinds=True)
print(g.text() if failures else "", end="")

def origin_source(folder):
    def check_origin(c, frame):
        check(frame["source"].get("path") == os.path.join(folder, "script", "Main.lua"),
              "a package beside the folder it was packed from names the folder's file: " + json.dumps(frame["source"]))
    return check_origin


with tempfile.TemporaryDirectory() as scratch:
    # Packed elsewhere: its text is served by reference.
    package = os.path.join(scratch, "ticking.zip")
    subprocess.run([player, "pack", game, package], check=True, stdout=subprocess.DEVNULL)
    g = Game(player, package)
    session(g, package_source)
    if failures:
        print(g.text(), end="")
    # Beside the folder it was packed from (with the same text): the folder's file.
    folder = os.path.join(scratch, "beside", "ticking")
    shutil.copytree(game, folder)
    subprocess.run([player, "pack", folder, folder + ".zip"], check=True, stdout=subprocess.DEVNULL)
    g = Game(player, folder + ".zip")
    session(g, origin_source(os.path.realpath(folder)))
    if failures:
        print(g.text(), end="")

if failures:
    sys.exit(1)
print("debugger transport: ok")
