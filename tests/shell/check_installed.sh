#!/bin/bash
# Checks an installed Orvak in PREFIX as a Linux desktop reads it: the program, the desktop entry
# (which takes orvak:// links) and the AppStream metainfo accepted by their validators, icons as
# large as their theme folders say, the installed program running from there with the links left
# to its installed entry, and the login item registering it while refusing the build tree's copy. Run on a private desktop
# (scripts/with-desktop), with HOME and the XDG folders pointing somewhere the caller throws away:
# the running program and the login item write the user's entries there.
#   check_installed.sh PREFIX ORVAK_DEV
set -euo pipefail
prefix=$1
dev=$2
id=app.orvak.Orvak
work=$(mktemp -d)
child=
cleanup() {
  if [[ -n "$child" ]]; then kill "$child" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ -x $prefix/bin/orvak ]] || fail "no $prefix/bin/orvak"
entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[[ -f $entry ]] || fail "no desktop entry"
[[ -f $metainfo ]] || fail "no metainfo"
# Each icon is a PNG as wide and high as its folder says.
sizes=0
for png in "$prefix"/share/icons/hicolor/*/apps/$id.png; do
  [[ -f $png ]] || continue
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  got="$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
  [[ $got == "$size" ]] || fail "the $size icon is $got"
  sizes=$((sizes + 1))
done
((sizes >= 4)) || fail "icons at $sizes sizes"
# The sizes panels and menus ask for most.
for size in 16 32 48 64 128; do
  [[ -f $prefix/share/icons/hicolor/${size}x${size}/apps/$id.png ]] || fail "no ${size}x${size} icon"
done
echo "icons: $sizes sizes"

desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" || { cat "$work/appstream.log"; fail "appstreamcli refused the metainfo"; }
grep -qx "Exec=$prefix/bin/orvak %u" "$entry" || fail "the entry does not start $prefix/bin/orvak"
grep -qx "MimeType=x-scheme-handler/orvak;" "$entry" || fail "the entry takes no orvak:// links"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo launches another entry"
echo "validated: desktop entry and metainfo"

# The installed program runs from where it was put, and leaves the links to its installed entry:
# it writes no entry of its own. The log line comes once the program ends on SIGTERM rather than
# dies of it.
data=${XDG_DATA_HOME:-$HOME/.local/share}
export XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
# Runs PROGRAM until it has launched, then ends it; fails when it ends early or badly.
run_once() {
  ORVAK_PLATFORM=sim ORVAK_AUDIO=null QT_QPA_PLATFORM=offscreen "$1" >"$work/run.log" 2>&1 &
  child=$!
  for _ in $(seq 300); do
    grep -q "^\[[^]]*\] launch: Orvak" "$work/run.log" && break
    kill -0 "$child" 2>/dev/null || { cat "$work/run.log"; fail "$1 ended early"; }
    sleep 0.1
  done
  kill -TERM "$child"
  status=0
  wait "$child" || status=$?
  child=
  ((status == 0)) || { cat "$work/run.log"; fail "$1 ended with $status"; }
}
handler() { xdg-mime query default x-scheme-handler/orvak; }
run_once "$prefix/bin/orvak"
[[ ! -e $data/applications/orvak.desktop ]] || fail "the installed orvak wrote a link handler of its own"
[[ $(handler) == "$id.desktop" ]] || fail "orvak:// opens $(handler), not the installed entry"
echo "ran: $prefix/bin/orvak; orvak:// opens $id.desktop"

# A copy run from elsewhere (an unpacked download, here a copy of the build's program) writes its
# own entry and leaves the links with the installed one; once it is gone, the next start removes
# the entry.
elsewhere=$work/unpacked/orvak
mkdir -p "$(dirname "$elsewhere")"
cp "$(dirname "$dev")/orvak" "$elsewhere"
run_once "$elsewhere"
grep -qx "Exec=$elsewhere %u" "$data/applications/orvak.desktop" || fail "the copy from elsewhere wrote no entry"
[[ $(handler) == "$id.desktop" ]] || fail "the copy from elsewhere took orvak:// ($(handler))"
rm "$elsewhere"
run_once "$prefix/bin/orvak"
[[ ! -e $data/applications/orvak.desktop ]] || fail "the entry of the removed copy is still there"
[[ $(handler) == "$id.desktop" ]] || fail "orvak:// opens $(handler) after the copy went"
echo "links: a copy from elsewhere kept its entry to itself, removed once it was gone"

# The login item registers the installed copy (its entry valid too), never the build tree's.
autostart=${XDG_CONFIG_HOME:-$HOME/.config}/autostart/orvak.desktop
"$dev" login-item on --exe "$prefix/bin/orvak" >/dev/null 2>&1
[[ -f $autostart ]] || fail "the login item did not register the installed copy"
desktop-file-validate "$autostart" || fail "desktop-file-validate refused the autostart entry"
refused=$("$dev" login-item on --exe "$(dirname "$dev")/orvak" 2>&1)
[[ $refused == *"login item: on (not registered: not running from an installed location)"* ]] ||
  fail "the build tree's copy registered: $refused"
grep -qx "Exec=$prefix/bin/orvak" "$autostart" || fail "the build tree's copy replaced the installed one's entry"
echo "login item: registered"
