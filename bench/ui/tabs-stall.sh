#!/usr/bin/env bash
# Builds the tabs benchmark (Release) and runs it under Xvfb: one tab loads and compares two
# generated 1,000,000-entry trees while another tab is browsed with the keyboard. Prints the
# figures of each run.
# Usage: bench/ui/tabs-stall.sh [ENTRIES] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
entries=${1:-1000000}
runs=${2:-3}
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target duoscope-bench-tabs-stall
bench="$build/bench/ui/duoscope-bench-tabs-stall"
tree="/tmp/duoscope-bench-tree-$entries"
for ((run = 1; run <= runs; run++)); do
    echo "== run $run"
    env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
        XDG_CONFIG_HOME="$(mktemp -d)" \
        xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$entries" "$tree" 2>/dev/null
done
