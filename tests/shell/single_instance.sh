#!/bin/bash
# Run on a private desktop (scripts/with-desktop): a first orvak owns the session, a second start
# hands it a sign-in link and ends with 0, and the first logs that it ignored the link (no sign-in
# was asked for); a third start with --read (what a desktop's keyboard shortcut runs) starts a read
# in the first; SIGTERM ends the first. The waits are bounded but long: a loaded machine starts
# slowly, and a second start made before the first owns the session would become a first itself.
set -u
. "$(dirname "$0")/owned_lines.sh"
BIN=$1
HOME=$(mktemp -d)
export HOME
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME
"$BIN" >"$HOME/first.log" 2>&1 &
FIRST=$!
for _ in $(seq 600); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:app.orvak.Orvak 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.1
done
"$BIN" "orvak://activate?token=x" >/dev/null 2>&1
own "second exit $?"
for _ in $(seq 300); do
  grep -q "account: sign-in link" "$HOME/first.log" && break
  sleep 0.1
done
"$BIN" --read >/dev/null 2>&1
own "read exit $?"
for _ in $(seq 300); do
  grep -q "trigger: --read from another start" "$HOME/first.log" && break
  sleep 0.1
done
kill -TERM "$FIRST"
wait "$FIRST"
own "first exit $?"
own "$(grep -o "account: sign-in link ignored (no sign-in pending)" "$HOME/first.log")"
own "token lines $(grep -c "token=x" "$HOME/first.log")"
own "$(grep -o "trigger: --read from another start" "$HOME/first.log" | head -1)"
rm -rf "$HOME"
expect_lines "second exit 0" "read exit 0" "first exit 0" "account: sign-in link ignored (no sign-in pending)" \
  "token lines 0" "trigger: --read from another start"
