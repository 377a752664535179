#!/bin/sh
# Installs the Debian packages that building, running and testing need, and
# the browser test's npm package. Skips apt entirely when they are all
# present. Works as root or, through sudo, as a normal user.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"

# libboost-dev brings Boost.Beast and Asio, the game server's HTTP layer; nginx and wrk
# are what the server's load benchmark measures it against.
# The browser build: Emscripten (its JavaScript optimiser needs acorn),
# dpkg-source for the libraries it builds from Debian's sources (FreeType and
# libmd among them), and Chromium for its test. libpq-dev lets the server keep
# the total in PostgreSQL; postgresql is what its tests run in throwaway
# clusters of their own (tools/pg_cluster.sh).
PACKAGES="build-essential cmake pkg-config python3
libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libx11-dev
libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libsqlite3-dev libgtest-dev libboost-dev
xvfb xauth x11-utils xdotool imagemagick
nginx wrk
emscripten node-acorn dpkg-dev libfreetype-dev libmd0 chromium
libpq-dev postgresql"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# Node.js may come from another packager than Debian's, with npm inside it.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "These Debian packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
  fi
  # The benchmark runs nginx itself on a loopback port, and the tests run PostgreSQL in
  # clusters of their own; installing them must start neither the system's web server
  # nor its database. A policy-rc.d that refuses is how Debian says so, for this
  # install only.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    trap '$SUDO rm -f "$policy"' EXIT
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
  fi
  $SUDO apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

# playwright-core drives the installed Chromium; it downloads no browser.
web_tests="$root/tests/web"
wanted=$(sed -n 's/.*"playwright-core": *"\([^"]*\)".*/\1/p' "$web_tests/package.json")
have=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$web_tests/node_modules/playwright-core/package.json" 2>/dev/null | head -n 1)
if [ "$have" != "$wanted" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund)
fi
