#!/usr/bin/env bash
# Times the Tree and Differences views on a pair made in memory of 1,000,000 entries a tree (2 %
# of the files changed, removed or added): the rows behind them (listing every difference,
# sorting 50,000 rows by a column, "Expand differences", opening the largest folder), then the
# same in the real widgets up to the painted frame, and a page of scrolling; then the longest
# event-loop stall of the real window while a person switches views and opens a folder of 200,000
# files in the tree (pair made in memory only). Prints the figures (median of several runs each).
# Not part of the test suite.
#
# usage: bench/views.sh [ENTRIES | LEFT RIGHT]    (default: 1000000 made in memory)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build="$root/build/bench-rel"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target duoscope-bench-views duoscope-bench-views-paint \
    duoscope-bench-views-stall >/dev/null

"$build/bench/trees/duoscope-bench-views" "$@"
QT_QPA_PLATFORM=offscreen "$build/bench/ui/duoscope-bench-views-paint" "$@"
if (($# < 2)); then
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
        XDG_CONFIG_HOME="$(mktemp -d)" "$build/bench/ui/duoscope-bench-views-stall" "$@"
fi
