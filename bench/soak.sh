#!/usr/bin/env bash
# Both programs run long: the game headless on its virtual clock for a
# simulated week with a scripted player (an advertisement watched, taps, the
# tester promo code, a 10-gem payout, then taps and idle play), and
# clicker-ops beside it under a mixed load (bench/soak_load.py: configuration
# polls, payouts, analytics batches, console pages) killed with SIGKILL and
# started again every SOAK_KILL_EVERY seconds. The game plays against the
# same server, kills included.
#
# Sampled every SOAK_SAMPLE_EVERY seconds: memory (RSS) and open descriptors
# of both processes, the size of ops.db (with its log), of the save (with its
# log) and of the game's analytics outbox. The table compares the first
# sample after the warm-up (a tenth of the run) with the last. Goal, printed
# and never failed on: memory and descriptors flat after the warm-up (within
# 20% and 16 descriptors), the outbox bounded.
#
# Fails when anything acknowledged is lost: every payout answered 200 (the
# load's and the game's) and every analytics event of an acknowledged batch
# (the load's, and the game's behind its outbox cursor) is in ops.db once
# after the last restart; and when a check fails at the end: PRAGMA
# integrity_check of ops.db and the save, `clicker --print-store`,
# `clicker-ops payouts`.
#
#   bench/soak.sh [BUILD_DIR]           SOAK_OPS_SECONDS of load (default 3600), the game SOAK_GAME_SECONDS (604800)
#   bench/soak.sh --smoke [BUILD_DIR]   the same in a few seconds: 6 s of load, two kills, 10 minutes of play
#
# SOAK_KILL_EVERY (default 300, smoke 2), SOAK_SAMPLE_EVERY (default 10, smoke 1), SOAK_KEEP=1 keeps the folder.
# The game's fast run holds its clock for every request, so its simulated
# week takes real time (about 100 requests a second here): when it outlasts
# the load, the server runs on without load or kills until the game ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build="${1:-${CLICKER_BUILD_DIR:-$root/build}}"
if [ "$smoke" = 1 ]; then
  ops_seconds="${SOAK_OPS_SECONDS:-6}" game_seconds="${SOAK_GAME_SECONDS:-600}"
  kill_every="${SOAK_KILL_EVERY:-2}" sample_every="${SOAK_SAMPLE_EVERY:-1}"
else
  ops_seconds="${SOAK_OPS_SECONDS:-3600}" game_seconds="${SOAK_GAME_SECONDS:-604800}"
  kill_every="${SOAK_KILL_EVERY:-300}" sample_every="${SOAK_SAMPLE_EVERY:-10}"
fi
ops_bin="$build/clicker-ops"
game_bin="$build/clicker"
for bin in "$ops_bin" "$game_bin"; do [ -x "$bin" ] || { echo "no $bin; build first (tools/build.sh)" >&2; exit 1; }; done

work="$(mktemp -d)"
ops_pid="" game_pid="" load_pid=""
cleanup() {
  for pid in "$load_pid" "$game_pid" "$ops_pid"; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

data="$work/ops-data" game="$work/game"
operator=soak password="soak-operator-password"
# The tester code pays for the 10-gem request, as in the end-to-end payout run.
cat > "$work/config.json" <<'JSON'
{
  "PromoCodeConfig": [
    {"Name": "WELCOME", "Reward": 5000, "Type": "coin", "Ads": ""},
    {"Name": "TESTER-7Q2K", "Reward": 250000000, "Type": "coin", "Ads": "no"}
  ],
  "CountryPriceConfig": [
    {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.01, "NeedWatch": 12}
  ],
  "LatestAppVersionCode": 100
}
JSON
printf '%s\n' "$password" | "$ops_bin" add-operator --data-dir "$data" "$operator" > /dev/null

# The first start takes free ports; every restart takes the same ones.
port=0 console_port=0
: > "$work/ops.log"
start_ops() {
  local before
  before="$(wc -c < "$work/ops.log")"
  # The load comes from one address: the limits are raised.
  "$ops_bin" --listen "127.0.0.1:$port" --console-listen "127.0.0.1:$console_port" --data-dir "$data" \
    --config "$work/config.json" --local-country Germany --limit-account-create 100000,100000/s \
    --limit-sign-in 100000,100000/s --limit-console-sign-in 100000,100000/s >> "$work/ops.log" 2>&1 &
  ops_pid=$!
  local line=""
  for _ in $(seq 300); do
    line="$(tail -c +"$((before + 1))" "$work/ops.log" | grep -m1 'listening on' || true)"
    [ -n "$line" ] && break
    sleep 0.05
  done
  [ -n "$line" ] || { echo "clicker-ops did not start:" >&2; tail -c +"$((before + 1))" "$work/ops.log" >&2; exit 1; }
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' <<<"$line")"
  console_port="$(sed -n 's/.*console on 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$line")"
}
start_ops

# The player: an advertisement on the first mine, taps, the tester code, all
# twelve levels on the buff buttons, the payout details and the 10-gem
# request, then taps now and then for the rest of the run.
{
  echo "wait 2.5"
  echo "press Canvas/Levels/Content/Level_0/Picture/TapArea 40"
  echo "press Canvas/Levels/Content/Level_0/Buttons/PlusGoldAuto"
  echo "wait 8"
  echo "press AdOverlay/AdCard/Frame/Close"
  echo "wait 1"
  echo "press Canvas/TopBar/GemButton"; echo "wait 1"; echo "press Gem/Panel/CodeButton"; echo "wait 1"
  echo 'type Gem/Code/Field "tester-7q2k"'; echo "press Gem/Code/Confirm"; echo "wait 1"; echo "press Gem/Panel/Close"
  echo "wait 4"
  quota=(5 15 35 100 300 700) cuts=(12 26 37 42 31 34)
  for level in $(seq 0 11); do
    if [ $((level % 2)) = 0 ]; then
      echo "press Canvas/Levels/Content/Level_$level/Buttons/PlusGoldAuto ${quota[$((level / 2))]}"
    else
      echo "press Canvas/Levels/Content/Level_$level/Buttons/MinusHealth ${cuts[$((level / 2))]}"
    fi
    echo "wait 2.5"
  done
  echo "press Canvas/TopBar/GemButton"; echo "wait 1"; echo "press Gem/Panel/DetailsButton"; echo "wait 1"
  echo 'type Gem/Details/Email "soak.player@example.org"'; echo 'choose Gem/Details/System "Bank transfer"'
  echo 'type Gem/Details/Payment "DE89 3704 0044 0532 0130 00"'; echo "press Gem/Details/Save"; echo "wait 1"
  echo "press Gem/Panel/Close"; echo "wait 1"
  echo "press Canvas/TopBar/GemButton"; echo "wait 1"; echo "press Gem/Panel/Gems_10"; echo "wait 2"
  echo "press SystemUI/PaneNotification/Card/Close"; echo "wait 1"
} > "$work/player.script"
# Up to here about 90 s of play; then 20 taps an hour up to 10 s before the end.
played=120
echo "wait 30" >> "$work/player.script"
while [ $((played + 3600 + 10)) -le "$game_seconds" ]; do
  printf 'press Canvas/Levels/Content/Level_0/Picture/TapArea 20\nwait 3600\n' >> "$work/player.script"
  played=$((played + 3600))
done
[ $((game_seconds - played - 10)) -gt 0 ] && echo "wait $((game_seconds - played - 10))" >> "$work/player.script"

"$game_bin" --headless --fast --seconds "$game_seconds" --seed 7 --config /dev/null --data-dir "$game" \
  --ops-url "http://127.0.0.1:$port" --ads-fill-rate 1 --ads-load-delay 0 --ads-video-seconds 2 \
  --script "$work/player.script" > "$work/game.log" 2>&1 &
game_pid=$!
python3 "$root/bench/soak_load.py" --port "$port" --console-port "$console_port" --operator "$operator" \
  --password "$password" --seconds "$ops_seconds" --out "$work" > "$work/load.out" 2>&1 &
load_pid=$!

size() { local total=0 f; for f in "$@"; do [ -f "$f" ] && total=$((total + $(stat -c %s "$f"))); done; echo "$total"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo ""; }
fds() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
# seconds ops_rss_kb ops_fds ops_db_bytes game_rss_kb game_fds save_bytes outbox_bytes
sample() {
  local game_rss="" game_fds=""
  if kill -0 "$game_pid" 2>/dev/null; then game_rss="$(rss_kb "$game_pid")" game_fds="$(fds "$game_pid")"; fi
  echo "$1 $(rss_kb "$ops_pid") $(fds "$ops_pid") $(size "$data/ops.db" "$data/ops.db-wal")" \
    "${game_rss:--} ${game_fds:--} $(size "$game/save.db" "$game/save.db-wal") $(size "$game/analytics.jsonl")" >> "$work/samples"
}

start=$SECONDS kills=0 next_kill=$kill_every next_sample=0 game_code=""
while :; do
  elapsed=$((SECONDS - start))
  load_running=0 game_running=0
  kill -0 "$load_pid" 2>/dev/null && load_running=1
  kill -0 "$game_pid" 2>/dev/null && game_running=1
  # Its status is taken the moment it ends: bash forgets an ended child's
  # status after enough others (an hour of samples makes thousands).
  if [ "$game_running" = 0 ] && [ -z "$game_code" ]; then
    game_code=0
    wait "$game_pid" || game_code=$?
  fi
  [ "$load_running" = 0 ] && [ "$game_running" = 0 ] && break
  if [ "$elapsed" -ge "$next_sample" ]; then sample "$elapsed"; next_sample=$((elapsed + sample_every)); fi
  if [ "$load_running" = 1 ] && [ "$elapsed" -ge "$next_kill" ]; then
    kill -9 "$ops_pid"; wait "$ops_pid" 2>/dev/null || true
    start_ops
    kills=$((kills + 1)) next_kill=$((elapsed + kill_every))
  fi
  # Bounded whatever happens: the game's week, the load, and room to spare.
  if [ "$elapsed" -gt $((ops_seconds + game_seconds / 10 + 600)) ]; then echo "the run did not end in time" >&2; exit 1; fi
  sleep 0.2
done
wait "$load_pid" || true
load_pid=""
sample "$((SECONDS - start))"
game_pid=""
[ "$game_code" = 0 ] || { echo "the game ended with $game_code:" >&2; tail -20 "$work/game.log" >&2; exit 1; }

# A last kill, then a clean stop: the data as a crash leaves it is checked.
kill -9 "$ops_pid"; wait "$ops_pid" 2>/dev/null || true
start_ops
kill "$ops_pid"; wait "$ops_pid" || { echo "clicker-ops did not stop cleanly" >&2; exit 1; }
ops_pid=""

failed=0
python3 - "$work" "$data/ops.db" "$game" <<'PY' || failed=1
import json, os, sqlite3, sys
work, ops_db, game = sys.argv[1:4]
db = sqlite3.connect(f"file:{ops_db}?mode=ro", uri=True)
problems = []
for name, path in [("ops.db", ops_db), ("the save", os.path.join(game, "save.db"))]:
    check = sqlite3.connect(f"file:{path}?mode=ro", uri=True).execute("PRAGMA integrity_check").fetchall()
    if check != [("ok",)]:
        problems.append(f"{name}: integrity_check says {check[:3]}")
rows = {}
for pid, email in db.execute("SELECT id, email FROM payouts"):
    rows.setdefault(email, []).append(pid)
acked = [line.split() for line in open(os.path.join(work, "acked-payouts"))]
lost = [(pid, email) for pid, email in acked if rows.get(email) != [int(pid)]]
stored = {}
for (event,) in db.execute("SELECT lower(hex(id)) FROM analytics_events"):
    stored[event] = stored.get(event, 0) + 1
events = [line.strip() for line in open(os.path.join(work, "acked-events"))]
lost_events = [e for e in events if stored.get(e) != 1]
# The game's acknowledged events: the outbox's lines before its cursor.
outbox = open(os.path.join(game, "analytics.jsonl"), "rb").read()
cursor = json.load(open(os.path.join(game, "analytics.jsonl.sent")))["offset"]
game_events = [json.loads(line)["id"] for line in outbox[:cursor].splitlines() if line.strip()]
lost_game = [e for e in game_events if stored.get(e.lower()) != 1]
game_log = open(os.path.join(work, "game.log"), errors="replace").read()
game_paid = "Your request has been sent." in game_log
if game_paid and len(rows.get("soak.player@example.org", [])) != 1:
    problems.append("the game's accepted payout is not stored once")
if lost:
    problems.append(f"{len(lost)} of {len(acked)} acknowledged payouts not stored once, e.g. {lost[:3]}")
if lost_events:
    problems.append(f"{len(lost_events)} of {len(events)} acknowledged analytics events not stored once")
if lost_game:
    problems.append(f"{len(lost_game)} of the game's {len(game_events)} acknowledged events not stored once")
print(f"acknowledged and found once: {len(acked)} payouts, {len(events)} analytics events of the load; "
      f"the game's payout {'accepted and stored' if game_paid else 'NOT ACCEPTED'}, "
      f"{len(game_events)} of its events behind the outbox cursor")
for problem in problems:
    print("LOST OR DAMAGED: " + problem)
sys.exit(1 if problems or not game_paid else 0)
PY
"$game_bin" --print-store --data-dir "$game" > "$work/store.txt" 2>&1 || { echo "--print-store failed" >&2; cat "$work/store.txt" >&2; failed=1; }
grep -q "^PayoutsSent	int	1$" "$work/store.txt" || { echo "the save holds no payout sent" >&2; failed=1; }
"$ops_bin" payouts --data-dir "$data" > "$work/payouts.txt" 2>&1 || { echo "clicker-ops payouts failed" >&2; failed=1; }

game_end="$(awk '$5 != "-" { t = $1 } END { print t }' "$work/samples")"
echo "clicker-ops: ${ops_seconds} s of load ($(cat "$work/load.out")), $kills kills; the game: $game_seconds s simulated in about $game_end s"
# Each figure from the samples its process was up for: the first after a
# tenth of them (the warm-up), the last, and the highest after the warm-up.
awk '
  { for (c = 2; c <= 8; ++c) if ($c != "-" && $c != "") v[c, n[c]++] = $c }
  function show(name, col, unit, div,   i, w, a, b, peak) {
    if (n[col] == 0) { printf "%-32s %14s\n", name, "no samples"; return }
    w = int(n[col] / 10); a = v[col, w]; b = v[col, n[col] - 1]; peak = a
    for (i = w; i < n[col]; ++i) if (v[col, i] + 0 > peak + 0) peak = v[col, i]
    printf "%-32s %14.1f %14.1f %9.1f%% %12.1f\n", name " (" unit ")", a / div, b / div, (a > 0 ? (b - a) * 100 / a : 0), peak / div
  }
  END {
    printf "%-32s %14s %14s %10s %12s\n", "figure", "after warm-up", "end", "change", "peak"
    show("clicker-ops memory", 2, "MiB", 1024); show("clicker-ops descriptors", 3, "count", 1)
    show("ops.db with its log", 4, "MiB", 1048576); show("game memory", 5, "MiB", 1024)
    show("game descriptors", 6, "count", 1); show("save with its log", 7, "KiB", 1024)
    show("analytics outbox", 8, "KiB", 1024)
  }' "$work/samples" | tee "$work/table"
awk 'NR > 1 && $2 ~ /memory/ { if ($(NF-1) + 0 > 20) bad = 1 } NR > 1 && $2 == "descriptors" { if ($(NF-2) - $(NF-3) > 16) bad = 1 }
     END { print "goal (memory within 20% and descriptors within 16 after the warm-up): " (bad ? "missed" : "ok") }' "$work/table"
[ "$failed" = 0 ] || exit 1
echo "nothing acknowledged lost; ops.db and the save pass integrity_check, --print-store and payouts read them"
