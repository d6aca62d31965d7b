#!/usr/bin/env python3
"""The tests that the native engine does not pass yet: tests/native_pending.txt.

A native-engine build (-DTVX_ENGINE=native) leaves the entries of that file
out of its ctest run (cmake/native_pending.cmake). Each line names a ctest
test, alone (the whole test) or followed by one GoogleTest case name or
pattern of it (that case only); '#' starts a comment.

  scripts/native_pending.py BUILD            runs every entry in BUILD (a
                                             native build) and removes the
                                             entries that pass now
  scripts/native_pending.py BUILD --check    the same, listing them only
  scripts/native_pending.py BUILD --write    runs every test case by case
                                             and writes all that fail

Re-run cmake on BUILD (or build it) after the file changes.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PENDING = ROOT / "tests" / "native_pending.txt"
TIMEOUT = 600
SERIAL = set()  # tests that must run alone (RUN_SERIAL): they disturb the others


def read_tests(build):
    listing = subprocess.run(["ctest", "--test-dir", str(build), "-N", "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = {}
    for test in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        for item in props.get("ENVIRONMENT", []):
            key, _, value = item.partition("=")
            env[key] = value
        env.pop("GTEST_FILTER", None)
        tests[test["name"]] = (test["command"], props.get("WORKING_DIRECTORY", str(build)), env)
        if props.get("RUN_SERIAL"):
            SERIAL.add(test["name"])
    return tests


def gtest_cases(command, cwd, env):
    """The case names of a GoogleTest executable; None for another test."""
    if len(command) != 1:
        return None
    try:
        out = subprocess.run(command + ["--gtest_list_tests"], cwd=cwd, env=env,
                             capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if out.returncode != 0:
        return None
    cases, suite = [], None
    for line in out.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            # gtest_main's greeting comes before the first suite.
            word = line.split()[0]
            suite = word if word.endswith(".") else None
        elif suite is not None:
            cases.append(suite + line.split()[0])
    return cases or None


def passes(tests, entry):
    name, case = entry
    if name not in tests:
        return False
    command, cwd, env = tests[name]
    if case is not None:
        command = command + ["--gtest_filter=" + case]
    try:
        out = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired):
        return False
    if out.returncode != 0:
        return False
    # A pattern that matches no case passes without running anything; a
    # case that skips itself (it runs only in a copy made by another case,
    # only as an unprivileged user, only in a release build) passes.
    return case is None or b"[==========] 0 tests from 0 test suites ran" not in out.stdout


def parse_line(line):
    text = line.split("#", 1)[0].split()
    if not text:
        return None
    return (text[0], text[1] if len(text) > 1 else None)


def run_all(tests, entries, jobs):
    shared = [e for e in entries if e[0] not in SERIAL]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        verdicts = dict(zip(shared, pool.map(lambda e: passes(tests, e), shared)))
    verdicts.update({e: passes(tests, e) for e in entries if e[0] in SERIAL})
    return verdicts


def write_all(tests, jobs):
    entries = []
    for name, (command, cwd, env) in tests.items():
        cases = gtest_cases(command, cwd, env)
        entries += [(name, None)] if cases is None else [(name, c) for c in cases]
    verdicts = run_all(tests, entries, jobs)
    lines = [name if case is None else f"{name} {case}"
             for name, case in entries if not verdicts[(name, case)]]
    header = [l for l in PENDING.read_text().splitlines() if l.startswith("#")] if PENDING.exists() else []
    PENDING.write_text("\n".join(header + lines) + "\n")
    print(f"{len(lines)} entries written to {PENDING}")


def prune(tests, jobs, check_only):
    lines = PENDING.read_text().splitlines()
    entries = [e for e in (parse_line(l) for l in lines) if e is not None]
    unknown = [e for e in entries if e[0] not in tests]
    for e in unknown:
        print(f"no such test in the build: {e[0]}", file=sys.stderr)
    verdicts = run_all(tests, entries, jobs)
    passing = {e for e, ok in verdicts.items() if ok}
    narrowed = {}
    for e in entries:
        if e[1] is None and e not in passing and e[0] in tests:
            cases = gtest_cases(*tests[e[0]])
            if cases:
                case_verdicts = run_all(tests, [(e[0], c) for c in cases], jobs)
                if any(case_verdicts.values()):
                    narrowed[e] = [f"{e[0]} {c}" for (_, c), ok in case_verdicts.items() if not ok]
    for e, cases in narrowed.items():
        print(f"narrowed to {len(cases)} failing cases: {e[0]}")
    for e in sorted(passing, key=str):
        print("passes now:", e[0] if e[1] is None else f"{e[0]} {e[1]}")
    if not check_only and (passing or narrowed):
        kept = []
        for l in lines:
            e = parse_line(l)
            if e in narrowed:
                kept += narrowed[e]
            elif e not in passing:
                kept.append(l)
        PENDING.write_text("\n".join(kept) + "\n")
        print(f"removed {len(passing)} entries from {PENDING}")
    print(f"{len(entries) - len(passing)} entries still pending" + (" (before narrowing)" if narrowed else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=pathlib.Path)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    parser.add_argument("-j", "--jobs", type=int, default=6)
    args = parser.parse_args()
    cache = (args.build / "CMakeCache.txt").read_text()
    if not re.search(r"^TVX_ENGINE:\w+=native$", cache, re.M):
        sys.exit(f"{args.build} is not a native-engine build (-DTVX_ENGINE=native)")
    tests = read_tests(args.build)
    if args.write:
        write_all(tests, args.jobs)
    else:
        prune(tests, args.jobs, args.check)


if __name__ == "__main__":
    main()
