#!/bin/bash
# Orvak reading aloud with "Listen without holding the key" on, its own output looped back into its
# microphone at -6 dB (looped_room.sh): it must act on nothing it hears. A recording of that
# microphone while it reads shows the loop carries the read.
#   own_voice_loop.sh ORVAK_DEV SCENE [SECONDS]   (15 s of reading by default)
# ORVAK_KEEP_LOOP=1 keeps the run's folder. TALK=FILE.wav plays people talking into the room
# throughout the read (scripts/make-background-talk), heard by the microphone and not cancelled.
# Every utterance that came to nothing must have left the read playing.
set -u
DEV=$1
SCENE=$2
READ_FOR=${3:-15}
. "$(dirname "$0")/looped_room.sh"
# DEVELOPER=1 keeps what was heard in voice.jsonl (the developer switch), to see what it was.
settings=("onboardingDone -bool true" "alwaysOnListening -bool true")
[ -n "${DEVELOPER:-}" ] && settings+=("developer -bool true")
for setting in "${settings[@]}"; do
  # shellcheck disable=SC2086 # key, type and value
  "$DEV" defaults write $setting >/dev/null
done

# The microphone recorded for a few seconds once the read is heard.
(
  within 120 grep -qs "first sound: " "$state/orvak.log" &&
    timeout 4 parec -d room --rate=16000 --channels=1 --format=s16le --raw >"$work/room.raw" 2>/dev/null
) &
recorder=$!
if [ -n "${TALK:-}" ]; then
  (within 120 grep -qs "first sound: " "$state/orvak.log" && paplay -d speakers "$TALK") &
  talker=$!
fi
"$DEV" app "$SCENE" --read --listening --stop-after "$READ_FOR" >"$work/run.log" 2>&1
own "run exit $?"
wait "$recorder"
[ -n "${TALK:-}" ] && kill "$talker" 2>/dev/null
grep -q "read end (hotkey): " "$work/run.log" && own "the read ran until the test stopped it"
grep -q "listener: vp=true " "$state/orvak.log" && own "the listener heard the room with echo cancellation"
rms=$(sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/room.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }' && own "the microphone heard the read"
touch "$state/voice.jsonl"
heard=$(grep -c . "$state/voice.jsonl")
commands=$(grep '"outcome":"handled"' "$state/voice.jsonl" | grep -o '"command":"[^"]*"' | cut -d'"' -f4 | paste -sd' ')
echo "microphone level: RMS $rms; utterances: $heard; taken as: ${commands:-none}"
cat "$state/voice.jsonl"
# Not understood, or nothing at all, is no action.
# Word by word: two in a row share the space between them, which a pattern with a space on each
# side would take only once.
# shellcheck disable=SC2086 # one command a word
own "acted on: $(printf '%s\n' $commands | grep -v -x -e unrecognized -e empty | paste -sd' ')"
# A record with a pause is a read paused; nothing that was not acted on may have paused it.
paused=$(grep '"pauseMs"' "$state/voice.jsonl" | awk '!/"outcome":"handled"/ || /"command":"(unrecognized|empty)"/' | wc -l)
own "refusals that paused the read: $paused"
expect_lines "run exit 0" "the read ran until the test stopped it" "the listener heard the room with echo cancellation" \
  "the microphone heard the read" "acted on: " "refusals that paused the read: 0"
