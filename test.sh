#!/bin/sh
# Installs what is missing, builds everything and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the browser build in Debian's Chromium.
set -eu
cd "$(dirname "$0")"
sh tools/install-deps.sh
jobs="$(nproc)"

# CTest starts the server tests' PostgreSQL clusters and removes them after, also when
# tests fail; this removes them when the run itself is cut short.
remove_clusters() {
  for link in build*/tests/server/postgres-*-cluster; do
    [ -e "$link" ] && sh tools/pg_cluster.sh stop "$link" || true
  done
}
trap remove_clusters EXIT
trap 'exit 130' INT TERM HUP

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDRAVENKA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

sh tools/build-web.sh
(cd build-web && ctest --output-on-failure)
