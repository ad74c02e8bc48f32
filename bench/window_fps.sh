#!/usr/bin/env bash
# Frames a second of the level in the window under Xvfb at 540 x 960: a scripted drive over the field
# with the time split into simulation and drawing (lawnvale --stats). The run starts on the start
# screen, so a second run that only waits for the level is taken off: the last line is the level's.
# Usage: bench/window_fps.sh [BUILD] [GPU]   (GPU: auto, the default, gl or cpu, as --gpu)
set -euo pipefail
build="${1:-build/release}"
gpu="${2:-auto}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
cat >"$data/boot.txt" <<'SCRIPT'
wait-scene 1
SCRIPT
cat >"$data/drive.txt" <<'SCRIPT'
wait-scene 1
drive-to 6 6
drive-to 2 6
drive-to 2 1
drive-to 10 1
drive-to 6 6
drive-to 2 6
drive-to 2 1
drive-to 10 1
SCRIPT
run() {
    xvfb-run -a -s '-screen 0 1280x1024x24' "$build/lawnvale" --mute --gpu "$gpu" --window 540x960 --data-dir "$data/$1" \
        --script "$data/$1.txt" --stats 2>&1 | grep '^stats:'
}
boot=$(run boot | head -1)
drive=$(run drive)
echo "$drive"
# "N frames simulated, M drawn ... simulation S ms a frame, drawing D ms a frame"
read -r n1 m1 s1 d1 < <(sed -E 's/.* ([0-9]+) frames simulated, ([0-9]+) drawn.*simulation ([0-9.]+) ms.*drawing ([0-9.]+) ms.*/\1 \2 \3 \4/' <<<"$boot")
read -r n2 m2 s2 d2 < <(head -1 <<<"$drive" | sed -E 's/.* ([0-9]+) frames simulated, ([0-9]+) drawn.*simulation ([0-9.]+) ms.*drawing ([0-9.]+) ms.*/\1 \2 \3 \4/')
awk -v n1="$n1" -v m1="$m1" -v s1="$s1" -v d1="$d1" -v n2="$n2" -v m2="$m2" -v s2="$s2" -v d2="$d2" 'BEGIN {
    s = (s2 * n2 - s1 * n1) / (n2 - n1); d = (d2 * m2 - d1 * m1) / (m2 - m1)
    printf "level: %d frames; simulation %.2f ms a frame, drawing %.2f ms a frame: %.2f ms unpaced (%.0f frames a second), simulation %.2f of the frame\n", n2 - n1, s, d, s + d, 1000 / (s + d), s / (s + d)
}'
