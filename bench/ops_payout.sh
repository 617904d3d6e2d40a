#!/usr/bin/env bash
# Committed gem payout requests per second of clicker-ops on loopback with
# keep-alive: wrk posts the game's four-field form (e-mail, a report of 33
# lines enciphered and in Base64, payment system and details; the body comes
# from a Lua script) at 1, 4, 16 and 64 connections. A 200 is sent only once
# its row is committed and the write-ahead log synced, so every answered
# request counts; after each run the rows in ops.db are counted to show
# it. Also the CPU time the server spent per request. Beside the server at
# 16 and 64 connections: bench/payout_writer, a plain batch writer on SQLite
# alone (the same table and indexes, WAL, synchronous=FULL, every waiting row
# in one transaction) fed the same form by as many producer threads, on the
# same disk: what the syncs allow without HTTP.
# Goals: at least 2,000 committed requests/s (at 16 connections); the server
# at least 0.8x of the plain writer at 16 and 64.
#
#   bench/ops_payout.sh [BUILD_DIR]           the measurement (OPS_BENCH_SECONDS per run, default 5)
#   bench/ops_payout.sh --smoke [BUILD_DIR]   post one form, check that it is stored and decodes, run the writer, stop
#
# OPS_FLAGS: more clicker-ops flags, word-split.
#
# The server's data folder is a temporary folder on the same disk as the
# system's temporary files: the figures depend on how fast it syncs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
seconds="${OPS_BENCH_SECONDS:-5}"
ops_bin="$build/clicker-ops"
writer_bin="$build/bench/payout_writer"
[ -x "$writer_bin" ] || { echo "no $writer_bin; build first (tools/build.sh)" >&2; exit 1; }
[ -x "$ops_bin" ] || { echo "no $ops_bin; build first (tools/build.sh)" >&2; exit 1; }
if [ "$smoke" = 0 ]; then command -v wrk >/dev/null || { echo "no wrk (Debian package wrk)" >&2; exit 1; }; fi

work="$(mktemp -d)"
ops_pid=""
cleanup() {
  [ -n "$ops_pid" ] && kill "$ops_pid" 2>/dev/null && wait "$ops_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The bench's own password, so the report below can be made here.
password="BenchPassword-16"
data="$work/ops-data"
# The limit of connections per address would refuse the benchmark's clients.
extra=(--max-connections-per-address 100000)
# shellcheck disable=SC2206
extra+=(${OPS_FLAGS:-})
: > "$work/ops.log"  # there before the server opens it, for the look below
"$ops_bin" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --data-dir "$data" --config "$root/ops/config.example.json" \
  --report-password "$password" "${extra[@]}" > "$work/ops.log" 2>&1 &
ops_pid=$!
for _ in $(seq 100); do
  ops_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/ops.log" || true)"
  [ -n "$ops_port" ] && break
  sleep 0.1
done
[ -n "${ops_port:-}" ] || { cat "$work/ops.log" >&2; exit 1; }
ops="http://127.0.0.1:$ops_port"

# The form as the game posts it, its report enciphered as the game does
# (RC4 of the ASCII text under the password, then Base64).
python3 - "$password" > "$work/form" <<'PY'
import base64, sys, urllib.parse
key = sys.argv[1].encode()
lines = ["Player: Mira Holt (ID 4Q7XK2M9A)", "Country: Germany, IP 203.0.113.7, EUR"]
lines += [f"Line {n}: {n * 12345} coins, {n * 7} ads, {n * 3.5:.2f} h" for n in range(3, 34)]
text = ("\n".join(lines) + "\n").encode("ascii")
s = list(range(256)); j = 0
for i in range(256):
    j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
out = bytearray(); i = j = 0
for byte in text:
    i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
    out.append(byte ^ s[(s[i] + s[j]) % 256])
print(urllib.parse.urlencode({"email": "mira.holt@example.org", "report": base64.b64encode(out).decode(),
                              "payment_system": "Bank transfer", "payment_details": "DE89 3704 0044 0532 0130 00"}),
      end="")
PY

rows() { python3 -c 'import sqlite3, sys; print(sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True).execute("SELECT COUNT(*) FROM payouts").fetchone()[0])' "$data/ops.db"; }

got="$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-www-form-urlencoded' \
  --data-binary @"$work/form" "$ops/payout")"
[ "$got" = 200 ] || { echo "POST /payout answered $got" >&2; exit 1; }
[ "$(rows)" = 1 ] || { echo "the posted form is not stored" >&2; exit 1; }
listed="$("$ops_bin" payouts --data-dir "$data" --report-password "$password")"
grep -q "mira.holt@example.org .* decodable$" <<<"$listed" || { echo "not listed as decodable: $listed" >&2; exit 1; }
"$ops_bin" payouts --data-dir "$data" --report-password "$password" --decode 1 | grep -q "^Line 33: " ||
  { echo "the stored report does not decode" >&2; exit 1; }
# The plain writer: a run of its own in a fresh database beside the server's.
writer() {  # PRODUCERS SECONDS: its result line
  rm -rf "$work/writer"; mkdir -p "$work/writer"
  "$writer_bin" --db "$work/writer/ops.db" --form "$work/form" --producers "$1" --seconds "$2"
}
if [ "$smoke" = 1 ]; then
  out="$(writer 2 0.2)"
  grep -q "committed=[1-9]" <<<"$out" || { echo "the plain writer committed nothing: $out" >&2; exit 1; }
  echo "clicker-ops on $ops_port stores a posted form, and lists and decodes it; the plain writer commits"
  exit 0
fi

# The body in the Lua script itself: URL-encoded, so it holds no ]==].
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = [==[$(cat "$work/form")]==]
LUA

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

echo "clicker-ops $ops, POST /payout ($(wc -c < "$work/form") B form), ${seconds} s per run, keep-alive, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%5s %12s %12s %12s %12s %10s\n' "conns" "committed/s" "answered" "rows added" "latency p50" "us CPU/req"
goal=ok
declare -A server_rate writer_out
for connections in 1 4 16 64; do
  threads=$(( connections < 4 ? connections : 4 ))
  before_rows="$(rows)"
  before_cpu="$(cpu_of "$ops_pid")"
  out="$(wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency -s "$work/post.lua" "$ops/payout")"
  cpu=$(( $(cpu_of "$ops_pid") - before_cpu ))
  if grep -q "Non-2xx or 3xx" <<<"$out"; then echo "errors from $ops/payout: $out" >&2; exit 1; fi
  rate="$(awk '/^Requests\/sec:/ { printf "%d", $2 }' <<<"$out")"
  answered="$(awk '/requests in/ { print $1 }' <<<"$out")"
  p50="$(awk '$1 == "50%" { print $2 }' <<<"$out")"
  added=$(( $(rows) - before_rows ))
  # Every 200 is a committed row; a request still in flight when wrk stops may add one more.
  [ "$added" -ge "$answered" ] || { echo "$answered answered but only $added rows stored" >&2; exit 1; }
  per_request="$(awk -v t="$cpu" -v n="$answered" -v hz="$ticks" 'BEGIN { printf "%.1f", (n > 0 ? t / hz * 1e6 / n : 0) }')"
  printf '%5d %12d %12d %12d %12s %10s\n' "$connections" "$rate" "$answered" "$added" "$p50" "$per_request"
  server_rate[$connections]="$rate"
  # The plain writer right after, so both meet the disk in the same minute.
  case "$connections" in 16|64) writer_out[$connections]="$(writer "$connections" "$seconds")" ;; esac
  if [ "$connections" = 16 ] && [ "$rate" -lt 2000 ]; then goal=missed; fi
done
echo "goal (>= 2,000 committed requests/s at 16 connections): $goal"

echo "beside bench/payout_writer (SQLite alone, the same table, WAL, synchronous=FULL, batches of waiting rows):"
printf '%5s %16s %16s %12s %12s\n' "conns" "server commits/s" "writer rows/s" "server/writer" "writer batch"
writer_goal=ok
for connections in 16 64; do
  out="${writer_out[$connections]}"
  rows_per_s="$(tr ' ' '\n' <<<"$out" | awk -F= '$1 == "rows_per_s" { print $2 }')"
  batch="$(tr ' ' '\n' <<<"$out" | awk -F= '$1 == "mean_batch" { print $2 }')"
  share="$(awk -v a="${server_rate[$connections]}" -v b="$rows_per_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  printf '%5d %16d %16d %12s %12s\n' "$connections" "${server_rate[$connections]}" "$rows_per_s" "$share" "$batch"
  awk -v s="$share" 'BEGIN { exit !(s >= 0.8) }' || writer_goal=missed
done
echo "goal (the server at least 0.8x of the plain writer at 16 and 64 connections): $writer_goal"
