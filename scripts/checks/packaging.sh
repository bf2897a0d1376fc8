#!/usr/bin/env bash
# Builds Duoscope in Release (build/pkg) and checks what ships: the desktop entry and AppStream
# metadata pass their validators, the .deb builds with the expected files and shlibdeps-made
# dependencies, and the Windows resource script compiles with mingw-w64's windres.
# Usage: scripts/checks/packaging.sh
# This is a second build beside the tests' one on purpose: those are built with AddressSanitizer
# and UndefinedBehaviorSanitizer, and a package made from them would ship the sanitizers and list
# their runtimes among its dependencies. It builds only what ships (no tests, no benchmarks), and
# through ccache where there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/pkg"
id="example.duoscope.Duoscope"
version="$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -n1)"
arch="$(dpkg --print-architecture)"
deb="$build/duoscope_${version}_${arch}.deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "packaging: FAIL: $*" >&2
    exit 1
}
step() { echo "packaging: $*"; }

step "configuring and building a Release build in $build"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DDUOSCOPE_BUILD_TESTS=OFF -DDUOSCOPE_BUILD_BENCH=OFF >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j "$(nproc)" >"$work/build.log" || { tail -n 50 "$work/build.log"; fail "build"; }
# What ships builds without a warning (ccache replays a cached compile's warnings too).
if grep -q "warning:" "$work/build.log"; then
    grep -B 3 -A 3 "warning:" "$work/build.log" | head -n 60
    fail "the Release build has warnings"
fi

step "validating the desktop entry and the AppStream metadata"
desktop-file-validate "$root/resources/$id.desktop"
appstreamcli validate --no-net "$build/resources/$id.metainfo.xml"

step "installing into a staging directory"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
# The installed tree as a whole: metadata, desktop entry and icons that belong together.
appstreamcli validate-tree --no-net "$work/stage" || fail "appstreamcli validate-tree"

step "building the Debian package"
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
[[ -f "$deb" ]] || fail "cpack did not write $(basename "$deb")"

expected=(
    ./usr/bin/duoscope
    ./usr/bin/duoscope-compare
    ./usr/bin/duoscope-askpass
    ./usr/share/applications/$id.desktop
    ./usr/share/metainfo/$id.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/$id.svg
    ./usr/share/doc/duoscope/copyright
    ./usr/share/doc/duoscope/LICENSE
    ./usr/share/doc/duoscope/THIRD-PARTY-NOTICES.md
)
for size in 16 24 32 48 64 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/contents" || fail "$(basename "$deb") lacks $path"
done

[[ "$(dpkg-deb -f "$deb" Package)" == duoscope ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6network6; do
    [[ "$depends" == *"$library "* || "$depends" == *"$library," || "$depends" == *"$library" ]] ||
        fail "Depends lacks $library (shlibdeps): $depends"
done
step "$(basename "$deb"): $(wc -l <"$work/contents") entries; Depends: $depends"

step "compiling the Windows resources with windres"
cmake --build "$build" --target duoscope_ico >/dev/null
windres=(x86_64-w64-mingw32-windres)
# Without the mingw-w64 compiler, the host's C preprocessor serves: the script includes no headers.
command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1 || windres+=(--preprocessor=cpp)
"${windres[@]}" -I "$build/resources" -I "$root/resources" \
    -i "$root/resources/duoscope.rc" -O res -o "$work/duoscope.res"
"${windres[@]}" -J res -i "$work/duoscope.res" -O rc -o "$work/duoscope.decompiled.rc"
"${windres[@]}" -I "$build/resources" -I "$root/resources" \
    -i "$root/resources/duoscope.rc" -O coff -o "$work/duoscope.res.o"
decompiled="$work/duoscope.decompiled.rc"
check_rc() { grep -qE "$1" "$decompiled" || fail "compiled resources lack: $1"; }
comma_version="${version//./, }, 0"
check_rc "FILEVERSION ${comma_version}"
check_rc "PRODUCTVERSION ${comma_version}"
check_rc "FILEFLAGSMASK 0x3f"
check_rc "FILEOS 0x40004"
check_rc "FILETYPE 0x1"
check_rc "BLOCK \"000004[bB]0\""
check_rc "VALUE \"FileVersion\", \"${version}\""
check_rc "VALUE \"ProductVersion\", \"${version}\""
check_rc "VALUE \"CompanyName\", \"quillworks\""
check_rc "VALUE \"Translation\", 0x0, 1200"
check_rc "^32512 14 /\\* RT_GROUP_ICON"
check_rc "Has 6 elements"
[[ "$(grep -c "RT_ICON \*/" "$decompiled")" == 6 ]] || fail "the icon group should hold six images"
check_rc "^1 24 /\\* RT_MANIFEST"
grep -q 'name="Microsoft.Windows.Common-Controls"' "$root/resources/duoscope.manifest" &&
    grep -q 'version="6.0.0.0"' "$root/resources/duoscope.manifest" ||
    fail "the manifest lacks the Common-Controls 6.0.0.0 dependency"
step "windres compiled duoscope.rc"
step "all packaging checks passed"
