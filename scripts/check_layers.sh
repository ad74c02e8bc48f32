#!/usr/bin/env bash
# The layering: platform/ includes nothing of the game, and the game folders include no SDL, GL, EGL
# or SQLite header. Inside platform/, no include runs back up: core includes none of prefs, sdk,
# render, audio or ui; render and ui include no sdk. Prints every include that breaks it and exits 1;
# silent and 0 when all is well.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

game_folders=(gameplay coverage garage frontend ads analytics notifications scenes)
status=0

# Source files of the given folders that exist, one a line.
sources() {
    local dirs=()
    for d in "$@"; do [[ -d $d ]] && dirs+=("$d"); done
    ((${#dirs[@]})) || return 0
    find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' \)
}

report() { # pattern, message, files...
    local pattern=$1 message=$2
    shift 2
    (($#)) || return 0
    local hits
    if hits=$(grep -HnE "$pattern" "$@"); then
        echo "$hits" | sed "s|\$|   <- $message|"
        status=1
    fi
}

mapfile -t platform_files < <(sources platform)
game_pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(IFS='|'; echo "${game_folders[*]}")|app)/"
report "$game_pattern" "platform/ includes the game" "${platform_files[@]}"

# An include of one of the platform/ modules named.
platform_pattern() { echo "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]platform/($(IFS='|'; echo "$*"))/"; }
mapfile -t core_files < <(sources platform/core)
report "$(platform_pattern prefs sdk render audio ui)" "platform/core/ includes a module above it" "${core_files[@]}"
mapfile -t render_files < <(sources platform/render platform/ui)
report "$(platform_pattern sdk)" "the renderer or the UI includes the outside services" "${render_files[@]}"

mapfile -t game_files < <(sources "${game_folders[@]}")
backend_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[._]|GL/|GLES[0-9]*/|EGL/|KHR/|epoxy/|glad/|sqlite3)'
report "$backend_pattern" "a game folder includes a window, GL or SQLite header" "${game_files[@]}"

exit $status
