#!/usr/bin/env bash
# Serves the web build (build/web, from scripts/setup.sh web) on 127.0.0.1 with the cross-origin
# isolation headers its threads need, and prints the address to open.
# Usage: scripts/serve-web.sh [PORT]   (default 8080)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8080}"
[[ "$port" =~ ^[0-9]+$ ]] && ((port <= 65535)) || { echo "usage: scripts/serve-web.sh [PORT]" >&2; exit 2; }
[[ -f "$root/build/web/lawnvale.wasm" ]] || { echo "serve-web: no web build: run scripts/setup.sh web first" >&2; exit 1; }
exec node "$root/web/serve.js" "$root/build/web" "$port"
