#!/usr/bin/env bash
# Installs what building, running and testing Duoscope needs, and only what is missing.
# Debian 12, run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # libraries
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
    libicu-dev libsimdjson-dev libzstd-dev
    libgtest-dev libgmock-dev
    # tests, screenshots and benchmarks
    xvfb xauth fonts-dejavu-core dbus openssl rsync findutils python3
    openssh-client openssh-server
    # fuzzing with libFuzzer
    clang
    # desktop integration and packaging checks
    desktop-file-utils appstream librsvg2-bin dpkg-dev fakeroot file
    binutils-mingw-w64-x86-64
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Font Awesome's SVGs are embedded at build time; the lock file pins them.
if [[ ! -d node_modules/@fortawesome/fontawesome-free/svgs ]]; then
    echo "setup: installing Font Awesome from npm"
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
