# Sourced by the loop tests: a sound server of the test's own on which whatever Orvak plays comes
# back into its microphone at -6 dB. The speakers are a null sink; the microphone is that sink's
# monitor remapped into a source of its own (a monitor is no microphone to Orvak). Sets `work` (a
# folder removed at exit unless ORVAK_KEEP_LOOP is set: the server's log, Orvak's home, its
# voice.jsonl), `state` (Orvak's log folder), PULSE_SERVER and a HOME with onboarding done and
# "Listen without holding the key" on, and `within SECONDS COMMAND...`.
# shellcheck shell=bash
. "$(dirname "${BASH_SOURCE[0]}")/owned_lines.sh"
work=$(mktemp -d)
server=
looped_room_cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  if [ -n "${ORVAK_KEEP_LOOP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap looped_room_cleanup EXIT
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
state=$HOME/.local/state/Orvak
