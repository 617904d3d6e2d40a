#!/bin/sh
# systemd-analyze verify on the units of deploy/, with ExecStart pointed at
# the built clicker-ops (verify checks that the program exists). verify
# exits 0 on an unknown key or section, only saying so, so any output fails.
# Then systemd's score of each service's sandbox.
#   units_test.sh DEPLOY_FOLDER CLICKER_OPS_BINARY
set -eu
deploy=$1 binary=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed (tools/packages.txt lists systemd)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The template of the servers on PostgreSQL is verified as its instance 1.
units="clicker-ops.service clicker-ops-backup.service clicker-ops-backup.timer clicker-ops@1.service
  clicker-ops-migrate.service"
for unit in $units; do
  file=$(echo "$unit" | sed 's/@[^.]*\./@./')
  grep -q '/usr/bin/clicker-ops' "$deploy/$file" || [ "${unit##*.}" = timer ] || {
    echo "$file: no ExecStart=/usr/bin/clicker-ops"
    exit 1
  }
  sed "s|/usr/bin/clicker-ops|$binary|g" "$deploy/$file" > "$work/$unit"
done
cd "$work"
# shellcheck disable=SC2086
if ! out=$(systemd-analyze verify --man=no $units 2>&1); then
  echo "$out"
  exit 1
fi
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
# The sandbox, scored by systemd (0 to 10 as printed, 0 to 100 here): both
# services are at 0.7 to 0.9; losing a large part of it fails.
for unit in clicker-ops.service clicker-ops-backup.service clicker-ops@1.service clicker-ops-migrate.service; do
  if ! out=$(systemd-analyze security --offline=yes --threshold=15 "./$unit" 2>&1); then
    echo "$out" | tail -n 20
    exit 1
  fi
  echo "$out" | tail -n 1
done
echo "units verified:" $units
