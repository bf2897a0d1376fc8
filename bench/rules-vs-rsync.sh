#!/usr/bin/env bash
# Checks duoscope-compare's comparison rules against tools people already trust, on a tree pair
# built for it: `duoscope-compare --links=as-links --perms --owner` against
# `rsync -rlpgoDn -i --delete`, path for path, and `--names=ignore-case` against what a copy of the
# right tree on a case-insensitive file system finds. Prints every path where they differ, with
# the reason where it is known. Not part of the test suite.
#
# usage: bench/rules-vs-rsync.sh
# env:   DUOSCOPE_COMPARE (a built duoscope-compare; by default a release build is made),
#        CI_DIR (a writable folder on a case-insensitive file system; by default the script tries
#        an ext4 image made with `mkfs.ext4 -O casefold`, mounted on a loop device, as root, and
#        else FAT images written with mtools, which need no mount: FAT ignores case, Unicode
#        letters included, and no normalisation).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

compare="${DUOSCOPE_COMPARE:-}"
if [[ -z "$compare" ]]; then
    build="$root/build/trees-rel"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target duoscope-compare >/dev/null
    compare="$build/tools/compare/duoscope-compare"
fi

echo "machine: $(uname -r), $(id -un); $(rsync --version | head -1)"
python3 "$root/bench/rules/cross-check.py" "$compare"
