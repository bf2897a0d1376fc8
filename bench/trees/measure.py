#!/usr/bin/env python3
"""Times find, rsync and duoscope-compare on tree pairs and measures their peak memory.

usage: measure.py DUOSCOPE_COMPARE PAIR_DIR [PAIR_DIR ...]   (each PAIR_DIR holds LEFT and RIGHT)

Times are wall-clock seconds, the median of RUNS runs (default 3) after one warm-up walk, with
nothing else polled meanwhile. Memory is measured in separate runs: the process tree is sampled
every 10 ms, summing the proportional set size (PSS, shared pages split between the processes that
share them) of every process of the tree; the largest sum is the peak. For a single process that
is its peak RSS less its share of shared libraries; the kernel's own peak RSS (VmHWM) is printed
too, and for rsync the sum of each process's VmHWM.
"""
import os
import statistics
import subprocess
import sys
import time

RUNS = int(os.environ.get("RUNS", "3"))


def children_of(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found


def tree_of(pid):
    pids, queue = [], [pid]
    while queue:
        p = queue.pop()
        pids.append(p)
        queue += children_of(p)
    return pids


def read_kb(path, key):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run_timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.perf_counter() - start, result


def run_sampled(command):
    """Returns (peak total PSS in bytes, sum of per-process VmHWM in bytes, largest VmHWM)."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak_pss = 0
    hwm = {}
    while process.poll() is None:
        total = 0
        for pid in tree_of(process.pid):
            pss = read_kb(f"/proc/{pid}/smaps_rollup", "Pss:")
            high = read_kb(f"/proc/{pid}/status", "VmHWM:")
            if pss is not None:
                total += pss
            if high is not None:
                hwm[pid] = max(hwm.get(pid, 0), high)
        peak_pss = max(peak_pss, total)
        time.sleep(0.01)
    return peak_pss * 1024, sum(hwm.values()) * 1024, max(hwm.values(), default=0) * 1024


def stats_of(stderr):
    values = {}
    for line in stderr.decode(errors="replace").splitlines():
        key, sep, value = line.partition(": ")
        if sep:
            try:
                values[key] = float(value)
            except ValueError:
                pass
    return values


def mib(value):
    return f"{value / 2**20:8.1f} MiB"


def main():
    compare = sys.argv[1]
    for pair in sys.argv[2:]:
        left, right = os.path.join(pair, "LEFT"), os.path.join(pair, "RIGHT")
        commands = {
            "find": ["find", left, right, "-printf", "%s %T@ %p\n"],
            "rsync": ["rsync", "-ani", "--delete", "--no-inc-recursive", left + "/", right + "/"],
            "duoscope": [compare, "--stats", left, right],
        }
        run_timed(commands["find"])  # warm the cache
        run_timed(commands["find"])
        times = {name: [] for name in commands}
        stats = {}
        for _ in range(RUNS):
            for name, command in commands.items():
                seconds, result = run_timed(command)
                times[name].append(seconds)
                if name == "duoscope":
                    if result.returncode not in (0, 1):
                        sys.exit(f"duoscope-compare failed: {result.stderr.decode()}")
                    stats = stats_of(result.stderr)
        median = {name: statistics.median(values) for name, values in times.items()}
        memory = {name: run_sampled(command) for name, command in commands.items()}
        entries = int(stats["left entries"] + stats["right entries"])

        print(f"== {pair}: {int(stats['left entries'])} + {int(stats['right entries'])} = "
              f"{entries} entries (median of {RUNS} warm runs)")
        for name in commands:
            runs = " ".join(f"{t:.3f}" for t in times[name])
            print(f"  {name:9} {median[name]:7.3f} s   (runs: {runs})")
        print(f"  duoscope  loads {stats['left load seconds']:.3f} s + "
              f"{stats['right load seconds']:.3f} s on two threads, both done in "
              f"{stats['both loads seconds']:.3f} s; comparison (TreeDiff) "
              f"{stats['comparison milliseconds']:.1f} ms; report {stats['report seconds']:.3f} s")
        print("  peak memory (PSS of the whole process tree; VmHWM sum; largest VmHWM):")
        for name in commands:
            pss, hwm_sum, hwm_max = memory[name]
            print(f"  {name:9} {mib(pss)} {mib(hwm_sum)} {mib(hwm_max)}   "
                  f"{pss / entries:6.1f} B/entry (PSS)  {hwm_sum / entries:6.1f} B/entry (VmHWM sum)")
        own_pss, own_hwm, _ = memory["duoscope"]
        rsync_pss, rsync_hwm, _ = memory["rsync"]
        print("  ratios:")
        print(f"    time   duoscope / find  = {median['duoscope'] / median['find']:.2f}"
              "   (must <= 1.0, aim <= 0.6)")
        print(f"    time   duoscope / rsync = {median['duoscope'] / median['rsync']:.2f}"
              "   (aim <= 0.5)")
        print(f"    memory duoscope / rsync = {own_pss / rsync_pss:.2f} by PSS, "
              f"{own_hwm / rsync_hwm:.2f} by VmHWM sum   (must <= 2.0, aim <= 1.0)")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
