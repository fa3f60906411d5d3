#!/bin/bash
# Run on a private desktop (scripts/with-desktop): a first orvak owns the session and is stopped
# (SIGSTOP, as a debugger or a swapping machine holds it); a second start gets no answer, says
# why on stderr and ends with 1 rather than run beside it. Once the first is gone, a start takes
# the session over.
set -u
. "$(dirname "$0")/owned_lines.sh"
BIN=$1
HOME=$(mktemp -d)
export HOME
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME
owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:app.orvak.Orvak 2>/dev/null | grep -q "boolean true"
}
# Owning the name comes before the signal handlers: a start is waited for until it says it is ready.
# The bounds are in seconds, not in rounds: on a loaded machine a round (two programs started) takes
# far longer than its pause, and rounds added up once held the test to its time-out.
wait_ready() {
  local until=$((SECONDS + 90))
  while ((SECONDS < until)); do
    owner && grep -q "launch: ready" "$1" && return 0
    sleep 0.1
  done
  return 1
}
# Waits (bounded) for a process to end and sets `status` to its exit status; one that has not ended
# within 60 s is killed, and `status` says so instead.
ended() {
  local until=$((SECONDS + 60))
  while ((SECONDS < until)) && kill -0 "$1" 2>/dev/null; do
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    wait "$1"
    status="still running after 60 s"
    return
  fi
  wait "$1"
  status=$?
}
"$BIN" >"$HOME/first.log" 2>&1 &
FIRST=$!
wait_ready "$HOME/first.log" || own "the first never became ready"
kill -STOP "$FIRST"
"$BIN" >"$HOME/second.log" 2>&1 &
SECOND=$!
ended "$SECOND"
own "second exit $status"
own "$(grep -o "Orvak (process $FIRST) is already running but did not answer" "$HOME/second.log")"
kill -CONT "$FIRST"
kill -TERM "$FIRST"
ended "$FIRST"
own "first exit $status"
"$BIN" >"$HOME/third.log" 2>&1 &
THIRD=$!
wait_ready "$HOME/third.log" && own "the third owns the session"
kill -TERM "$THIRD"
ended "$THIRD"
own "third exit $status"
rm -rf "$HOME"
expect_lines "second exit 1" "Orvak (process *) is already running but did not answer" "first exit 0" \
  "the third owns the session" "third exit 0"
