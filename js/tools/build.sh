#!/bin/sh
# Builds the package with Debian's emscripten (npm run build): dist/mivra.js, the library
# as one ES module with its WebAssembly inside; dist/mivra-cli.cjs, the program for Node
# (bin/mivra.js); share/mivra, the program's data folder.
set -eu
cd "$(dirname "$0")/.."
# Debian's emcc runs parts of itself on Node and needs acorn, which Debian keeps in
# /usr/share/nodejs (package node-acorn).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "${MIVRA_JOBS:-$(nproc)}"
