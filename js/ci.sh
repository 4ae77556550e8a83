#!/usr/bin/env bash
# The JavaScript package's checks, for .ci/run and the README's test command: Debian's
# emscripten and Node.js (apt-get, when run as root), the WebAssembly build (npm run
# build), then its tests with Node's test runner against the native program of build/.
# Usage: js/ci.sh [PROGRAM]   (default: build/mivra at the top of the checkout)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
program=${1:-$top/build/mivra}

log() { printf '\n==== %s\n' "$*"; }

need=()
command -v emcc >/dev/null 2>&1 || need+=(emscripten)
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
if [ ${#need[@]} -gt 0 ]; then
  if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    log "installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "js/ci.sh: missing ${need[*]} (install them, or run as root where apt-get exists)" >&2
    exit 1
  fi
fi

log "javascript package: WebAssembly build (npm run build)"
cd "$here"
npm run --silent build

log "javascript package: node --test"
unset MIVRA_SEARCH_PATH DJDIR
MIVRA_PROGRAM=$program node --test test/
