#!/usr/bin/env bash
# Installs the Debian packages into a brand-new Debian 12 root and plays
# against them, then purges them and looks for anything left behind.
#   tools/check-packages.sh [DEBDIR]
# DEBDIR holds clicker_*.deb and clicker-ops_*.deb (default: the packages of
# tools/package.sh in build-deb/packages/). Takes minutes; not part of
# ./test.sh. Needs root (debootstrap, chroot).
#
# The root comes from debootstrap against this machine's Debian mirror and is
# kept as a tarball (CLICKER_ROOT_CACHE, default build-deb/bookworm-root.tar.gz),
# so later runs skip the download. The packages' dependencies come from the
# same mirror. The game and the server then run in a network namespace of
# their own that has loopback only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CLICKER_BUILD_DIR:-$root/build-deb}"
debs="$(realpath "${1:-$build/packages}")"
cache="${CLICKER_ROOT_CACHE:-$build/bookworm-root.tar.gz}"
"$root/tools/install-deps.sh"

game_deb="$(ls "$debs"/clicker_*.deb | head -n1)"
ops_deb="$(ls "$debs"/clicker-ops_*.deb | head -n1)"

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
}

# The configured Debian mirror (the first deb822 or one-line source of bookworm).
mirror="$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
  grep -o -E 'https?://[^ ]+/debian/?( |$)' | head -n1 | tr -d ' ' || true)"
mirror="${mirror:-http://deb.debian.org/debian}"

work="$(mktemp -d /tmp/clicker-check.XXXXXX)"
chroot_dir="$work/root"
ops_pid=""
cleanup() {
  [ -n "$ops_pid" ] && kill -TERM "$ops_pid" 2>/dev/null && wait "$ops_pid" 2>/dev/null
  for m in dev/pts dev proc; do
    mountpoint -q "$chroot_dir/$m" 2>/dev/null && umount -l "$chroot_dir/$m"
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
in_root() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LANG=C.UTF-8 "$@"; }

mkdir -p "$chroot_dir"
if [ -f "$cache" ]; then
  step "Debian 12 root from $cache"
  tar -xzf "$cache" -C "$chroot_dir"
else
  step "Debian 12 root from $mirror (debootstrap, cached in $cache)"
  # man-db answers man -w; it belongs to the check, not to the packages.
  debootstrap --variant=minbase --include=man-db bookworm "$chroot_dir" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
  in_root apt-get clean
  mkdir -p "$(dirname "$cache")"
  tar -czf "$cache.part" -C "$chroot_dir" . && mv "$cache.part" "$cache"
fi
mount -t proc proc "$chroot_dir/proc"
mount --bind /dev "$chroot_dir/dev"
mount --bind /dev/pts "$chroot_dir/dev/pts"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$chroot_dir/etc/apt/sources.list.d/"
  rm -f "$chroot_dir/etc/apt/sources.list"
fi

# What the root holds before: everything left after the purge must be in it.
snapshot() {
  (cd "$chroot_dir" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./var/cache/apt \
    -o -path ./var/lib/apt/lists -o -path ./var/log \) -prune -o -print | sort)
}

step "apt-get install ./$(basename "$game_deb") ./$(basename "$ops_deb")"
mkdir -p "$chroot_dir/tmp/debs"
cp "$game_deb" "$ops_deb" "$chroot_dir/tmp/debs/"
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get update"; }
before="$work/before.txt"
snapshot >"$before"
in_root sh -c 'cd /tmp/debs && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./clicker_*.deb ./clicker-ops_*.deb' \
  >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; fail "apt-get install"; }
grep -E '^(Setting up|Unpacking) clicker' "$work/apt.log" | sed 's/^/   /'
# The package's own files, to look for once it is purged.
in_root dpkg-query -L clicker clicker-ops | sort -u >"$work/owned.txt"

step "the service's user and folders"
in_root getent passwd clicker-ops | sed 's/^/   /' || fail "no user clicker-ops"
[ "$(in_root stat -c '%U %a' /var/lib/clicker-ops)" = "clicker-ops 700" ] || fail "/var/lib/clicker-ops is not the user's alone"
[ -f "$chroot_dir/lib/systemd/system/clicker-ops.service" ] || fail "no clicker-ops.service"
[ ! -e "$chroot_dir/etc/systemd/system/multi-user.target.wants/clicker-ops.service" ] || fail "the service was enabled"

step "man -w clicker"
in_root man -w clicker | sed 's/^/   /' || fail "man -w clicker"
in_root man -w clicker-ops >/dev/null || fail "man -w clicker-ops"
in_root man -w clicker-decode >/dev/null || fail "man -w clicker-decode"

step "clicker-ops as clicker-ops (runuser), clicker --headless --seconds 8 against it"
# Past the start screen: the first gold mine's picture takes taps only in the
# game scene, and a missing one fails the script.
cat >"$chroot_dir/tmp/play.txt" <<'EOF'
wait 4
press Canvas/Levels/Content/Level_0/Picture/TapArea 5
wait 3.5
EOF
cat >"$chroot_dir/tmp/run.sh" <<'EOF'
set -eu
up=0
runuser -u clicker-ops -- clicker-ops --listen 127.0.0.1:8470 --console-listen 127.0.0.1:8471 \
  --data-dir /var/lib/clicker-ops --config /etc/clicker-ops/config.json >/tmp/ops.log 2>&1 &
ops=$!
answers() {
  exec 3<>/dev/tcp/127.0.0.1/8470 || return 1
  printf 'GET /health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
  status=""
  read -r -t 2 status <&3 || true
  exec 3<&- 3>&-
  case "$status" in "HTTP/1."?" 2"*) return 0 ;; esac
  return 1
}
for _ in $(seq 100); do
  if answers 2>/dev/null; then up=1; break; fi
  kill -0 "$ops" 2>/dev/null || break
  sleep 0.1
done
if [ "$up" != 1 ]; then cat /tmp/ops.log; kill "$ops" 2>/dev/null; exit 1; fi
status=0
HOME=/tmp/player clicker --headless --seconds 8 --script /tmp/play.txt >/tmp/game.log 2>&1 || status=$?
# runuser hands SIGTERM on and answers with a status of its own; the
# server's log tells whether it stopped cleanly.
kill -TERM "$ops"
wait "$ops" || true
grep -q '^clicker-ops stopped' /tmp/ops.log || status=1
exit "$status"
EOF
# Loopback only: a namespace of its own, its lo brought up inside.
unshare --net sh -c "ip link set lo up && exec chroot '$chroot_dir' env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games LANG=C.UTF-8 bash /tmp/run.sh" ||
  { tail -n 20 "$chroot_dir/tmp/game.log" "$chroot_dir/tmp/ops.log" 2>/dev/null; fail "the game against the installed server"; }
grep -E '^Country table|^Played' "$chroot_dir/tmp/game.log" | sed 's/^/   /'
grep -q '^Played 8 s: [1-9]' "$chroot_dir/tmp/game.log" || fail "the game took no taps in its game scene"
grep -q "from /usr/share/clicker/" "$chroot_dir/tmp/game.log" || fail "the game did not read its installed assets"
[ -f "$chroot_dir/var/lib/clicker-ops/ops.db" ] || fail "the server made no ops.db"

step "apt-get remove clicker clicker-ops: the database and the user stay"
rm -rf "$chroot_dir/tmp/player"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q clicker clicker-ops' >>"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log"; fail "apt-get remove"; }
[ -f "$chroot_dir/var/lib/clicker-ops/ops.db" ] || fail "remove took the database"
in_root getent passwd clicker-ops >/dev/null || fail "remove took the user"
[ ! -e "$chroot_dir/usr/bin/clicker-ops" ] || fail "remove left the program"
# Installed again (apt-get purges only what it can find), it finds them.
in_root sh -c 'cd /tmp/debs && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./clicker_*.deb ./clicker-ops_*.deb' \
  >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; fail "apt-get install after remove"; }
[ -f "$chroot_dir/var/lib/clicker-ops/ops.db" ] || fail "the database went on installing again"
rm -rf "$chroot_dir/tmp/debs"

step "apt-get purge clicker clicker-ops"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q clicker clicker-ops' >>"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log"; fail "apt-get purge"; }
left=0
while read -r path; do
  [ -e "$chroot_dir$path" ] || continue
  # Folders shared with other packages stay.
  [ -d "$chroot_dir$path" ] && { grep -qx ".$path" "$before" || in_root dpkg-query -S "$path" >/dev/null 2>&1; } && continue
  echo "   left behind: $path"
  left=1
done <"$work/owned.txt"
for path in /var/lib/clicker-ops /var/backups/clicker-ops /etc/clicker-ops; do
  [ ! -e "$chroot_dir$path" ] || { echo "   left behind: $path"; left=1; }
done
in_root getent passwd clicker-ops >/dev/null && { echo "   left behind: the user clicker-ops"; left=1; }
in_root getent group clicker-ops >/dev/null && { echo "   left behind: the group clicker-ops"; left=1; }
# Anything new with the packages' names, wherever a maintainer script put it.
comm -13 "$before" <(snapshot) | grep -i clicker | sed 's/^/   new: /' && left=1
[ "$left" = 0 ] || fail "files of the packages stayed after the purge"
echo "   nothing of clicker or clicker-ops is left"
step "passed"
