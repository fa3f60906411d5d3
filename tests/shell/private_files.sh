#!/bin/bash
# A read through the workbench under the usual umask 022, in a home where an older Orvak left its
# folders and files readable by all: afterwards every folder of Orvak's is 0700 and every file
# 0600, the library, the records, the log, the settings and an old crash report among them (the
# library's journal files, gone once it closes, are held by the library's own test).
set -u
. "$(dirname "$0")/owned_lines.sh"
DEV=$1
SCENE=$2
HOME=$(mktemp -d)
export HOME PULSE_SERVER=unix:/nonexistent/orvak-no-server QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME ORVAK_AUDIO DISPLAY WAYLAND_DISPLAY
umask 022
support=$HOME/.local/share/Orvak
state=$HOME/.local/state/Orvak
config=$HOME/.config/Orvak
mkdir -p "$state/crashes" "$config" "$HOME/.local/share"
echo '{}' >"$config/defaults.json"
echo '{"ts":"2026-01-01T00:00:00Z"}' >"$state/crashes/old.crash"
echo "an older line" >"$state/orvak.log"
"$DEV" app "$SCENE" --read --stop-after 2 --mute >"$HOME/run.log" 2>&1
own "run exit $?"
for f in "$support/notes.sqlite" "$state/orvak.log" "$state/reads.jsonl"; do
  [ -e "$f" ] || own "missing ${f#"$HOME"/}"
done
while read -r line; do own "$line"; done < <(find "$support" "$state" "$config" \
  \( -type d ! -perm 700 -printf 'open folder %m %p\n' \) -o \( -type f ! -perm 600 -printf 'open file %m %p\n' \))
own "$(stat -c '%a' "$HOME/.local/share") for ~/.local/share, left as the user's"
rm -rf "$HOME"
expect_lines "run exit 0" "755 for ~/.local/share, left as the user's"
