#!/bin/sh
# Builds the browser build into build-web/play, which the game's server
# serves under /play/. Needs the desktop build in build/ (its upload secret,
# and for the test its server and headless game): ./test.sh and
# ./run.sh --web make it first.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$root/build"
web="$root/build-web"
export NODE_PATH=/usr/share/nodejs  # Emscripten's JavaScript optimiser needs Debian's acorn

if [ ! -f "$native/upload_secret.txt" ]; then
  echo "build-web: configure the desktop build in $native first" >&2
  exit 1
fi
sh "$root/tools/build-web-libs.sh" "$web"
# The page signs uploads with the same secret as the desktop game, so the
# desktop build's server takes them.
cp "$native/upload_secret.txt" "$web/upload_secret.txt"
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release -DDRAVENKA_NATIVE_BUILD="$native" >/dev/null
cmake --build "$web" -j"$(nproc)"
