#!/usr/bin/env bash
# Installs every Debian package the program, its tests and benchmarks need.
# Idempotent: packages already installed are skipped, so a second run is fast.
set -euo pipefail

packages=(
    cmake ninja-build pkg-config g++ clang-format clang-tidy
    qt6-base-dev duktape-dev libcurl4-openssl-dev libssl-dev libpcre2-dev
    libpsl-dev publicsuffix libidn2-dev zlib1g-dev
    libgtest-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
    ffmpeg mpv xvfb xterm fonts-wqy-microhei qt6-translations-l10n openssl tinyproxy locales
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
