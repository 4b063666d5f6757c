#!/usr/bin/env python3
"""The debugger stops a game in a window (on a virtual X server): the window stays responsive (its
pointer moves are seen while the game is stopped), a click made meanwhile reaches no touch handler
until the game goes on, and then reaches it once. Skipped (77) without Xvfb or xdotool.
    dap_window.py PLAYER GAME_FOLDER"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dap_client import Client, Game  # noqa: E402

player, game = sys.argv[1], os.path.realpath(sys.argv[2])
for tool in ("Xvfb", "xdotool"):
    if not shutil.which(tool):
        print("SKIP: %s is not installed" % tool)
        sys.exit(77)


def evaluate(c, expression, frame=None):
    arguments = {"expression": expression, "context": "repl"}
    if frame is not None:
        arguments["frameId"] = frame
    return c.request("evaluate", arguments)["body"]["result"]


def until(what, done, seconds=60):
    deadline = time.time() + seconds
    while not done():
        if time.time() > deadline:
            raise SystemExit("FAIL: never " + what)
        time.sleep(0.05)


with tempfile.TemporaryDirectory() as scratch:
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = os.read(read, 64).decode().strip()
    env = dict(os.environ, DISPLAY=":" + display)
    g = None
    try:
        g = Game(player, game, ("--window", "--size", "320x240", "--data-dir", os.path.join(scratch, "data")), env)
        c = Client(g.port)
        c.request("initialize", {"adapterID": "test"})
        c.request("configurationDone")
        window = ""
        until("a window", lambda: bool(subprocess.run(["xdotool", "search", "--name", "^quarnel$"], env=env,
                                                      capture_output=True, text=True).stdout.strip()))
        window = subprocess.run(["xdotool", "search", "--name", "^quarnel$"], env=env, capture_output=True,
                                text=True).stdout.split()[0]
        c.request("pause", {"threadId": 1})
        c.event("stopped")
        frame = c.request("stackTrace", {"threadId": 1})["body"]["stackFrames"][0]["id"]
        subprocess.run(["xdotool", "mousemove", "--window", window, "50", "50", "click", "1",
                        "mousemove", "--window", window, "60", "60"], env=env, check=True)
        # The pointer's last move is seen: the window's events, the click's among them, were handled.
        until("the pointer seen while stopped", lambda: evaluate(c, "getMousePositionX()", frame) == "60")
        held = evaluate(c, "touches", frame)
        c.request("continue", {"threadId": 1})
        until("the touch delivered after the stop", lambda: evaluate(c, "touches") != "0")
        after = evaluate(c, "touches")
        c.request("evaluate", {"expression": "done = true"})
        code = g.proc.wait(timeout=60)
    finally:
        if g and g.proc.poll() is None:
            g.proc.kill()
        xvfb.kill()
    if held != "0" or after != "1" or code != 0:
        print("FAIL: touches while stopped %s (want 0), after %s (want 1), exit %s\n%s" % (held, after, code, g.text()))
        sys.exit(1)
    print("debugger window: ok")
