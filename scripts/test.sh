#!/usr/bin/env bash
# Sets up, builds Duoscope with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUOSCOPE_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
for check in "$root"/scripts/checks/*.sh; do
    [[ -e "$check" ]] || continue
    echo "== $(basename "$check")"
    bash "$check" "$build"
done
