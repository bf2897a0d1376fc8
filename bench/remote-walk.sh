#!/usr/bin/env bash
# Times loading a generated tree over SSH against loading it locally: a local sshd on a free
# port (throw-away keys in a temporary folder), once directly and once through a relay that
# delays each direction by 20 ms, by the find walk and by the SFTP walk (sftp://); also the
# snapshot of the same tree, its size and its load.
# Prints every figure with the ratios, and each load's peak memory. Not part of the test suite.
#
# usage: bench/remote-walk.sh [ENTRIES]    (default: 1000000)
# env:   BENCH_DIR (where the trees are kept, default /tmp/duoscope-bench), DELAY_MS (default 20),
#        SFTP_ONLY=1 (only the local load and the SFTP walks)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${BENCH_DIR:-/tmp/duoscope-bench}"
entries="${1:-1000000}"
delay="${DELAY_MS:-20}"

source "$root/bench/remote/release-build.sh"

pair="$bench_dir/pair-$entries"
if [[ ! -f "$pair/.complete" ]]; then
    echo "generating $pair ..." >&2
    mkdir -p "$pair"
    python3 "$root/bench/trees/make-tree-pair.py" "$entries" "$pair"
    touch "$pair/.complete"
fi
tree="$pair/LEFT"
[[ -d "$tree" ]] || tree="$(find "$pair" -mindepth 1 -maxdepth 1 -type d | head -1)"

source "$root/bench/remote/local-sshd.sh"

mkdir -p "$work/empty"
# Seconds to load the left side and the peak memory in MB, from duoscope-compare's own figures
# (the right side is empty).
load_figures() {
    "$compare" --stats --rsh "ssh -F $ssh_config $2" "$1" "$work/empty" 2>&1 >/dev/null |
        awk '/^left load seconds: /{s=$4} /^peak memory bytes: /{m=$4}
             END{if (s != "") printf "%s %.1f\n", s, m / 1e6}'
}
# The best time of three loads, and the highest peak memory of them.
best_of() {
    local best="" peak=0
    for _ in 1 2 3; do
        local s m
        read -r s m <<<"$(load_figures "$@")"
        [[ -n "$s" ]] || { echo "failed: $*" >&2; return 1; }
        if [[ -z "$best" ]] || awk "BEGIN{exit !($s < $best)}"; then best="$s"; fi
        if awk "BEGIN{exit !($m > $peak)}"; then peak="$m"; fi
    done
    echo "$best $peak"
}

sftp_only="${SFTP_ONLY:-}"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
count="$(find "$tree" -mindepth 1 | wc -l)"
if [[ -z "$sftp_only" ]]; then
    "$compare" --save "$work/tree.snapshot" "$tree"
    snapshot_bytes="$(stat -c %s "$work/tree.snapshot")"
    # The find walk's first round, as the remote script runs it (later rounds follow links).
    walk=(find -P . '(' -type d -printf 'd%d %T@ %D %i\0%f\0' -o
          -type l -printf 'l%d %s %T@ %Y\0%f\0%l\0' -o -printf '%y%d %s %T@\0%f\0' ')')
    find_seconds="$( { cd "$tree" && LC_ALL=C /usr/bin/time -f %e "${walk[@]}" >/dev/null; } 2>&1 )"
    stream_bytes="$(ssh -F "$ssh_config" -p "$port" 127.0.0.1 \
        "cd $(printf %q "$tree") && LC_ALL=C $(printf '%q ' "${walk[@]}")" | wc -c)"

    # The link's own speed at the delay: the walk's stream size sent through it alone.
    link_seconds="$( { /usr/bin/time -f %e ssh -F "$ssh_config" -p "$relay_port" 127.0.0.1 \
        "head -c $stream_bytes /dev/zero" >/dev/null; } 2>&1 )"
fi

read -r local_s local_mb <<<"$(best_of "$tree" "")"
if [[ -z "$sftp_only" ]]; then
    read -r remote_s remote_mb <<<"$(best_of "127.0.0.1:$tree" "-p $port")"
    read -r delayed_s delayed_mb <<<"$(best_of "127.0.0.1:$tree" "-p $relay_port")"
fi
read -r sftp_s sftp_mb <<<"$(best_of "sftp://127.0.0.1:$port$tree" "")"
read -r sftp_delayed_s sftp_delayed_mb <<<"$(best_of "sftp://127.0.0.1:$relay_port$tree" "")"
[[ -n "$sftp_only" ]] || read -r snapshot_s snapshot_mb <<<"$(best_of "$work/tree.snapshot" "")"

ratio() { awk "BEGIN{printf \"%.2f\", $1/$local_s}"; }
echo "machine: $(nproc) cores, $(uname -r); $(ssh -V 2>&1); $(find --version | head -1)"
echo "load average (1, 5, 15 min): $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
echo "tree: $tree ($count entries)"
[[ -n "$sftp_only" ]] ||
    echo "find alone (the first round): ${find_seconds} s; its stream: $stream_bytes bytes ($(awk "BEGIN{printf \"%.1f\", $stream_bytes/$count}") per entry)"
echo "load, best of 3 (seconds), and the highest peak memory of the 3 (MB):"
printf '  local                 %-7s            %s MB\n' "$local_s" "$local_mb"
if [[ -z "$sftp_only" ]]; then
    printf '  ssh, no delay         %-7s (%s x local)  %s MB\n' "$remote_s" "$(ratio "$remote_s")" "$remote_mb"
    printf '  ssh, %s ms each way   %-7s (%s x local)  %s MB\n' "$delay" "$delayed_s" "$(ratio "$delayed_s")" "$delayed_mb"
    printf '    bound at %s ms: 1.5 x (local + the stream alone through the link, %s s) = %.2f\n' "$delay" "$link_seconds" "$(awk "BEGIN{print 1.5*($local_s+$link_seconds)}")"
fi
printf '  sftp, no delay        %-7s (%s x local)  %s MB\n' "$sftp_s" "$(ratio "$sftp_s")" "$sftp_mb"
printf '  sftp, %s ms each way  %-7s (%s x local)  %s MB\n' "$delay" "$sftp_delayed_s" "$(ratio "$sftp_delayed_s")" "$sftp_delayed_mb"
if [[ -z "$sftp_only" ]]; then
    printf '  snapshot              %-7s (%s x local)  %s MB\n' "$snapshot_s" "$(ratio "$snapshot_s")" "$snapshot_mb"
    printf 'snapshot: %s bytes, %.1f bytes per entry\n' "$snapshot_bytes" "$(awk "BEGIN{print $snapshot_bytes/$count}")"
fi
