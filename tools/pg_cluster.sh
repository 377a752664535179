#!/bin/sh
# A throwaway PostgreSQL cluster in a temporary folder, for the server's tests, its load
# benchmark, and for trying several servers on one database. It listens only on a Unix
# socket inside that folder, so it needs no port and nothing else on the machine sees it.
#
#   tools/pg_cluster.sh start [--durable] LINK...  make one for each LINK and start it;
#                                                  LINK, a file, then names its folder (a
#                                                  cluster LINK still names is removed first)
#   tools/pg_cluster.sh restart LINK [fast|immediate]
#   tools/pg_cluster.sh stop LINK...               stop each, remove its folder and LINK
#
# The folder holds `uri` (a postgresql:// URI of the database `dravenka`, without the
# password), `password`, and `pgpass` (a password file for PGPASSFILE). Without --durable
# the cluster does not fsync: it is for tests, where only the machine's crash could lose
# what a process crash cannot.
#
# PostgreSQL refuses to run as root; for root the cluster runs as the system user
# dravenka-pg, made here when missing.
set -eu

cluster_user=dravenka-pg
database=dravenka
role=dravenka

usage() {
  echo "usage: $0 start [--durable] LINK... | restart LINK [fast|immediate] | stop LINK..." >&2
  exit 2
}

die() {
  echo "pg_cluster: $*" >&2
  exit 1
}

bindir() {
  found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$found" ] && [ -x "$found/initdb" ]; then
    echo "$found"
  elif command -v initdb >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
  else
    die "initdb not found: install Debian's postgresql (tools/install-deps.sh does)"
  fi
}

is_root() { [ "$(id -u)" -eq 0 ]; }

# Two clusters may be set up at once; whichever comes second finds the user made.
ensure_cluster_user() {
  tries=0
  until id -u "$cluster_user" >/dev/null 2>&1; do
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$cluster_user" 2>/dev/null || true
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || die "cannot create the system user $cluster_user"
    id -u "$cluster_user" >/dev/null 2>&1 || sleep 0.2
  done
}

as_cluster_user() {
  if is_root; then
    runuser -u "$cluster_user" -- "$@"
  else
    "$@"
  fi
}

# The folder LINK names, only if it is one of ours: a damaged LINK must not remove anything else.
linked_folder() {
  [ -f "$1" ] || return 1
  folder=$(cat "$1")
  case "$folder" in
    */dravenka-pg-*) [ -d "$folder" ] && echo "$folder" ;;
    *) return 1 ;;
  esac
}

stop_cluster() {
  link=$1
  if folder=$(linked_folder "$link"); then
    if [ -f "$folder/data/postmaster.pid" ]; then
      as_cluster_user "$(bindir)/pg_ctl" -D "$folder/data" stop -m immediate -w >/dev/null 2>&1 || true
      # pg_ctl gone wrong must still not leave the server running.
      pid=$(head -n 1 "$folder/data/postmaster.pid" 2>/dev/null || true)
      [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
  fi
  rm -f "$link"
}

start_cluster() {
  link=$1
  durable=$2
  stop_cluster "$link"
  bin=$(bindir)
  if is_root; then
    ensure_cluster_user
    parent=/tmp
  else
    parent=${TMPDIR:-/tmp}
  fi
  folder=$(mktemp -d "$parent/dravenka-pg-XXXXXX")
  echo "$folder" >"$link"
  # A socket path longer than this does not fit in sockaddr_un.
  [ ${#folder} -le 90 ] || die "the folder's path is too long for a Unix socket: $folder"
  umask 077
  tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 >"$folder/password"
  printf '*:*:*:%s:%s\n' "$role" "$(cat "$folder/password")" >"$folder/pgpass"
  printf 'postgresql://%s@/%s?host=%s\n' "$role" "$database" "$folder" >"$folder/uri"
  is_root && chown -R "$cluster_user:$cluster_user" "$folder"

  as_cluster_user "$bin/initdb" -D "$folder/data" -U "$role" --auth=scram-sha-256 \
    --pwfile="$folder/password" -E UTF8 --locale=C -N >"$folder/initdb.log" 2>&1 ||
    die "initdb failed: $(tail -n 5 "$folder/initdb.log")"
  {
    echo "listen_addresses = ''"
    echo "unix_socket_directories = '$folder'"
    echo "max_connections = 400"
    [ "$durable" = yes ] || echo "fsync = off"
  } >>"$folder/data/postgresql.conf"
  as_cluster_user "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 start >/dev/null ||
    die "the cluster did not start: $(tail -n 5 "$folder/server.log")"
  PGPASSFILE="$folder/pgpass" "$bin/psql" -X -q -h "$folder" -U "$role" -d postgres \
    -c "CREATE DATABASE $database" >/dev/null || die "cannot create the database $database"
  echo "$folder"
}

restart_cluster() {
  folder=$(linked_folder "$1") || die "no cluster named by $1"
  as_cluster_user "$(bindir)/pg_ctl" -D "$folder/data" -l "$folder/server.log" -m "$2" -w -t 60 restart >/dev/null ||
    die "the cluster did not restart: $(tail -n 5 "$folder/server.log")"
}

[ $# -ge 2 ] || usage
command=$1
shift
case "$command" in
  start)
    durable=no
    if [ "$1" = --durable ]; then
      durable=yes
      shift
    fi
    [ $# -ge 1 ] || usage
    for link in "$@"; do start_cluster "$link" "$durable"; done
    ;;
  restart)
    mode=${2:-fast}
    case "$mode" in fast | immediate) restart_cluster "$1" "$mode" ;; *) usage ;; esac
    ;;
  stop)
    for link in "$@"; do stop_cluster "$link"; done
    ;;
  *) usage ;;
esac
