#!/usr/bin/env bash
# Installs the built Debian package on this machine with apt-get and checks that the programs run:
# duoscope-compare compares two small trees, and duoscope ends with exit status 101 when there is
# no display (and, when xvfb-run is present, keeps its window open under Xvfb).
# It changes the machine (run as root, on a disposable machine); remove with: apt-get remove -y duoscope
# Usage: scripts/deb-install-test.sh [PATH/TO/duoscope_<version>_<arch>.deb]
#        (default: the package that scripts/checks/packaging.sh built in build/pkg)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -n1)"
deb="${1:-$root/build/pkg/duoscope_${version}_$(dpkg --print-architecture).deb}"
[[ -f "$deb" ]] || { echo "deb-install-test: no package at $deb (run scripts/checks/packaging.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "deb-install-test: FAIL: $*" >&2
    exit 1
}

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "deb-install-test: installing $deb"
# apt-get wants a path with a slash to take it as a file.
cp "$deb" "$work/"
(cd "$work" && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "./$(basename "$deb")")

[[ -x /usr/bin/duoscope && -x /usr/bin/duoscope-compare ]] || fail "the programs were not installed"

# duoscope-compare on two small trees that differ in one file's size and one extra file.
mkdir -p "$work/left/sub" "$work/right/sub"
printf 'same' >"$work/left/same.txt"
printf 'same' >"$work/right/same.txt"
printf 'short' >"$work/left/sub/changed.txt"
printf 'longer text' >"$work/right/sub/changed.txt"
printf 'only here' >"$work/right/extra.txt"
set +e
/usr/bin/duoscope-compare "$work/left" "$work/right" >"$work/compare.out" 2>"$work/compare.err"
status=$?
set -e
echo "deb-install-test: duoscope-compare exited $status:"
sed 's/^/    /' "$work/compare.out" "$work/compare.err"
# Like diff: 1 means the trees differ.
[[ $status -eq 1 ]] || fail "duoscope-compare exited $status, not 1"
grep -E "^changed.*sub/changed\.txt$" "$work/compare.out" >/dev/null ||
    fail "duoscope-compare did not report sub/changed.txt as changed"
grep -E "^extra.*extra\.txt$" "$work/compare.out" >/dev/null ||
    fail "duoscope-compare did not report extra.txt as extra"

# Without a display the window cannot open: start-up fails with exit status 101.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 /usr/bin/duoscope \
    >"$work/window.out" 2>"$work/window.err"
status=$?
set -e
echo "deb-install-test: duoscope without a display exited $status:"
sed 's/^/    /' "$work/window.err"
[[ $status -eq 101 ]] || fail "duoscope without a display exited $status, not 101"

# With a display (Xvfb) the window opens and stays until it is ended.
if command -v xvfb-run >/dev/null 2>&1; then
    set +e
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a timeout 5 /usr/bin/duoscope \
        "$work/left" "$work/right" >"$work/xvfb.out" 2>&1
    status=$?
    set -e
    echo "deb-install-test: duoscope under Xvfb ran until ended after 5 s (status $status)"
    [[ $status -eq 124 ]] || { sed 's/^/    /' "$work/xvfb.out"; fail "duoscope under Xvfb exited $status before it was ended"; }
fi
echo "deb-install-test: passed"
