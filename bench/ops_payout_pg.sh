#!/usr/bin/env bash
# Payout requests on PostgreSQL: committed requests per second of the
# store's writer (PayoutStore on PostgreSQL: batches of the waiting requests,
# their flags, one durable commit each, synchronous_commit on) at 16 and 64
# producers that each wait for their commit before the next, beside the
# disk's fsync latency (pg_test_fsync, the method PostgreSQL's WAL uses);
# then the console's search over ROWS stored requests on PostgreSQL and on
# SQLite, filled alike. The PostgreSQL runs on a data folder under the build
# folder (a disk, never tmpfs), with its durability settings as shipped.
# Goals: at least 5,000 committed requests/s; each search under 20 ms at
# 1,000,000 requests.
#
#   bench/ops_payout_pg.sh [BUILD_DIR]           the measurement (OPS_BENCH_SECONDS per run, default 5; OPS_BENCH_ROWS, default 1000000)
#   bench/ops_payout_pg.sh --smoke [BUILD_DIR]   half a second of writes and a search over 10,000 requests
#
# OPS_BENCH_ROUNDS=N repeats the writer runs N times (default 1);
# OPS_BENCH_BEFORE=OTHER_BUILD runs that build's writer in turns with this
# one's on the same PostgreSQL, each on a database of its own (the machine is
# shared: only figures from one run compare); OPS_BENCH_ROWS=0 leaves out
# the search.
#
# Exit 77 (skipped) without PostgreSQL installed, unless CI is set.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
seconds="${OPS_BENCH_SECONDS:-5}"
rows="${OPS_BENCH_ROWS:-1000000}"
if [ "$smoke" = 1 ]; then seconds=0.5; rows=10000; fi
load_bin="$build/bench/payout_pg_load"
ops_bin="$build/clicker-ops"
[ -x "$load_bin" ] || { echo "no $load_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$ops_bin" ] || { echo "no $ops_bin; build first (tools/build.sh)" >&2; exit 1; }
. "$root/bench/lib/postgres.sh"
pg_find

work="$(mktemp -d "$build/bench-pg.XXXXXX")"
[ "$(id -u)" -eq 0 ] && chown nobody "$work"  # pg_test_fsync writes here as the cluster's user
cleanup() {
  pg_stop
  rm -rf "$work"
}
trap cleanup EXIT

pg_start "$work/data" "max_connections = 50" "shared_buffers = '512MB'"
port="$pg_port"
psql() { "$pg_bin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres "$@"; }

method="$(psql -At -c 'SHOW wal_sync_method' postgres)"
echo "postgres=$("$pg_bin/postgres" --version | awk '{print $3}') data=$work fsync=$(psql -At -c 'SHOW fsync' postgres) synchronous_commit=$(psql -At -c 'SHOW synchronous_commit' postgres) wal_sync_method=$method"
# The disk's flush latency beside the figures: one 8 kB write and its sync, as the WAL does.
if [ "$smoke" = 1 ]; then
  # A smoke run needs only the method's line, from the first group of
  # tests: the rest (some 15 s, the longest of the test phase) is cut.
  pg_as "$pg_bin/pg_test_fsync" -s 1 -f "$work/fsync.test" >"$work/fsync.log" 2>&1 &
  fsync_pid=$!
  for _ in $(seq 300); do
    grep -q -E "^ *$method .*ops/sec" "$work/fsync.log" && break
    kill -0 "$fsync_pid" 2>/dev/null || break
    sleep 0.1
  done
  # The tool itself, or its child when a wrapper stands between them.
  pkill -TERM -P "$fsync_pid" 2>/dev/null || kill "$fsync_pid" 2>/dev/null || true
  wait "$fsync_pid" 2>/dev/null || true
else
  pg_as "$pg_bin/pg_test_fsync" -s 2 -f "$work/fsync.test" >"$work/fsync.log" 2>&1 || true
fi
awk -v m="$method" '$1 == m && /ops\/sec/ { print "fsync_method=" m " fsync_ops_per_s=" $2 " fsync_usecs=" $4; exit }' "$work/fsync.log"

for db in writes search before; do psql -c "CREATE DATABASE $db" postgres; done
url="postgresql://postgres@127.0.0.1:$port"
"$ops_bin" migrate --database "$url/writes" >/dev/null
"$ops_bin" migrate --database "$url/search" >/dev/null
before="${OPS_BENCH_BEFORE:-}"
if [ -n "$before" ]; then
  [ -x "$before/bench/payout_pg_load" ] || { echo "no $before/bench/payout_pg_load" >&2; exit 1; }
  "$before/clicker-ops" migrate --database "$url/before" >/dev/null
fi

for round in $(seq "${OPS_BENCH_ROUNDS:-1}"); do
  for producers in 16 64; do
    if [ -n "$before" ]; then
      printf 'round=%s build=before ' "$round"
      "$before/bench/payout_pg_load" writer --database "$url/before" --producers "$producers" --seconds "$seconds"
      printf 'round=%s build=this ' "$round"
    fi
    "$load_bin" writer --database "$url/writes" --producers "$producers" --seconds "$seconds"
  done
done
[ "$rows" = 0 ] && exit 0
"$load_bin" search --database "$url/search" --sqlite "$work/search.db" --rows "$rows" --runs "$([ "$smoke" = 1 ] && echo 3 || echo 21)"
