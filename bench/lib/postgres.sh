# A PostgreSQL of a benchmark's own, sourced by the scripts that need one:
# Debian's server binaries on a folder of the benchmark's and a free
# loopback port, with fsync on as shipped. As root it runs as nobody
# (PostgreSQL refuses root); pg_as runs any command as that user.
#   pg_find                    pg_bin: the newest /usr/lib/postgresql/*/bin;
#                              without one, exit 77 (skipped), or 1 under CI
#   pg_start DIR [SETTING...]  initdb in DIR, then start it: pg_port, pg_url
#                              (postgresql://postgres@127.0.0.1:PORT); each
#                              SETTING a line of postgresql.auto.conf
#   pg_stop                    stops it if it runs (for the script's trap)
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

_pg_user=()
[ "$(id -u)" -eq 0 ] && _pg_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
pg_as() { "${_pg_user[@]}" "$@"; }  # in the background, run "${_pg_user[@]}" itself: $! is then the command

pg_find() {
  pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
    echo "PostgreSQL is not installed (Debian package postgresql, in tools/packages.txt)" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
}

pg_data=""
pg_start() {
  local setting
  pg_data="$1"
  shift
  mkdir -p "$pg_data"
  [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$pg_data"
  pg_as "$pg_bin/initdb" -D "$pg_data" -U postgres -A trust -E UTF8 --locale=C > "$pg_data.initdb.log" 2>&1 ||
    { cat "$pg_data.initdb.log" >&2; return 1; }
  pg_port="$(free_port)"
  {
    echo "port = $pg_port"
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = ''"
    for setting in "$@"; do echo "$setting"; done
  } >> "$pg_data/postgresql.auto.conf"
  pg_as "$pg_bin/pg_ctl" -D "$pg_data" -l "$pg_data/server.log" -w -t 60 start > /dev/null ||
    { cat "$pg_data/server.log" >&2; return 1; }
  pg_url="postgresql://postgres@127.0.0.1:$pg_port"
}

pg_stop() {
  if [ -n "$pg_data" ] && [ -f "$pg_data/postmaster.pid" ]; then
    pg_as "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w -t 30 stop > /dev/null 2>&1 || true
  fi
}
