#!/usr/bin/env bash
# Builds the window benchmark (Release) and runs it under Xvfb on a generated 1,000,000-entry tree:
# first one panel loading it, then both panels loading it and comparing. Prints the figures.
# Usage: bench/ui/window-stall.sh [ENTRIES] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
entries=${1:-1000000}
runs=${2:-3}
build="$root/build/bench-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target duoscope-bench-window-load-stall
bench="$build/bench/ui/duoscope-bench-window-load-stall"
tree="/tmp/duoscope-bench-tree-$entries"
for panels in 1 2; do
    for ((run = 1; run <= runs; run++)); do
        echo "== $panels panel(s), run $run"
        env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
            xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$entries" "$tree" "$panels" 2>/dev/null
    done
done
