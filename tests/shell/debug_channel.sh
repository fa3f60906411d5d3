#!/bin/bash
# Run on a private desktop (scripts/with-desktop): without a running Orvak a trigger times out;
# with one on the sample scene (debugControl on) a muted trigger prints the read's timing record
# and a control pauses the read. The waits are bounded but long: a loaded machine starts slowly.
set -u
scale=${ORVAK_TEST_TIME_SCALE:-1}
. "$(dirname "$0")/owned_lines.sh"
BIN=$1
DEV=$2
SCENE=$3
HOME=$(mktemp -d)
export HOME ORVAK_AUDIO=null QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY
"$DEV" defaults write debugControl -bool true >/dev/null
# A short wait is enough to see the time-out's sentence; the real wait is 25 s.
out=$(timeout 30 "$BIN" --trigger "mute")
status=$?
own "alone: $out"
own "alone exit $status"
out=$("$BIN" --control toggle)
status=$?
own "alone: $out"
own "alone control exit $status"
ORVAK_PLATFORM=sim ORVAK_SCENE=$SCENE "$BIN" >"$HOME/first.log" 2>&1 &
FIRST=$!
for _ in $(seq $((400 * scale))); do
  grep -q "debug control channel on" "$HOME/first.log" && break
  sleep 0.1
done
"$BIN" --trigger "mute stopAfter=3 vendor=apple" >"$HOME/answer.json"
own "trigger exit $?"
own "$(grep -o '"trigger":"debug"' "$HOME/answer.json")"
"$BIN" --control toggle
own "control exit $?"
out=$("$BIN" --control frobnicate 2>&1)
status=$?
own "$out"
own "unknown control exit $status"
for _ in $(seq $((300 * scale))); do
  grep -q "read end" "$HOME/first.log" && break
  sleep 0.1
done
kill -TERM "$FIRST"
wait "$FIRST"
own "$(grep -o "read end ([a-zA-Z]*)" "$HOME/first.log")"
own "$(grep -o "debug: control toggle" "$HOME/first.log")"
rm -rf "$HOME"
expect_lines "alone: timeout (is Orvak running with debugControl on?)" "alone exit 1" \
  "alone: the debug control channel is off (is Orvak running with debugControl on?)" "alone control exit 1" \
  "trigger exit 0" '"trigger":"debug"' "control exit 0" "unknown control: frobnicate" "unknown control exit 2" \
  "read end ([a-zA-Z]*)" "debug: control toggle"
