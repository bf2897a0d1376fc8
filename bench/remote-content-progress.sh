#!/usr/bin/env bash
# How steadily the figures of a content check move where one side is on another machine: pairs
# of large files, the right side over a local sshd (throw-away keys), duoscope-compare given a
# terminal so that it prints its progress line every 250 ms. Prints the check's time, how many
# different file counts the line showed and the longest time it stood still. Not part of the
# test suite.
#
# usage: bench/remote-content-progress.sh [FILES [MIB]]    (default: 32 pairs of 32 MiB)
# env:   BENCH_DIR (where the trees are kept, default /tmp/duoscope-bench), COMPARE (the program
#        to time, default the Release build of this tree)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${BENCH_DIR:-/tmp/duoscope-bench}"
files="${1:-32}"
mib="${2:-32}"
delay=0

source "$root/bench/remote/release-build.sh"

pair="$bench_dir/content-large-$files-$mib"
if [[ ! -f "$pair/.complete" ]]; then
    echo "generating $pair ..." >&2
    mkdir -p "$pair/left" "$pair/right"
    head -c "$((mib << 20))" /dev/urandom >"$pair/left/f0"
    for i in $(seq 1 $((files - 1))); do cp "$pair/left/f0" "$pair/left/f$i"; done
    cp "$pair"/left/* "$pair/right/"
    touch "$pair/.complete"
fi

source "$root/bench/remote/local-sshd.sh"

# The page cache holds both trees: the figures are of hashing, not of the disk.
cat "$pair"/left/* "$pair"/right/* >/dev/null
script -qfc "$compare --content --stats --rsh 'ssh -F $ssh_config -p $port' '$pair/left' \
127.0.0.1:'$pair/right' >/dev/null" /dev/null >"$work/out" || true
tr '\r' '\n' <"$work/out" | grep -a '^Comparing contents' >"$work/lines" || true

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(sha256sum --version | head -1)"
echo "pairs: $files of $mib MiB, the right side over ssh"
grep -a '^contents seconds' "$work/out" | tr -d '\r'
# One line each 250 ms: the longest stretch of lines with the same count of files done.
awk '{ if (NR == 1 || $3 != last) { steps++; run = 0 } run++; if (run > most) most = run; last = $3 }
     END { printf "progress lines: %d, file counts shown: %d, longest stand-still: %.2f s\n",
                  NR, steps, most * 0.25 }' "$work/lines"
