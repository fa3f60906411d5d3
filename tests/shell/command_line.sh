#!/usr/bin/env bash
# `orvak` answers its command line before anything starts: --help prints the usage and ends with 0;
# an option it does not know (or a developer mode without its arguments) says so on the error
# output with the usage and ends with 2. No display is given: a start of the application would
# fail differently, and nothing here may open a window.
set -uo pipefail
orvak=$1
failed=0
check() {  # ARGS... -- EXPECTED_STATUS EXPECTED_LINE
  local args=() status out err
  while [[ $1 != -- ]]; do args+=("$1"); shift; done
  shift
  out=$(mktemp) err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY "$orvak" "${args[@]}" >"$out" 2>"$err"
  status=$?
  if [[ $status != "$1" ]]; then
    echo "orvak ${args[*]}: status $status, not $1"; failed=1
  fi
  if ! grep -qxF -- "$2" "$out" "$err" >/dev/null; then
    echo "orvak ${args[*]}: no line \"$2\""; cat "$out" "$err"; failed=1
  fi
  if [[ $1 != 0 ]] && ! grep -q '^Usage: orvak' "$err"; then
    echo "orvak ${args[*]}: no usage on the error output"; failed=1
  fi
  rm -f "$out" "$err"
}
check --help -- 0 "Usage: orvak [--read | orvak://LINK...]"
check --bogus -- 2 "orvak: unknown option --bogus"
check -x -- 2 "orvak: unknown option -x"
check orvak://x --read --nope -- 2 "orvak: unknown option --nope"
check --export-iconset -- 2 "orvak: --export-iconset needs its arguments"
[[ $failed == 0 ]] && echo "unknown options refused"
exit $failed
