#!/bin/sh
# Installs what is missing, builds the game and starts it in a window.
# Arguments go to the game (see ./run.sh --help).
set -eu
cd "$(dirname "$0")"
sh tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target dravenka dravenka-server
exec build/src/dravenka "$@"
