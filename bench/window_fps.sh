#!/usr/bin/env bash
# Frames a second of the level in the window under Xvfb at 540 x 960: a scripted drive over the field
# with the time split into simulation and drawing (lawnvale --stats). Usage: bench/window_fps.sh [BUILD]
set -euo pipefail
build="${1:-build/release}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
cat >"$data/drive.txt" <<'SCRIPT'
drive-to 6 6
drive-to 2 6
drive-to 2 1
drive-to 10 1
SCRIPT
xvfb-run -a -s '-screen 0 1280x1024x24' "$build/lawnvale" --mute --window 540x960 --data-dir "$data" \
    --script "$data/drive.txt" --stats 2>&1 | grep '^stats:'
