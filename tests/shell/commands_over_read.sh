#!/bin/bash
# Commands spoken over Orvak's own looped voice (looped_room.sh): Orvak reads with "Listen without
# holding the key" on while the spoken corpus's commands that keep a read going are played into
# the room one at a time, each a few seconds into the read again, at the corpus's level (about
# the read's own). Each is counted right (its command taken), wrong (another one taken) or
# refused (not understood, or not heard at all), and the counts printed; nothing is held.
#   commands_over_read.sh ORVAK_DEV SCENE CORPUS_DIR
# CORPUS_DIR is made by scripts/make-voice-corpus if need be (clean, SPEAKERS as set, or two).
# ORVAK_KEEP_LOOP=1 keeps the run's folder.
set -u
DEV=$1
SCENE=$2
CORPUS=$3
here=$(cd "$(dirname "$0")" && pwd)
SPEAKERS=${SPEAKERS:-"espeak-en-us-150 flite-slt"} CONDITIONS=clean "$here/../../scripts/make-voice-corpus" "$CORPUS" >/dev/null
. "$here/looped_room.sh"
for setting in "onboardingDone -bool true" "alwaysOnListening -bool true" "developer -bool true"; do
  # shellcheck disable=SC2086 # key, type and value
  "$DEV" defaults write $setting >/dev/null
done
# The commands that leave the read reading: not pause or stop, nor those that answer.
keeps="keep going|faster|slower|read from here|start over|skip ahead|go back|repeat that|next paragraph|next section|previous paragraph|previous section|highlight that|highlight that whole paragraph"
mapfile -t lines < <(awk -F'\t' -v k="^($keeps)\$" 'NR > 1 && $4 == "command" && $5 ~ k { print $1 "\t" $5 }' "$CORPUS/manifest.tsv")
voice=$state/voice.jsonl
"$DEV" app "$SCENE" --read --listening --stop-after $((${#lines[@]} * 12 + 30)) >"$work/run.log" 2>&1 &
app=$!
within 120 grep -qs "first sound: " "$state/orvak.log" || { echo "no read"; kill "$app"; exit 1; }
right=0 wrong=0 refused=0
for line in "${lines[@]}"; do
  file=${line%%$'\t'*} words=${line#*$'\t'}
  want=$("$DEV" parse "$words" | sed -n 's/^name: //p')
  sleep 4  # pacing, not waiting: the read plays on a while before each command
  kill -0 "$app" 2>/dev/null || break
  before=$(cat "$voice" 2>/dev/null | wc -l)
  paplay -d speakers "$CORPUS/$file"
  # Heard, recognised and acted on, or refused: a record that names a command.
  within 8 eval 'tail -n +$((before + 1)) "$voice" 2>/dev/null | grep -q "\"command\":"'
  taken=$(tail -n +$((before + 1)) "$voice" 2>/dev/null | grep '"outcome":"handled"' | grep -o '"command":"[^"]*"' |
    cut -d'"' -f4 | grep -v -x -e unrecognized -e empty | paste -sd' ')
  if [[ " $taken " == *" $want "* ]]; then
    right=$((right + 1)) verdict=right
  elif [ -n "$taken" ]; then
    wrong=$((wrong + 1)) verdict=wrong
  else
    refused=$((refused + 1)) verdict=refused
  fi
  printf '%-8s %-32s %-20s taken: %s\n' "$verdict" "$words" "$want" "${taken:-nothing}"
  # A read paused or stopped by a command taken wrongly is no read to speak over any more.
  [[ " $taken " == *" pause "* || " $taken " == *" stop "* ]] && { echo "the read was paused: the count ends here"; break; }
done
kill "$app" 2>/dev/null
wait "$app"
echo "commands over the read: $((right + wrong + refused)), right $right, wrong $wrong, refused $refused"
