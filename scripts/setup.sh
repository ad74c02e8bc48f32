#!/usr/bin/env bash
# Installs what Lawnvale needs on Debian, then configures and builds.
# Usage: scripts/setup.sh [preset] [-j JOBS]   (preset: release (default), debug, asan or web; JOBS: parallel
# compile jobs, default: one per core)
# web: the browser build (build/web) with emscripten; SDL2 and SQLite are built from Debian's sources into
# build/web-deps once, and the browser test's puppeteer-core goes into web/node_modules.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=release
jobs=()
while (($#)); do
    case "$1" in
    -j)
        [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "setup: -j takes a number of jobs >= 1" >&2; exit 2; }
        jobs=(-j "$2")
        shift 2
        ;;
    -j[1-9]*)
        [[ "${1#-j}" =~ ^[1-9][0-9]*$ ]] || { echo "setup: -j takes a number of jobs >= 1" >&2; exit 2; }
        jobs=(-j "${1#-j}")
        shift
        ;;
    debug | release | asan | web)
        preset="$1"
        shift
        ;;
    *)
        echo "usage: scripts/setup.sh [debug|release|asan|web] [-j JOBS]" >&2
        exit 2
        ;;
    esac
done

packages=(
    build-essential cmake ninja-build pkg-config
    libglm-dev nlohmann-json3-dev libsqlite3-dev libstb-dev fonts-dejavu-core
    libsdl2-dev libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    libfmt-dev libfast-float-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool
)
if [[ "$preset" == web ]]; then
    # The browser build needs the headers and fonts, not the desktop's libraries.
    packages=(
        cmake ninja-build emscripten dpkg-dev tcl build-essential
        libglm-dev nlohmann-json3-dev libstb-dev fonts-dejavu-core libfmt-dev libfast-float-dev libgtest-dev
        chromium
    )
    # Node.js and npm: Debian's, unless the machine has its own.
    command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        echo "setup: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "setup: these Debian packages are missing: ${missing[*]}" >&2
        echo "setup: install them as root (sudo apt-get install ${missing[*]}) and run this again" >&2
        exit 1
    fi
fi

cd "$root"
if [[ "$preset" == web ]]; then
    exec "$root/scripts/web-deps.sh" "${jobs[@]}"
fi
# LV_WERROR=ON (as CI sets it) turns warnings into errors.
cmake --preset "$preset" -DLV_WERROR="${LV_WERROR:-OFF}" >/dev/null
cmake --build --preset "$preset" "${jobs[@]}"
