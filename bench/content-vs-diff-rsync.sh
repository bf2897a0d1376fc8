#!/usr/bin/env bash
# Times comparing two trees by content with duoscope-compare --content against diff -rq and
# rsync -rnc --delete on a generated pair that fits in the page cache (20,000 file pairs of 1 KiB
# to 1 MiB and 100,000 of 1-16 KiB, 3 % differing in one byte), warm cache. Prints wall, user and
# system seconds and the ratio to diff -rq. Not part of the test suite.
#
# usage: bench/content-vs-diff-rsync.sh [LARGE SMALL]      (default: 20000 100000)
# env:   BENCH_DIR (where the pair is written, default /tmp/duoscope-bench), RUNS (default 3),
#        KEEP=1 keeps the pair (about 7.7 GiB) afterwards; by default it is deleted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${BENCH_DIR:-/tmp/duoscope-bench}"
large="${1:-20000}"
small="${2:-100000}"

build="$root/build/trees-rel"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target duoscope-compare >/dev/null
compare="$build/tools/compare/duoscope-compare"

pair="$bench_dir/content-$large-$small"
if [[ "${KEEP:-0}" != 1 ]]; then
    trap 'rm -rf "$pair"' EXIT
fi
if [[ ! -f "$pair/.complete" ]]; then
    echo "generating $pair ..." >&2
    rm -rf "$pair"
    mkdir -p "$pair"
    python3 "$root/bench/content/make-content-pair.py" "$pair" "$large" "$small"
    touch "$pair/.complete"
fi

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, $(uname -r); $(diff --version | head -1); $(rsync --version | head -1)"
python3 "$root/bench/content/measure-content.py" "$compare" "$pair"
