#!/usr/bin/env bash
# Times loading and comparing two trees with duoscope-compare against the walk of `find` and the
# comparison of `rsync` on generated tree pairs of 100,000 and 1,000,000 entries per tree, and
# prints every figure with the ratios. Not part of the test suite.
#
# usage: bench/compare-vs-find-rsync.sh [ENTRIES ...]    (default: 100000 1000000)
# env:   BENCH_DIR (where the pairs are kept, default /tmp/duoscope-bench), RUNS (default 3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${BENCH_DIR:-/tmp/duoscope-bench}"
sizes=("$@")
((${#sizes[@]})) || sizes=(100000 1000000)

build="$root/build/trees-rel"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target duoscope-compare >/dev/null
compare="$build/tools/compare/duoscope-compare"

pairs=()
for size in "${sizes[@]}"; do
    pair="$bench_dir/pair-$size"
    if [[ ! -f "$pair/.complete" ]]; then
        echo "generating $pair ..." >&2
        mkdir -p "$pair"
        python3 "$root/bench/trees/make-tree-pair.py" "$size" "$pair"
        touch "$pair/.complete"
    fi
    pairs+=("$pair")
done

echo "machine: $(nproc) cores, $(uname -r); $(find --version | head -1); $(rsync --version | head -1)"
python3 "$root/bench/trees/measure.py" "$compare" "${pairs[@]}"
