#!/usr/bin/env bash
# scripts/check-includes fails on every rule it states: each case plants one include in a small
# scratch tree (a git repository, as the check lists files through git) and expects the check's
# verdict, the broken include named; then the reproducer on a clone of the real tree.
#   check_includes_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
check="$source_dir/scripts/check-includes"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# plant DIR FILE:INCLUDE...: a fresh tree in which each FILE includes INCLUDE, next to a few files
# that keep every rule.
plant() {
  local dir=$1 entry file
  shift
  mkdir -p "$dir"
  git -C "$dir" init -q
  for entry in core/base/log.cpp:core/base/log.h platform/desktop.cpp:platform/linux/x11.h \
      platform/linux/x11.cpp:core/base/log.h speech/engine.cpp:platform/synth.h app/shell/main.cpp:platform/sim/sim.h \
      app/player/player.cpp:app/audio/graph.h "$@"; do
    file=${entry%%:*}
    mkdir -p "$dir/$(dirname "$file")"
    echo "#include \"${entry#*:}\"" >>"$dir/$file"
  done
  git -C "$dir" add -A
}

# Each case: a planted include ("-" for none), the status expected, and what the check must say.
n=0
while IFS='|' read -r planted expected says; do
  n=$((n + 1))
  dir="$scratch/case$n"
  if [[ $planted == - ]]; then plant "$dir"; else plant "$dir" "$planted"; fi
  out=$("$check" "$dir" 2>&1)
  got=$?
  if ((got != expected)) || [[ $out != *"$says"* ]]; then
    echo "FAIL: planted ${planted}: exit $got (expected $expected), said:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  fi
done <<'EOF'
-|0|the layers hold
core/base/log.cpp:app/player/player.h|1|core/base/log.cpp includes app/player/player.h: core/ stands on nothing of ours
core/text/words.h:tests/support/temp_home.h|1|core/text/words.h includes tests/support/temp_home.h: core/
platform/keychain.cpp:speech/secrets.h|1|platform/keychain.cpp includes speech/secrets.h: platform/ stands on core/ only
platform/synth.cpp:platform/sim/sim.h|1|platform/synth.cpp includes platform/sim/sim.h: only the backend chooser
speech/secrets.cpp:platform/linux/x11.h|1|speech/secrets.cpp includes platform/linux/x11.h: speech/ stands on core/ and platform/
app/player/player.cpp:tools/dev.h|1|app/player/player.cpp includes tools/dev.h: the application does not use the workbench
app/capture/walk.cpp:platform/linux/x11.h|1|app/capture/walk.cpp includes platform/linux/x11.h: application logic asks
app/views/shots/pill_shots.cpp:platform/sim/sim.h|0|the layers hold
app/audio/graph.cpp:app/player/player.h|1|app/'s folders include each other in a loop
EOF

# The reproducer: a forbidden include planted in a clone of this tree.
clone="$scratch/clone"
if git clone -q "$source_dir" "$clone" 2>/dev/null; then
  sed -i '1i #include "app/player/player.h"' "$clone/core/base/log.cpp"
  git -C "$clone" add -A
  out=$("$check" "$clone" 2>&1)
  got=$?
  if ((got == 0)) || [[ $out != *"core/base/log.cpp includes app/player/player.h"* ]]; then
    echo "FAIL: an include of app/ planted in core/ of a clone: exit $got, said:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  fi
else
  echo "FAIL: could not clone $source_dir"
  failures=$((failures + 1))
fi

if ((failures)); then exit 1; fi
echo "check-includes: $n planted trees and a planted clone judged as expected"
