#!/usr/bin/env python3
"""Runs `quarnel test` on the fixtures of this folder and checks what it reports:
    runner_check.py PLAYER SCENARIO WORK_DIR
SCENARIO is callback-errors, timeouts, discovery, reports or screenshots. Prints "checked" when
every expectation holds, else what did not, and exits 1."""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

player, scenario, work = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.dirname(os.path.abspath(__file__))
problems = []


def run(*args, env=None):
    full = dict(os.environ, **(env or {}))
    done = subprocess.run([player, "test", *args], capture_output=True, text=True, errors="replace", env=full,
                          timeout=240)
    return done.returncode, done.stdout


def expect(condition, what, output=""):
    if not condition:
        problems.append(what + ("\n--- output ---\n" + output if output else ""))


def junit(path):
    """The cases of a JUnit report (which must parse), as {name: failure text or None}."""
    root = ElementTree.parse(path).getroot()
    cases = {}
    for case in root.iter("testcase"):
        failure = case.find("failure")
        cases[case.get("name")] = None if failure is None else (failure.text or "")
    return root, cases


def fresh(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


if scenario == "callback-errors":
    report = os.path.join(fresh("callback-errors"), "report.xml")
    status, out = run("--junit", report, os.path.join(here, "callback_errors.lua"),
                      env={"QUARNEL_ONE_ANSWER_SERVER": os.path.join(here, "one_answer_server.py")})
    expect(status == 1, "the run fails", out)
    _, cases = junit(report)
    expect(len(cases) == 7, "seven cases reported: %s" % sorted(cases), out)
    repeated = cases.get("fails: a handler failing every frame, reported once with its count") or ""
    expect(repeated.count("a Lua error in a callback") == 1 and "(5 times)" in repeated,
           "an error repeated every frame is reported once with its count", repeated)
    for name, failure in cases.items():
        if name.startswith("fails:"):
            expect(failure is not None and "a Lua error in a callback" in failure and "stack traceback" in failure,
                   "%s failed with the callback's traceback" % name, out)
        else:
            expect(failure is None, "%s passed" % name, out)

elif scenario == "timeouts":
    status, out = run("--no-java", "--timeout", "2", os.path.join(here, "timeouts.lua"))
    expect(status == 1, "a timed-out case fails the run", out)
    expect("ok   " in out and "a slow case within its own limit" in out.split("FAIL")[0],
           "a case with its own longer timeout passes", out)
    expect("FAIL %s: waits for a frame that never comes\n     timed out after 2 s of wall time; the last Lua line run: "
           "%s:10;" % (os.path.join(here, "timeouts.lua"), os.path.join(here, "timeouts.lua")) in out,
           "the frame loop is ended after --timeout with the line of its frame() call", out)
    expect("(1 later case of the file did not run)" in out and "never runs" not in out,
           "the case after it is reported as not run", out)
    expect(out.rstrip().splitlines()[-1].startswith("1 passed, 1 failed"), "the summary counts both", out)
    for name, line in (("hang_lua.lua", 5), ("hang_native.lua", 5)):
        path = os.path.join(here, name)
        status, out = run("--no-java", path)
        expect(status == 1 and "timed out after 1 s of wall time; the last Lua line run: %s:%d;" % (path, line) in out,
               "%s is ended by its own timeout at line %d" % (name, line), out)

elif scenario == "discovery":
    suite = os.path.join(here, "suite")
    status, out = run("--no-java", suite + "/")
    found = sorted(line.split(": ")[0][5:] for line in out.splitlines() if line.startswith("ok   "))
    expect(status == 0, "the folder's tests pass", out)
    expect(found == sorted([suite + "/alpha.lua"] * 2 + [suite + "/deeper/beta.lua", suite + "/game/game.lua"]),
           "the test files under the folder run, and only those", out)
    expect("not found" not in out and "no file" not in out, "no search noise", out)
    status, out = run("--no-java", "--filter", "one", suite)
    expect(status == 0 and "alpha one" in out and "beta one" in out and "alpha two" not in out,
           "--filter picks cases by name", out)
    expect("2 passed, 0 failed, 2 left out by --filter" in out, "the summary counts what the filter left out", out)
    status, out = run("--no-java", "--filter", "no such case", suite)
    expect(status == 1 and "no case matches --filter no such case" in out, "a filter matching nothing fails", out)
    status, out = run("--no-java", os.path.join(here, "no-such-folder") + "/")
    expect(status == 1 and "FAIL" in out, "a missing file fails", out)
    # A test folder without a game boots without the launch's search lines.
    done = subprocess.run([player, "test", "--no-java", os.path.join(suite, "alpha.lua")], capture_output=True,
                          text=True, timeout=240)
    expect("no file" not in done.stderr and "script/Main" not in done.stderr,
           "no 'not found' lines for a folder without a game", done.stderr)

elif scenario == "reports":
    folder = fresh("reports")
    report = os.path.join(folder, "report.xml")
    cases_file = os.path.join(here, "report_cases.lua")
    status, out = run("--no-java", "--junit", report, cases_file, os.path.join(here, "suite", "alpha.lua"))
    expect(status == 1, "a failing case fails the run", out)
    root, cases = junit(report)
    expect(root.tag == "testsuites" and root.get("tests") == "5" and root.get("failures") == "1",
           "the totals of the report: %s" % root.attrib, out)
    expect(len(root.findall("testsuite")) == 2, "a suite per file", out)
    expect(set(cases) == {"passes # with a hash", 'fails <with> & "quotes"', "passes, unicode: café ✓", "alpha one",
                          "alpha two"}, "the case names come back unchanged: %s" % sorted(cases), out)
    failure = cases['fails <with> & "quotes"']
    expect(failure is not None and "bad <xml> & ? control, invalid ? UTF-8" in failure and "stack traceback" in failure,
           "the failure text, with what XML cannot hold replaced", str(failure))
    status, out = run("--no-java", "--tap", cases_file)
    lines = out.splitlines()
    expect(lines[0] == "TAP version 13", "TAP's version line", out)
    expect("ok 1 - %s: passes \\# with a hash" % cases_file in lines, "a passing case, '#' escaped", out)
    expect(any(l.startswith("not ok 2 - %s: fails" % cases_file) for l in lines), "a failing case", out)
    expect("  ---" in lines and "  ..." in lines, "the failure's YAML block", out)
    expect("1..3" in lines, "the plan", out)
    expect(not any(l.startswith("ok   ") or l.startswith("FAIL ") for l in lines), "no other report lines", out)

elif scenario == "screenshots":
    folder = fresh("screenshots")
    shutil.copy(os.path.join(here, "screens", "screens.lua"), folder)
    test_file = os.path.join(folder, "screens.lua")
    whole, actual, diff = (os.path.join(folder, n) for n in ("whole.png", "whole.actual.png", "whole.diff.png"))
    status, out = run("--no-java", test_file)
    expect(status == 1 and "no reference %s" % whole in out and os.path.exists(actual),
           "without a reference the check fails and keeps the frame", out)
    status, out = run("--no-java", "--update-screenshots", test_file)
    expect(status == 0 and os.path.exists(whole) and os.path.exists(os.path.join(folder, "corner.png")),
           "--update-screenshots writes the references", out)
    expect(not os.path.exists(actual), "and removes a stale actual frame", out)
    status, out = run("--no-java", test_file)
    expect(status == 0, "the same frame passes", out)
    status, out = run("--no-java", test_file, env={"QUARNEL_SCREEN_SHIFT": "3"})
    expect(status == 1 and "FAIL %s: the whole frame" % test_file in out, "a moved square fails the whole frame", out)
    expect("600 of 614400 pixels differ from %s by more than 0" % whole in out,
           "the failure counts the differing pixels (two 3x100 strips)", out)
    expect("ok   %s: a region away from the square" % test_file in out, "a region elsewhere still passes", out)
    expect(os.path.exists(actual) and os.path.exists(diff), "the actual frame and the diff are written", out)
    status, out = run("--no-java", test_file, env={"QUARNEL_SCREEN_SHIFT": "3", "QUARNEL_SCREEN_TOLERANCE": "255"})
    expect(status == 0, "a tolerance of 255 takes any colour", out)
    expect(not os.path.exists(actual) and not os.path.exists(diff), "a passing check removes the old actual and diff",
           out)
else:
    problems.append("unknown scenario " + scenario)

if problems:
    print("\n\n".join(problems))
    sys.exit(1)
print("checked")
