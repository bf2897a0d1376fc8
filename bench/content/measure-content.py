#!/usr/bin/env python3
"""Times duoscope-compare --content, diff -rq and rsync -rnc --delete on one tree pair.

usage: measure-content.py DUOSCOPE_COMPARE PAIR_DIR     (PAIR_DIR holds left and right)

Each program runs once to warm the page cache, then RUNS times (default 3); printed are the median
wall-clock seconds and the user and system CPU seconds of that run (all processes of the program),
and each program's ratio to diff -rq. The machine's load average is printed before and after,
since other work on a shared machine slows every figure.

duoscope-compare also runs held to one processor (taskset -c 0), beside diff -rq, which uses one:
that row compares the work each program does, whatever the number of processors.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

RUNS = int(os.environ.get("RUNS", "3"))


def run(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    err = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime, usage.ru_stime, code, err


def main():
    compare, pair = sys.argv[1], sys.argv[2]
    left, right = os.path.join(pair, "left"), os.path.join(pair, "right")
    programs = [
        ("duoscope-compare --content", [compare, "--content", left, right]),
        ("diff -rq", ["diff", "-rq", left, right]),
        ("rsync -rnc --delete", ["rsync", "-rnc", "--delete", left + "/", right + "/"]),
    ]
    if shutil.which("taskset"):
        programs.insert(1, ("  same, on one processor",
                            ["taskset", "-c", "0", compare, "--content", left, right]))
    print(f"load average before: {os.getloadavg()[0]:.2f}")
    figures = {}
    for label, command in programs:
        run(command)  # warm-up
        runs = sorted(run(command) for _ in range(RUNS))
        wall, user, system, code, err = runs[len(runs) // 2]
        if code not in (0, 1):
            print(f"{label}: exit {code}: {err.strip()}", file=sys.stderr)
        figures[label] = (wall, user, system, [r[0] for r in runs])
    print(f"load average after: {os.getloadavg()[0]:.2f}")
    base = figures["diff -rq"][0]
    base_cpu = sum(figures["diff -rq"][1:3])
    print(f"{'program':28} {'wall s':>8} {'user s':>8} {'sys s':>8} {'x diff':>7} {'cpu x diff':>10}"
          "   all walls")
    for label, (wall, user, system, walls) in figures.items():
        print(f"{label:28} {wall:8.2f} {user:8.2f} {system:8.2f} {wall / base:7.2f} "
              f"{(user + system) / base_cpu:10.2f}   " + " ".join(f"{w:.2f}" for w in walls))


main()
