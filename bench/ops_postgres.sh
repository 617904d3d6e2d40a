#!/usr/bin/env bash
# clicker-ops on SQLite and on PostgreSQL, and two on PostgreSQL behind
# nginx, side by side in one run: the /config 304 (If-None-Match) per second
# from wrk at 16 and 64 connections, for one SQLite server (straight and
# behind nginx), one PostgreSQL server (straight and behind nginx) and two
# PostgreSQL servers behind the same nginx. The servers are held with taskset
# to the lower half of the cores, each to half of that with as many threads;
# nginx and wrk to the upper half (PostgreSQL, idle for /config, anywhere).
# The upstreams are listeners of one nginx, so one server and two are
# measured through the same proxy.
# Then payouts committed per second in the same columns (wrk posting a 2 KB
# form), counted in the store that holds them: see the end of the script.
# Goals: two servers behind nginx serve /config at least 1.6x one behind it;
# payouts on PostgreSQL at least 5,000 committed a second.
# Figures are reported against the goals, never asserted.
#
#   bench/ops_postgres.sh [BUILD_DIR]           the measurement
#   bench/ops_postgres.sh --smoke [BUILD_DIR]   start everything, check each answer, stop
#
# Environment: OPS_BENCH_SECONDS per run (default 5), OPS_CONNECTIONS (default
# "16 64"), OPS_LOAD_THREADS (wrk's threads, default 4), OPS_CPUS_A,
# OPS_CPUS_B and OPS_CPUS_PROXY (taskset lists of the two servers and of
# nginx with wrk), NGINX_WORKERS (default the proxy's cores), OPS_PG_DIR (the folder PostgreSQL's
# data goes in, default a temporary folder on the disk of /var/tmp: not
# tmpfs, so the payouts' commits pay for real syncs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
seconds="${OPS_BENCH_SECONDS:-5}"
counts="${OPS_CONNECTIONS:-16 64}"
load_threads="${OPS_LOAD_THREADS:-4}"
cores="$(nproc)"
# The lower half of the cores is the servers', split in two: one server may
# use only its half of them, and nginx and wrk (on the upper half) never take
# a server's core, so what two add over one is the servers' own.
share=$(( cores / 4 ))
[ "$share" -ge 1 ] || share=1
cpus_a="${OPS_CPUS_A:-0-$(( share - 1 ))}"
cpus_b="${OPS_CPUS_B:-$(( cores > 1 ? share : 0 ))-$(( cores > 1 ? 2 * share - 1 : 0 ))}"
cpus_proxy="${OPS_CPUS_PROXY:-$(( cores > 2 ? 2 * share : 0 ))-$(( cores - 1 ))}"
nginx_workers="${NGINX_WORKERS:-$(taskset -c "$cpus_proxy" nproc)}"
ops_bin="$build/clicker-ops"
nginx_bin="${NGINX:-/usr/sbin/nginx}"
[ -x "$ops_bin" ] || { echo "no $ops_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$nginx_bin" ] || { echo "no nginx at $nginx_bin (Debian package nginx, in tools/packages.txt)" >&2; exit 1; }
. "$root/bench/lib/postgres.sh"
pg_find
if [ "$smoke" = 0 ]; then command -v wrk >/dev/null || { echo "no wrk (Debian package wrk)" >&2; exit 1; }; fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

work="$(mktemp -d "${OPS_PG_DIR:-/var/tmp}/clicker-ops-pg-bench.XXXXXX")"
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  pg_stop
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # URL: until it answers, for at most 10 s
  for _ in $(seq 100); do curl -s --max-time 1 -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  return 1
}
etag_of() { curl -s --max-time 5 -D - -o /dev/null "$1" | tr -d '\r' | awk 'tolower($1) == "etag:" { print $2 }'; }

# PostgreSQL with its data on disk, fsync on: the shape payouts are measured in.
pg_start "$work/pg" "max_connections = 200"
database="$pg_url/postgres"
"$ops_bin" migrate --database "$database" > "$work/migrate.log" 2>&1 || { cat "$work/migrate.log" >&2; exit 1; }

# clicker-ops NAME CPUS [FLAGS...] on a free port, held to CPUS with as many threads.
start_server() {
  local name="$1" cpus="$2"; shift 2
  local threads; threads="$(taskset -c "$cpus" nproc)"
  : > "$work/$name.log"
  taskset -c "$cpus" "$ops_bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/$name" \
    --config "$root/ops/config.example.json" --threads "$threads" --max-connections-per-address 100000 "$@" \
    > "$work/$name.log" 2>&1 &
  pids+=($!)
  printf -v "pid_$name" '%s' "$!"
  local port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/$name.log" >&2; exit 1; }
  wait_for "http://127.0.0.1:$port/health"
  printf -v "port_$name" '%s' "$port"
}
start_server sqlite "$cpus_a"
start_server pg_a "$cpus_a" --database "$database" --load-config-file  # puts the file into the database for both
start_server pg_b "$cpus_b" --database "$database"

# One nginx, two listeners: one proxies to the first PostgreSQL server, one
# to both. The proxy settings are those of deploy/nginx-clicker-ops-two-servers.conf
# without TLS (the figures are of the servers, not of the handshakes).
one_port="$(free_port)" two_port="$(free_port)" sqlite_port="$(free_port)"
mkdir -p "$work/nginx/temp"
upstream_options="max_fails=1 fail_timeout=5s"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $nginx_workers;
worker_rlimit_nofile 16384;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  keepalive_requests 1000000;
  upstream sqlite { server 127.0.0.1:$port_sqlite $upstream_options; keepalive 64; }
  upstream one { server 127.0.0.1:$port_pg_a $upstream_options; keepalive 64; }
  upstream two { server 127.0.0.1:$port_pg_a $upstream_options; server 127.0.0.1:$port_pg_b $upstream_options; keepalive 64; }
  proxy_http_version 1.1;
  proxy_set_header Connection "";
  proxy_set_header Host \$host;
  proxy_set_header X-Forwarded-For \$remote_addr;
  proxy_next_upstream error timeout http_502 http_503;
  proxy_next_upstream_tries 2;
  server { listen 127.0.0.1:$sqlite_port; location / { proxy_pass http://sqlite; } }
  server { listen 127.0.0.1:$one_port; location / { proxy_pass http://one; } }
  server { listen 127.0.0.1:$two_port; location / { proxy_pass http://two; } }
}
CONF
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work/nginx"
"${_pg_user[@]}" taskset -c "$cpus_proxy" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
nginx_pid=$!
wait_for "http://127.0.0.1:$two_port/health"

# Every server serves the same document under the same ETag, so a 304 through
# nginx does not depend on which server answers.
etag="$(etag_of "http://127.0.0.1:$port_sqlite/config")"
[ -n "$etag" ] || { echo "no ETag on /config" >&2; exit 1; }
targets="sqlite=$port_sqlite sqlite_nginx=$sqlite_port pg=$port_pg_a pg_b=$port_pg_b pg_nginx=$one_port two_nginx=$two_port"
for target in $targets; do
  url="http://127.0.0.1:${target#*=}/config"
  [ "$(etag_of "$url")" = "$etag" ] || { echo "${target%=*}: another ETag on /config" >&2; exit 1; }
  got="$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$url")"
  [ "$got" = 304 ] || { echo "${target%=*}: $got, not 304, for /config with its ETag" >&2; exit 1; }
done
# Both servers of the pair answer through nginx.
for _ in 1 2 3 4; do curl -s --max-time 5 -o /dev/null "http://127.0.0.1:$two_port/health"; done
for name in pg_a pg_b; do
  grep -q "GET /health 204" "$work/$name.log" || sleep 1
  grep -q "GET /health 204" "$work/$name.log" || { echo "$name got nothing through nginx" >&2; exit 1; }
done
if [ "$smoke" = 1 ]; then
  echo "clicker-ops on SQLite, on PostgreSQL and two behind nginx answer /config 304 with one ETag"
  exit 0
fi

rate() {  # CONNECTIONS PORT: /config 304s a second from wrk
  taskset -c "$cpus_proxy" wrk -t "$(( $1 < load_threads ? $1 : load_threads ))" -c "$1" -d "${seconds}s" --timeout 2s \
    -H "If-None-Match: $etag" "http://127.0.0.1:$2/config" |
    awk '/^Requests\/sec:/ { printf "%d", $2 } /Non-2xx or 3xx/ { bad = 1 } END { if (bad) printf "!" }'
}

# CPU time (utime + stime, clock ticks) of the processes, all their threads.
ticks() {
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] && total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") ))
  done
  echo "$total"
}
nginx_pids() { echo "$nginx_pid" $(ps -o pid= --ppid "$nginx_pid" 2>/dev/null); }
# A rate through nginx into `got`, and the cores the servers and nginx kept
# busy meanwhile into `busy`: which of them held the rate back.
measure() {  # CONNECTIONS PORT
  local ops_before nginx_before
  ops_before="$(ticks "$pid_pg_a" "$pid_pg_b")"
  nginx_before="$(ticks $(nginx_pids))"
  got="$(rate "$1" "$2")"
  busy="$(awk -v o="$(( $(ticks "$pid_pg_a" "$pid_pg_b") - ops_before ))" \
    -v n="$(( $(ticks $(nginx_pids)) - nginx_before ))" -v t="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "servers %.1f, nginx %.1f", o / t / s, n / t / s }')"
}

echo "clicker-ops $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u +%Y-%m-%d), $cores cores;" \
  "servers on cores $cpus_a and $cpus_b, $(taskset -c "$cpus_a" nproc) threads each;" \
  "nginx ($nginx_workers workers) and wrk on cores $cpus_proxy;" \
  "wrk $load_threads threads, ${seconds} s a run; PostgreSQL $("$pg_bin/postgres" --version | awk '{ print $3 }')"
busy_lines=()
printf '%-12s %5s %10s %10s %10s %10s %10s %8s\n' route conns sqlite sqlite+ngx pg pg+ngx 2pg+ngx "2/1 ngx"
for connections in $counts; do
  sqlite="$(rate "$connections" "$port_sqlite")"
  sqlite_nginx="$(rate "$connections" "$sqlite_port")"
  pg="$(rate "$connections" "$port_pg_a")"
  measure "$connections" "$one_port"
  pg_nginx="$got" one_busy="$busy"
  measure "$connections" "$two_port"
  two_nginx="$got" two_busy="$busy"
  ratio="$(awk -v a="${two_nginx%!}" -v b="${pg_nginx%!}" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')"
  printf '%-12s %5s %10s %10s %10s %10s %10s %8s\n' "/config 304" "$connections" "$sqlite" "$sqlite_nginx" "$pg" \
    "$pg_nginx" "$two_nginx" "$ratio"
  busy_lines+=("  $connections connections, cores busy: pg+ngx $one_busy; 2pg+ngx $two_busy")
done
printf '%s\n' "${busy_lines[@]}"
echo "goal: 2pg+ngx at least 1.6x pg+ngx at each count (a ! after a rate: wrk saw answers other than 2xx/3xx)"

# ---- Payouts committed per second ------------------------------------------
# wrk posts a 2 KB form at each count to one SQLite server, one PostgreSQL
# server, the same behind nginx and the pair behind nginx; every 200 is a
# committed row, so the rows added are counted after each run where the
# payouts live: in PostgreSQL once the payout store has its back end there
# (`migrate` made the table), until then in each server's ops.db, and the
# "pg" columns are then those servers' SQLite. Goal: at least 5,000
# committed requests/s on PostgreSQL. Beside them, the sync latency of the
# disk PostgreSQL's data is on.
fsync_usec="$("$pg_bin/pg_test_fsync" -s 1 -f "$work/fsync.test" 2>/dev/null |
  awk '/fdatasync/ && /usecs\/op/ { print $(NF - 1); exit }')"
rm -f "$work/fsync.test"
python3 - > "$work/form" <<'PY'
import base64, os, urllib.parse
print(urllib.parse.urlencode({"email": "mira.holt@example.org", "report": base64.b64encode(os.urandom(1400)).decode(),
                              "payment_system": "Bank transfer", "payment_details": "DE89 3704 0044 0532 0130 00"}),
      end="")
PY
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = [==[$(cat "$work/form")]==]
LUA
payouts_on_pg="$("$pg_bin/psql" "$database" -tAc "SELECT to_regclass('public.payouts') IS NOT NULL")"
payout_rows() {  # SERVER...: the rows of the payouts they store
  # The SQLite server keeps its own in its ops.db, wherever the others keep theirs.
  if [ "$payouts_on_pg" = t ] && [ "$1" != "$work/sqlite/ops.db" ]; then
    "$pg_bin/psql" "$database" -tAc "SELECT count(*) FROM payouts"
    return
  fi
  python3 - "$@" <<'PY'
import sqlite3, sys
total = 0
for name in sys.argv[1:]:
    db = sqlite3.connect("file:" + name + "?mode=ro", uri=True)
    total += db.execute("SELECT COUNT(*) FROM payouts").fetchone()[0]
print(total)
PY
}
payout_rate() {  # CONNECTIONS PORT SERVER...: committed/s, or why not
  local connections="$1" port="$2"; shift 2
  local files=() name
  for name in "$@"; do files+=("$work/$name/ops.db"); done
  local before out answered added
  before="$(payout_rows "${files[@]}")"
  out="$(taskset -c "$cpus_proxy" wrk -t "$(( connections < load_threads ? connections : load_threads ))" \
    -c "$connections" -d "${seconds}s" -s "$work/post.lua" "http://127.0.0.1:$port/payout")"
  answered="$(awk '/requests in/ { print $1 }' <<<"$out")"
  added=$(( $(payout_rows "${files[@]}") - before ))
  if grep -q "Non-2xx or 3xx" <<<"$out"; then printf 'errors'; return; fi
  # Every 200 is a committed row; one in flight when wrk stops may add one more.
  if [ "$added" -lt "$answered" ]; then printf 'lost'; return; fi
  awk '/^Requests\/sec:/ { printf "%d", $2 }' <<<"$out"
}
where="$([ "$payouts_on_pg" = t ] && echo "PostgreSQL" || echo "each server's ops.db: the payout store is not on PostgreSQL yet")"
echo "payouts committed per second (the pg columns' rows in $where); fdatasync on the disk of $work: ${fsync_usec:-?} us/op (pg_test_fsync)"
printf '%-12s %5s %10s %10s %10s %10s\n' route conns sqlite pg pg+ngx 2pg+ngx
for connections in $counts; do
  printf '%-12s %5s %10s %10s %10s %10s\n' "POST /payout" "$connections" \
    "$(payout_rate "$connections" "$port_sqlite" sqlite)" "$(payout_rate "$connections" "$port_pg_a" pg_a)" \
    "$(payout_rate "$connections" "$one_port" pg_a)" "$(payout_rate "$connections" "$two_port" pg_a pg_b)"
done
[ "$payouts_on_pg" = t ] && echo "goal: pg and 2pg+ngx at least 5,000 committed requests/s"
exit 0
