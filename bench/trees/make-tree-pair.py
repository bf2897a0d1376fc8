#!/usr/bin/env python3
"""Writes a deterministic pair of directory trees, LEFT and RIGHT, for timing comparisons.

Each tree holds about ENTRIES files and directories with a realistic shape: directories of a few
to a few dozen files, some large ones, fan-out shrinking with depth, names of mixed case, digits,
spaces and a little non-ASCII. RIGHT is LEFT with some differences: sizes and times changed,
files and whole directories removed and added, and a few files turned into directories. Files are
sparse (sizes without data blocks); every size and time is explicit.

usage: make-tree-pair.py ENTRIES OUTPUT_DIR [--seed N]
"""
import argparse
import os
import random
import shutil
import sys

SYLLABLES = ["ka", "lo", "mi", "ter", "on", "ba", "zu", "rex", "ol", "an", "qui", "dex", "sa", "vo",
             "ne", "pi", "ra", "tu", "ex", "yl"]
EXTENSIONS = [".txt", ".c", ".h", ".cpp", ".json", ".md", ".png", ".jpg", ".o", ".py", ".html",
              ".log", "", ".tar.gz", ".svg"]
ACCENTED = ["é", "ü", "ñ", "ø", "ß", "日本", "ç", "Å"]
BASE_TIME = 1_700_000_000


def make_name(rng, used, directory):
    while True:
        parts = [rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))]
        name = "".join(parts)
        roll = rng.random()
        if roll < 0.15:
            name = name.capitalize()
        elif roll < 0.18:
            name = name.upper()
        if rng.random() < 0.25:
            name += str(rng.randint(0, 300))
        if rng.random() < 0.05:
            name = name[: len(name) // 2] + " " + name[len(name) // 2:]
        if rng.random() < 0.02:
            name += rng.choice(ACCENTED)
        if rng.random() < 0.03:
            name = "_" + name
        if not directory:
            name += rng.choice(EXTENSIONS)
        if name not in used:
            used.add(name)
            return name


class Dir:
    __slots__ = ("name", "time", "files", "dirs")

    def __init__(self, name, time):
        self.name = name
        self.time = time
        self.files = []  # [name, size, time]
        self.dirs = []


def build(rng, target):
    """Builds a tree of about `target` entries below the root, depth first with a budget."""
    root = Dir("", BASE_TIME)
    stack = [(root, target, 0)]
    count = 0
    while stack:
        directory, budget, depth = stack.pop()
        used = set()
        if rng.random() < 0.01:
            nfiles = rng.randint(200, 2000)
        else:
            nfiles = rng.randint(0, 24)
        if depth >= 10:
            # Deep directories end soon: they keep more of what is left as files.
            nfiles = max(nfiles, budget // 3)
        nfiles = min(nfiles, budget)
        for _ in range(nfiles):
            size = int(rng.paretovariate(1.2) * 600)
            directory.files.append([make_name(rng, used, False), size,
                                    BASE_TIME + rng.randint(0, 50_000_000)])
        count += nfiles
        budget -= nfiles
        if budget <= 0:
            continue
        fanout = rng.randint(2, 9) if budget > 300 else rng.randint(1, 4)
        fanout = min(fanout, budget)
        weights = [rng.random() + 0.05 for _ in range(fanout)]
        total = sum(weights)
        for weight in weights:
            child = Dir(make_name(rng, used, True), BASE_TIME + rng.randint(0, 50_000_000))
            directory.dirs.append(child)
            count += 1
            share = int((budget - fanout) * weight / total)
            stack.append((child, share, depth + 1))
    return root, count


def mutate(rng, root):
    """Returns a changed deep copy of `root`."""
    # Iterative deep copy (trees can be deep).
    right = Dir(root.name, root.time)
    pairs = [(root, right)]
    while pairs:
        source, target = pairs.pop()
        target.files = [list(f) for f in source.files]
        for sub in source.dirs:
            twin = Dir(sub.name, sub.time)
            target.dirs.append(twin)
            pairs.append((sub, twin))

    stack = [right]
    while stack:
        directory = stack.pop()
        used = {f[0] for f in directory.files} | {d.name for d in directory.dirs}
        kept = []
        for entry in directory.files:
            roll = rng.random()
            if roll < 0.005:
                continue  # removed on the right
            if roll < 0.025:
                entry[1] += rng.randint(1, 100)
            elif roll < 0.035:
                entry[2] += rng.randint(1, 1000)
            elif roll < 0.0353:
                # The same name as a directory on the right.
                twin = Dir(entry[0], entry[2])
                twin.files.append(["inside.txt", 10, entry[2]])
                directory.dirs.append(twin)
                continue
            kept.append(entry)
        directory.files = kept
        for _ in range(sum(1 for _ in directory.files if rng.random() < 0.005)):
            directory.files.append([make_name(rng, used, False), rng.randint(0, 10_000),
                                    BASE_TIME + rng.randint(0, 50_000_000)])
        subdirs = []
        for sub in directory.dirs:
            if rng.random() < 0.002:
                continue  # the whole directory removed on the right
            subdirs.append(sub)
        if rng.random() < 0.002:
            extra = Dir(make_name(rng, used, True), BASE_TIME)
            for _ in range(rng.randint(1, 20)):
                extra.files.append([make_name(rng, set(), False), rng.randint(0, 10_000), BASE_TIME])
            subdirs.append(extra)
        directory.dirs = subdirs
        stack.extend(directory.dirs)
    return right


def write(root, path):
    # Directories first (parents before children), then files, then directory times.
    stack = [(root, path)]
    directories = []
    while stack:
        directory, where = stack.pop()
        os.makedirs(where, exist_ok=True)
        directories.append((directory, where))
        for sub in directory.dirs:
            stack.append((sub, os.path.join(where, sub.name)))
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    for directory, where in directories:
        for name, size, time in directory.files:
            fd = os.open(os.path.join(where, name), flags, 0o644)
            if size:
                os.ftruncate(fd, size)
            os.utime(fd, ns=(time * 10**9, time * 10**9))
            os.close(fd)
    for directory, where in reversed(directories):
        os.utime(where, ns=(directory.time * 10**9, directory.time * 10**9))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("entries", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    left, count = build(rng, args.entries)
    right = mutate(rng, left)
    for side, tree in (("LEFT", left), ("RIGHT", right)):
        target = os.path.join(args.output, side)
        if os.path.exists(target):
            shutil.rmtree(target)
        write(tree, target)
    print(f"{args.output}: about {count} entries per tree", file=sys.stderr)


if __name__ == "__main__":
    main()
