#!/usr/bin/env bash
# The web build's part of scripts/setup.sh (run by `scripts/setup.sh web`, once its packages are in):
# SDL2 and SQLite from Debian's source packages, built with emscripten into build/web-deps once (a
# private APT configuration with a deb-src entry fetches them; the machine's sources are left alone),
# links to the header-only libraries, the browser test's puppeteer-core in web/node_modules, then
# build/web (the page, lawnvale.js, lawnvale.wasm).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/build/web-deps"
jobs=(-j "$(nproc)")
[[ $# -ge 2 && "$1" == -j ]] && jobs=(-j "$2")
export NODE_PATH=/usr/share/nodejs
mkdir -p "$deps"

apt_private() {
    local apt="$deps/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
    local suite
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
        >"$apt/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
    [[ -n "$(ls -A "$apt/lists" 2>/dev/null | grep -v partial)" ]] || apt-get "${opts[@]}" update -qq
    (cd "$deps/src" && apt-get "${opts[@]}" source -qq --download-only "$@")
}

if [[ ! -f "$deps/prefix/lib/libSDL2.a" ]]; then
    echo "setup: building SDL2 for the browser (once, into build/web-deps)"
    apt_private libsdl2
    rm -rf "$deps/src/sdl2" "$deps/sdl2-build"
    dpkg-source -x --skip-patches "$(ls "$deps"/src/libsdl2_*.dsc | head -1)" "$deps/src/sdl2" >/dev/null
    emcmake cmake -S "$deps/src/sdl2" -B "$deps/sdl2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_PTHREADS=ON -DSDL_TEST=OFF -DCMAKE_C_FLAGS=-pthread \
        -DCMAKE_INSTALL_PREFIX="$deps/prefix" >"$deps/sdl2.log" 2>&1 ||
        { tail -20 "$deps/sdl2.log" >&2; exit 1; }
    cmake --build "$deps/sdl2-build" "${jobs[@]}" >>"$deps/sdl2.log" 2>&1 || { tail -20 "$deps/sdl2.log" >&2; exit 1; }
    cmake --install "$deps/sdl2-build" >>"$deps/sdl2.log" 2>&1
fi

if [[ ! -f "$deps/sqlite-gen/sqlite3.c" ]]; then
    echo "setup: making SQLite's amalgamation for the browser (once, into build/web-deps)"
    apt_private sqlite3
    rm -rf "$deps/src/sqlite3" "$deps/sqlite-gen"
    dpkg-source -x "$(ls "$deps"/src/sqlite3_*.dsc | head -1)" "$deps/src/sqlite3" >/dev/null
    mkdir -p "$deps/sqlite-gen"
    (cd "$deps/sqlite-gen" && ../src/sqlite3/configure --disable-tcl >/dev/null && make sqlite3.c) \
        >"$deps/sqlite.log" 2>&1 || { tail -20 "$deps/sqlite.log" >&2; exit 1; }
fi

# The header-only libraries, seen through links so that no other host header reaches emscripten.
mkdir -p "$deps/include"
for d in glm nlohmann fmt fast_float stb; do ln -sfn "/usr/include/$d" "$deps/include/$d"; done

if [[ ! -d "$root/web/node_modules/puppeteer-core" ]]; then
    echo "setup: installing puppeteer-core into web/node_modules"
    (cd "$root/web" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

cd "$root"
cmake --preset web >/dev/null
cmake --build --preset web "${jobs[@]}"
