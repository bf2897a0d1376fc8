#!/usr/bin/env python3
"""Writes a LEFT and a RIGHT tree of file pairs for comparing by content.

usage: make-content-pair.py DIR [LARGE [SMALL [PERCENT_DIFFERENT]]]
       (defaults: 20000 large pairs, 100000 small pairs, 3 percent different)

Large files have sizes spread logarithmically from 1 KiB to 1 MiB (about 3 GiB per side for
20,000), small ones 1-16 KiB. Each pair has the same size and time; PERCENT_DIFFERENT of them
differ in one byte at a random place. Files are written whole (no sparse files, no links), 1,000
per directory. The generator is seeded, so every run writes the same pair.
"""
import math
import os
import random
import sys

root = sys.argv[1]
large = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
small = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
percent = float(sys.argv[4]) if len(sys.argv) > 4 else 3.0

rng = random.Random(20261215)
pool = rng.randbytes(2 << 20)  # slices of this are the files' contents
sizes = [int(math.exp(rng.uniform(math.log(1024), math.log(1 << 20)))) for _ in range(large)]
sizes += [rng.randint(1024, 16 * 1024) for _ in range(small)]
rng.shuffle(sizes)

stamp = 1_700_000_000
different = 0
total = 0
for side in ("left", "right"):
    os.makedirs(os.path.join(root, side), exist_ok=True)
for index, size in enumerate(sizes):
    folder = f"d{index // 1000:04d}"
    name = f"f{index:06d}.bin"
    offset = rng.randrange(0, len(pool) - size)
    data = pool[offset:offset + size]
    other = data
    if rng.random() * 100 < percent:
        at = rng.randrange(size)
        other = data[:at] + bytes([data[at] ^ 0x5A]) + data[at + 1:]
        different += 1
    for side, content in (("left", data), ("right", other)):
        directory = os.path.join(root, side, folder)
        if index % 1000 == 0:
            os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (stamp, stamp))
    total += size
print(f"{len(sizes)} pairs, {different} different, {total / (1 << 30):.2f} GiB per side",
      file=sys.stderr)
