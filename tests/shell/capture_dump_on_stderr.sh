#!/usr/bin/env bash
# `orvak-dev capture SCENE --dump > FILE` leaves FILE to the capture: the dump's path goes to the
# error stream, and the files it names (the scene and its text) are there.
set -uo pipefail
. "$(dirname "$0")/owned_lines.sh"
dev=$1
scene=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config
"$dev" capture "$scene" --dump >"$home/out" 2>"$home/err"
own "exit $?"
own "dump lines in the text: $(grep -c '^dump: ' "$home/out")"
own "title in the text: $(grep -c 'The Lens That Folded Light' "$home/out")"
named=$(sed -n 's/^dump: //p' "$home/err")
own "files named on the error stream: $(grep -c . <<<"$named")"
own "a scene among them: $(grep -c '\.json$' <<<"$named")"
missing=0
while read -r f; do [[ -s $f ]] || missing=$((missing + 1)); done <<<"$named"
own "named but missing: $missing"
expect_lines "exit 0" "dump lines in the text: 0" "title in the text: [1-9]*" "files named on the error stream: 2" \
  "a scene among them: 1" "named but missing: 0"
