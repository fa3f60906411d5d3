#!/bin/bash
# Orvak reading aloud with "Listen without holding the key" on, its own output looped back into its
# microphone at -6 dB, on a sound server of the test's own: it must act on nothing it hears. The
# speakers are a null sink; the microphone is that sink's monitor remapped into a source of its own
# (a monitor is no microphone to Orvak) at -6 dB. A recording of that microphone while it reads
# shows the loop carries the read.
#   own_voice_loop.sh ORVAK_DEV SCENE [SECONDS]   (15 s by default; the long run: 180)
# ORVAK_KEEP_LOOP=1 keeps the run's folder (the server's log, Orvak's home and voice.jsonl).
set -u
. "$(dirname "$0")/owned_lines.sh"
DEV=$1
SCENE=$2
READ_FOR=${3:-15}
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  if [ -n "${ORVAK_KEEP_LOOP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
# within SECONDS COMMAND...: polls COMMAND until it succeeds, for at most SECONDS.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
# -6 dB: PulseAudio's software volume is the cube of the linear factor: (10^(-6/20))^(1/3) x 65536.
cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=speakers rate=48000
load-module module-remap-source master=speakers.monitor source_name=room
set-default-sink speakers
set-default-source room
set-source-volume room 52057
PA
HOME=$work XDG_RUNTIME_DIR=$work pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 \
  --disable-shm=yes --use-pid-file=no --log-target=file:"$work/pulse.log" </dev/null >/dev/null 2>&1 &
server=$!
export PULSE_SERVER=unix:$work/native
within 10 pactl info >/dev/null 2>&1 || { own "no sound server"; expect_lines "a sound server"; }

HOME=$work/home
export HOME QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: ORVAK_AUDIO=pulse
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
for setting in "onboardingDone -bool true" "alwaysOnListening -bool true"; do
  # shellcheck disable=SC2086 # key, type and value
  "$DEV" defaults write $setting >/dev/null
done
state=$HOME/.local/state/Orvak

# Someone says "skip ahead" over the read once its third sentence plays, into the room at the
# read's own level (the microphone hears both at -6 dB): the one thing to act on. Whether it was
# heard and taken right is printed, not held: over the read it is heard only some of the time.
espeak-ng -w "$work/command.wav" "skip ahead"
(within 90 grep -qs '^\[3/' "$work/run.log" && paplay -d speakers "$work/command.wav") &
speaker=$!
# The microphone recorded for a few seconds once the read is heard.
(
  within 90 grep -qs "first sound: " "$state/orvak.log" &&
    timeout 4 parec -d room --rate=16000 --channels=1 --format=s16le --raw >"$work/room.raw" 2>/dev/null
) &
recorder=$!
"$DEV" app "$SCENE" --read --listening --stop-after "$READ_FOR" >"$work/run.log" 2>&1
own "run exit $?"
wait "$recorder" "$speaker"
grep -q "read end (hotkey): " "$work/run.log" && own "the read ran until the test stopped it"
grep -q "listener: vp=true " "$state/orvak.log" && own "the listener heard the room with echo cancellation"
rms=$(sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/room.raw" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }' && own "the microphone heard the read"
touch "$state/voice.jsonl"
heard=$(grep -c . "$state/voice.jsonl")
commands=$(grep '"outcome":"handled"' "$state/voice.jsonl" | grep -o '"command":"[^"]*"' | cut -d'"' -f4 | paste -sd' ')
echo "microphone level: RMS $rms; utterances: $heard; taken as: ${commands:-none}"
cat "$state/voice.jsonl"
# Actions: every command taken but one "skip ahead" (the spoken one); not understood or nothing
# at all is no action.
own "acted on: $(echo " $commands " | sed 's/ skipAhead / /; s/ unrecognized / /g; s/ empty / /g' | xargs)"
expect_lines "run exit 0" "the read ran until the test stopped it" "the listener heard the room with echo cancellation" \
  "the microphone heard the read" "acted on: "
