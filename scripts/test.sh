#!/usr/bin/env bash
# Sets up, builds Duoscope with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/asan"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUOSCOPE_SANITIZE=ON \
    "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The checks of what ships build it themselves: a package must not carry the sanitizers.
for check in "$root"/scripts/checks/*.sh; do
    echo "== $(basename "$check")"
    bash "$check"
done
