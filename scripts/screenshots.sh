#!/usr/bin/env bash
# Opens the real window under Xvfb on two small generated trees and writes PNG screenshots to
# docs/screenshots/: light and dark with a directory entered, the Tree and Differences views, two
# tabs with the Options menu open at Ignore, and one panel loading while the other shows an error.
# Usage: scripts/screenshots.sh [BUILD-DIRECTORY]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/screenshots}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target duoscope-window-screenshots -j"$(nproc)"

tool=$(find "$build" -type f -name duoscope-window-screenshots -perm -u+x | head -n 1)
out=docs/screenshots
mkdir -p "$out"
# A fixed locale and no desktop theme, so the pictures are the same on every machine.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORMTHEME LANG=en_US.UTF-8 LC_ALL=C.UTF-8 \
    QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    xvfb-run -a -s "-screen 0 1280x800x24" "$tool" "$out"
ls -l "$out"
