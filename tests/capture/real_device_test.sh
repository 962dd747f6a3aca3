#!/usr/bin/env bash
# Runs the real-device capture tests against a private PulseAudio server: a null sink
# "hmtest" at 44,100 Hz, its monitor the default source, reached through ALSA's pulse
# plugin, which is what PortAudio's default input opens. Nothing of the user's own sound
# server, configuration or session bus is touched.
# Usage: real_device_test.sh <capture_real_device_tests> [gtest arguments...]
set -euo pipefail
program=${1:?usage: real_device_test.sh PROGRAM [gtest arguments...]}
shift
skip=77 # ctest's SKIP_RETURN_CODE

for tool in pulseaudio pactl paplay pacat; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (Debian: pulseaudio, pulseaudio-utils)"
        exit $skip
    fi
done

dir=$(mktemp -d)
children=() # stopped in reverse order on every way out
cleanup() {
    local i
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill "${children[i]}" 2>/dev/null || true
        wait "${children[i]}" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 700 "$dir/run" "$dir/home" "$dir/config" "$dir/state" "$dir/tmp"
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/config \
    PULSE_RUNTIME_PATH=$dir/run/pulse PULSE_STATE_PATH=$dir/state \
    PULSE_CONFIG_PATH=$dir/config PULSE_CLIENTCONFIG=$dir/client.conf \
    PULSE_SERVER=unix:$dir/native TMPDIR=$dir/tmp JACK_NO_START_SERVER=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY PULSE_COOKIE PULSE_SINK PULSE_SOURCE \
    ALSA_CONFIG_PATH

printf 'autospawn = no\n' >"$dir/client.conf"
# ALSA's default device, whatever the system's configuration says, is the pulse plugin,
# which connects to PULSE_SERVER.
cat >"$dir/home/.asoundrc" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
ALSA
cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=hmtest rate=44100
set-default-sink hmtest
set-default-source hmtest.monitor
PA

# As root, user mode only warns. No realtime scheduling: that would ask the system bus.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
    --use-pid-file=false --realtime=false --high-priority=false \
    --log-target=file:"$dir/pulse.log" -F "$dir/server.pa" &
server=$!
children+=("$server")

for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        echo "SKIPPED: pulseaudio cannot run here:"
        tail -n 20 "$dir/pulse.log" 2>/dev/null || true
        exit $skip
    fi
    sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
    echo "SKIPPED: pulseaudio did not answer within 10 s:"
    tail -n 20 "$dir/pulse.log" 2>/dev/null || true
    exit $skip
fi
if [[ $(pactl get-default-source) != hmtest.monitor ]]; then
    echo "FAILED: the private server's default source is not hmtest.monitor"
    exit 1
fi

# An idle null sink renders in blocks of 2 s, and so does its monitor: a stream of silence
# keeps it rendering in 10 ms blocks, as a sound card would deliver. The first block after
# the server's start still takes up to 2 s; the tests wait for data before they measure.
pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=10 \
    --device=hmtest /dev/zero &
children+=($!)

"$program" "$@"
