#!/bin/sh
# The menu entry and the AppStream data of the clicker package, as the
# desktop and software centres read them: desktop-file-validate finds no
# fault, appstreamcli no error (its one warning, an id that is not a reverse
# domain name, stays: the desktop entry is named after the program).
#   menu_entry_test.sh PACKAGING_FOLDER
set -eu
folder=$1
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (tools/packages.txt lists it)"
    exit 77
  fi
done
desktop-file-validate "$folder/clicker.desktop"
grep -qx 'Categories=Game;.*' "$folder/clicker.desktop" || { echo "the menu entry is not in the games"; exit 1; }
out=$(appstreamcli validate --no-net --no-color "$folder/clicker.metainfo.xml" 2>&1) || true
echo "$out"
if echo "$out" | grep -E '^[EW]:' | grep -v 'cid-desktopapp-is-not-rdns' | grep -q .; then exit 1; fi
exit 0
