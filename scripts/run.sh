#!/usr/bin/env bash
# Sets up, builds Duoscope (Release) and opens its window: scripts/run.sh [LEFT [RIGHT]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target duoscope
exec "$root/build/release/src/app/duoscope" "$@"
