#!/usr/bin/env bash
# The program installed as a package installs it: `cmake --install` into a temporary prefix that is
# then made read-only. Checks the installed files, validates the desktop entry and the AppStream
# metadata, and starts the installed program as an ordinary user: it writes nothing in the
# prefix and keeps its state in the user's data folder, made private. SIGTERM ends it the way its
# close button does, so its options are written.
# Usage: installed_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.kadrion.Kadrion
for file in bin/kadrion bin/kadrion-db "share/kadrion/Cant Open.jpg" "share/kadrion/Cant Open.gif" \
  share/kadrion/nextversion.htm share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/man/man1/kadrion-db.1; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# Every size of the icon theme, and twice as many pixels in its @2 folders of high-density screens.
for folder in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 512x512 \
  16x16@2 24x24@2 32x32@2 48x48@2 64x64@2 128x128@2 256x256@2; do
  icon="$prefix/share/icons/hicolor/$folder/apps/$id.png"
  [ -f "$icon" ] || fail "not installed: the $folder icon"
  size=${folder%%x*}
  [[ $folder == *@2 ]] && size=$((size * 2))
  identify -format '%wx%h' "$icon" | grep -qx "${size}x${size}" || fail "the $folder icon is not of ${size}x${size} pixels"
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
man -l "$prefix/share/man/man1/kadrion-db.1" >/dev/null 2>&1 || fail "the manual page does not format"
"$prefix/bin/kadrion-db" --help | grep -q "Exit status" || fail "kadrion-db --help names no exit status"

# An ordinary user: root may write anywhere, so root runs the program as nobody (setpriv execs it, so the
# signal reaches the program itself).
home=$work/home
runtime=$work/runtime
mkdir -p "$home" "$runtime"
chmod 0700 "$runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home" "$runtime"
  chmod o+x "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
chmod -R a-w "$prefix"
touch "$work/started"
sleep 1
"${as_user[@]}" env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/kadrion" &
program=$!
data=$home/.local/share/kadrion
for _ in $(seq 300); do
  [ -f "$data/Obl.dat" ] && break
  kill -0 $program 2>/dev/null || break
  sleep 0.1
done
[ -f "$data/Obl.dat" ] || { kill -KILL $program 2>/dev/null; fail "no default cover in $data"; }
kill -TERM $program
status=0
wait $program || status=$?
[ $status -eq 0 ] || fail "the program ended with status $status after SIGTERM"
grep -q "WindowWidth=" "$data/PhotoOptions.ini" || fail "no window place written to $data/PhotoOptions.ini"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data is not private: $(stat -c %a "$data")"
changed=$(find "$prefix" -newer "$work/started")
[ -z "$changed" ] || fail "written in the installed tree: $changed"
echo "installed tree checked"
