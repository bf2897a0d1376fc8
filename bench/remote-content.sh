#!/usr/bin/env bash
# Times comparing file pairs by content where one side is on another machine: a local sshd on a
# free port (throw-away keys), the right tree named over ssh, so its files are hashed by
# sha256sum there and the left's by sha256sum here; once directly and once through a relay that
# delays each direction by 20 ms. Against it, the same pair read here byte by byte.
# Prints duoscope-compare's own "contents seconds". Not part of the test suite.
#
# usage: bench/remote-content.sh [PAIRS]    (default: 10000 pairs of 1-16 KiB, 3 % different)
# env:   BENCH_DIR (where the trees are kept, default /tmp/duoscope-bench), DELAY_MS (default 20)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${BENCH_DIR:-/tmp/duoscope-bench}"
pairs="${1:-10000}"
delay="${DELAY_MS:-20}"

source "$root/bench/remote/release-build.sh"

pair="$bench_dir/content-small-$pairs"
if [[ ! -f "$pair/.complete" ]]; then
    echo "generating $pair ..." >&2
    mkdir -p "$pair"
    python3 "$root/bench/content/make-content-pair.py" "$pair" 0 "$pairs" 3
    touch "$pair/.complete"
fi

source "$root/bench/remote/local-sshd.sh"

# Seconds the content check took, from duoscope-compare's own figures; checks the file count.
content_seconds() {
    local out
    out="$("$compare" --content --stats --rsh "ssh -F $ssh_config $3" "$1" "$2" 2>&1 >/dev/null)" || true
    local read
    read="$(sed -n 's/^contents files read: //p' <<<"$out")"
    [[ "$read" == "$pairs" ]] || { echo "failed ($read of $pairs files): $out" >&2; return 1; }
    sed -n 's/^contents seconds: //p' <<<"$out"
}
best_of() {
    local best=""
    for _ in 1 2 3; do
        local s
        s="$(content_seconds "$@")"
        if [[ -z "$best" ]] || awk "BEGIN{exit !($s < $best)}"; then best="$s"; fi
    done
    echo "$best"
}

# The page cache holds both trees in every run: the figures are of hashing, not of the disk.
cat "$pair"/left/*/* "$pair"/right/*/* >/dev/null 2>&1 || true
bytes="$(du -sb "$pair/right" | cut -f1)"
local_s="$(best_of "$pair/left" "$pair/right" "")"
remote_s="$(best_of "$pair/left" "127.0.0.1:$pair/right" "-p $port")"
delayed_s="$(best_of "$pair/left" "127.0.0.1:$pair/right" "-p $relay_port")"
both_s="$(best_of "127.0.0.1:$pair/left" "127.0.0.1:$pair/right" "-p $port")"
# What opening one ssh session costs here: each remote side of a check opens one.
session_s="$( { /usr/bin/time -f %e ssh -F "$ssh_config" -p "$port" 127.0.0.1 true; } 2>&1 )"
sums_s="$( { /usr/bin/time -f %e sh -c "find '$pair/right' -type f -print0 | xargs -0 sha256sum -z -- >/dev/null"; } 2>&1 )"

echo "machine: $(nproc) cores, $(uname -r); $(ssh -V 2>&1); $(sha256sum --version | head -1)"
echo "pairs: $pairs of equal size, $bytes bytes per side ($pair)"
echo "sha256sum alone over one side: ${sums_s} s; one ssh session opened and closed: ${session_s} s"
echo "content check, best of 3 (seconds):"
printf '  local/local, read here     %s\n' "$local_s"
printf '  local/ssh, no delay        %s  (%.2f x local)\n' "$remote_s" "$(awk "BEGIN{print $remote_s/$local_s}")"
printf '  local/ssh, %s ms each way  %s  (%.2f x local)\n' "$delay" "$delayed_s" "$(awk "BEGIN{print $delayed_s/$local_s}")"
printf '  ssh/ssh, no delay          %s  (%.2f x local)\n' "$both_s" "$(awk "BEGIN{print $both_s/$local_s}")"
