# The set-up bench/ops_http.sh and bench/ops_slow_clients.sh share (sourced):
# a clicker-ops and an nginx serving the same documents, both on loopback
# only, in a temporary folder removed with them when the script ends; the
# load generator; the CPU, memory and sockets of each server's processes.
#
# Environment:
#   OPS_THREADS   clicker-ops's --threads and nginx's worker processes (default: the cores)
#   OPS_FLAGS     more clicker-ops flags, word-split (say "--max-connections-per-address 20000")
#   NGINX         the nginx binary (default /usr/sbin/nginx)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ops_bin="$build/clicker-ops"
load_bin="$build/bench/http_load"
nginx_bin="${NGINX:-/usr/sbin/nginx}"
threads="${OPS_THREADS:-$(nproc)}"
[ -x "$ops_bin" ] || { echo "no $ops_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$load_bin" ] || { echo "no $load_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$nginx_bin" ] || { echo "no nginx at $nginx_bin (Debian package nginx, in tools/packages.txt)" >&2; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"
ops_pid=""
nginx_pid=""
stop_servers() {
  [ -n "$ops_pid" ] && kill "$ops_pid" 2>/dev/null && wait "$ops_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  ops_pid=""
  nginx_pid=""
}
cleanup() {
  # Load generators still running end by their own time bound; do not wait for them.
  local job
  for job in $(jobs -p); do kill "$job" 2>/dev/null || true; done
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() {  # URL: until it answers, for at most 10 s
  for _ in $(seq 100); do curl -s --max-time 1 -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  return 1
}
status_of() { curl -s --max-time 5 -o /dev/null -w '%{http_code}' "$@"; }
etag_of() { curl -s --max-time 5 -D - -o /dev/null "$1" | tr -d '\r' | awk 'tolower($1) == "etag:" { print $2 }'; }

# clicker-ops with its request log in the work folder. Its limit of
# connections per address would refuse a loopback benchmark's clients.
start_ops() {
  local extra=(--max-connections-per-address 100000)
  # shellcheck disable=SC2206
  extra+=(${OPS_FLAGS:-})
  : > "$work/ops.log"  # there before the server opens it, for the look below
  "$ops_bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$work/ops-data" --config "$root/ops/config.example.json" \
    --threads "$threads" "${extra[@]}" > "$work/ops.log" 2>&1 &
  ops_pid=$!
  ops_port=""
  for _ in $(seq 100); do
    ops_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/ops.log" || true)"
    [ -n "$ops_port" ] && break
    sleep 0.1
  done
  [ -n "$ops_port" ] || { cat "$work/ops.log" >&2; exit 1; }
  ops="http://127.0.0.1:$ops_port"
  wait_for "$ops/health"
}

# nginx as an ordinary process (as nobody when run as root) with as many
# workers as clicker-ops has threads, serving the very bytes clicker-ops
# serves: /config as a static file (nginx's own ETag, so If-None-Match gives
# 304), /ip/1 as the same small JSON, /health as 204. Needs a running
# clicker-ops to copy the documents from.
start_nginx() {  # [WORKER_CONNECTIONS]; again after a stop: the same server on the same port
  [ -f "$work/nginx/nginx.conf" ] || write_nginx_conf "${1:-4096}"
  "${as_user[@]}" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
  nginx_pid=$!
  nginx="http://127.0.0.1:$nginx_port"
  wait_for "$nginx/health"
}
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
write_nginx_conf() {  # WORKER_CONNECTIONS
  local worker_connections="$1"
  # As many files as a worker may need, within what this shell may give.
  local files=$(( worker_connections * 2 )) hard; hard="$(ulimit -Hn)"
  [ "$hard" != unlimited ] && [ "$files" -gt "$hard" ] && files="$hard"
  mkdir -p "$work/nginx/www" "$work/nginx/temp"
  curl -s --max-time 5 "$ops/config" > "$work/nginx/www/config"
  local ip_body; ip_body="$(curl -s --max-time 5 "$ops/ip/1")"
  nginx_port="$(free_port)"
  cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes $threads;
worker_rlimit_nofile $files;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections $worker_connections; }
http {
  access_log $work/nginx/access.log combined buffer=64k;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /config { default_type application/json; alias $work/nginx/www/config; }
    location = /ip/1 { default_type application/json; return 200 '$ip_body'; }
    location = /health { return 204; }
  }
}
CONF
  [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work/nginx"
  return 0
}


# The processes of a server: clicker-ops's one, nginx's master and workers.
pids_of() {  # ops|nginx
  case "$1" in
    ops) echo "$ops_pid" ;;
    nginx) echo "$nginx_pid" $(ps -o pid= --ppid "$nginx_pid" 2>/dev/null) ;;
  esac
}
# CPU time in clock ticks (utime + stime) of all the processes' threads.
cpu_of() {  # ops|nginx
  local total=0 pid
  for pid in $(pids_of "$1"); do
    [ -r "/proc/$pid/stat" ] && total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") ))
  done
  echo "$total"
}
rss_kb_of() {  # ops|nginx
  local total=0 pid
  for pid in $(pids_of "$1"); do
    [ -r "/proc/$pid/status" ] && total=$(( total + $(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status") ))
  done
  echo "$total"
}
sockets_of() {  # ops|nginx: sockets the processes hold open
  local total=0 pid
  for pid in $(pids_of "$1"); do
    total=$(( total + $(find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | wc -l) ))
  done
  echo "$total"
}
ticks=$(getconf CLK_TCK)
us_per_request() {  # TICKS REQUESTS
  awk -v t="$1" -v n="$2" -v hz="$ticks" 'BEGIN { if (n > 0) printf "%.1f", t / hz * 1e6 / n; else printf "-" }'
}

# One http_load run; its result line on standard output.
load() {  # http_load flags...
  "$load_bin" "$@"
}
field() {  # NAME LINE: a value of http_load's result line
  tr ' ' '\n' <<<"$2" | awk -F= -v n="$1" '$1 == n { print $2 }'
}
