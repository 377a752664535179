#!/bin/sh
# Installs what is missing, builds the game and starts it in a window.
# Arguments go to the game (see ./run.sh --help). Unless a server is given
# with --server, or the configured one already answers, the local game
# server runs in the background while the game runs.
#
# ./run.sh --web builds the browser build instead and runs the game's server
# in the foreground for the machine's network, printing the page's address.
set -eu
cd "$(dirname "$0")"
sh tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target dravenka dravenka-server

url=$(sed -n 's/^DRAVENKA_SERVER_URL:STRING=//p' build/CMakeCache.txt)
if [ "${1:-}" = "--web" ]; then
  sh tools/build-web.sh
  port=${url##*:}
  port=${port%%/*}
  data="${XDG_DATA_HOME:-$HOME/.local/share}/dravenka"
  mkdir -p "$data"
  echo "Play in a browser: http://127.0.0.1:$port/play/ on this machine"
  for address in $(hostname -I 2>/dev/null); do
    case "$address" in *:*) continue ;; esac
    echo "  or http://$address:$port/play/ on a phone on the same network"
  done
  echo "(Ctrl+C stops the server)"
  exec build/server/dravenka-server --address 0.0.0.0 --port "$port" --db "$data/server.sqlite"
fi

case " $* " in *" --server "*) url="" ;; esac
server_pid=""
case "$url" in
  http://127.0.0.1:*|http://localhost:*)
    port=${url##*:}
    port=${port%%/*}
    if ! python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 0.5)" "$port" 2>/dev/null; then
      data="${XDG_DATA_HOME:-$HOME/.local/share}/dravenka"
      mkdir -p "$data"
      build/server/dravenka-server --port "$port" --db "$data/server.sqlite" >/dev/null 2>>"$data/server.log" &
      server_pid=$!
      trap 'kill "$server_pid" 2>/dev/null' EXIT INT TERM
      sleep 0.3
    fi
    ;;
esac
status=0
build/src/dravenka "$@" || status=$?
exit "$status"
