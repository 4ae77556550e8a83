#!/usr/bin/env bash
# The Python package's checks, for .ci/run: Debian's Python packages (apt-get, when run as
# root), a virtual environment that sees them, `pip install` of python/ (which builds the
# C library and the program with CMake), then pytest.
# Usage: python/ci.sh [VENV_DIR]   (default: build-python-venv at the top of the checkout)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
venv=${1:-$top/build-python-venv}
# Debian's interpreter: the one its python3-* packages are installed for.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

log() { printf '\n==== %s\n' "$*"; }

need=()
"$python" -c 'import ensurepip' 2>/dev/null || need+=(python3-venv)
"$python" -m pip --version >/dev/null 2>&1 || need+=(python3-pip)
"$python" -c 'import setuptools, wheel' 2>/dev/null || need+=(python3-setuptools python3-wheel)
"$python" -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
"$python" -c 'import dask.bag, distributed' 2>/dev/null || need+=(python3-dask python3-distributed)
"$python" -c 'import pandas' 2>/dev/null || need+=(python3-pandas)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
if [ ${#need[@]} -gt 0 ]; then
  if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    log "installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${need[@]}" python3-dev >/dev/null
  else
    echo "python/ci.sh: missing ${need[*]} (install them, or run as root where apt-get exists)" >&2
    exit 1
  fi
fi

log "python package: venv at $venv, pip install (builds libmivra.so and the program)"
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --no-build-isolation --no-index --quiet "$here"

log "python package: pytest"
unset MIVRA_SEARCH_PATH DJDIR MIVRA_LIBRARY MIVRA_PROGRAM
# From the tests' folder, so that `import mivra` is the installed package.
cd "$here/tests"
"$venv/bin/python" -m pytest -p no:cacheprovider -q -rfEs .
