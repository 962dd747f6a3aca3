# shellcheck shell=bash
# Sourced by the tests and scripts that record through a sound server of their own: a
# private PulseAudio server with a null sink "hmtest" at 44,100 Hz whose monitor is the
# default source, reached through ALSA's pulse plugin, which is what PortAudio's default
# input opens. Nothing of the user's own sound server, configuration or session bus is
# touched: HOME, the XDG folders, TMPDIR and every PulseAudio path point into a private
# folder, and DISPLAY is unset (a caller that starts its own X server sets it again).
#
# After sourcing (the caller uses bash with set -euo pipefail):
#   hm_dir          the private folder, removed on exit
#   hm_track PID    stop PID on exit (SIGTERM, then reap), the latest first
#   hm_start_pulse  start the server and a stream of silence into the sink; returns 77
#                   (ctest's SKIP_RETURN_CODE) after a "SKIPPED: ..." line when pulseaudio
#                   cannot run here, 1 after a "FAILED: ..." line when it runs wrongly
#   hm_stop_pulse   stop the server again (its clients lose their streams)
#   hm_thaw_pulse   let a server stopped with SIGSTOP run again
# The sourcing script's EXIT, INT and TERM traps are set here. A stopped server takes
# SIGTERM only once it runs again: the clean-up thaws it first.

hm_dir=$(mktemp -d)
hm_children=()
hm_pulse_pid=""

hm_track() {
    hm_children+=("$1")
}

hm_thaw_pulse() {
    if [[ -n $hm_pulse_pid ]]; then
        kill -CONT "$hm_pulse_pid" 2>/dev/null || true
    fi
}

hm_cleanup() {
    hm_thaw_pulse
    local i
    for ((i = ${#hm_children[@]} - 1; i >= 0; i--)); do
        kill "${hm_children[i]}" 2>/dev/null || true
        wait "${hm_children[i]}" 2>/dev/null || true
    done
    rm -rf "$hm_dir"
}
trap hm_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 700 "$hm_dir/run" "$hm_dir/home" "$hm_dir/config" "$hm_dir/state" "$hm_dir/tmp"
export HOME=$hm_dir/home XDG_RUNTIME_DIR=$hm_dir/run XDG_CONFIG_HOME=$hm_dir/config \
    XDG_CACHE_HOME=$hm_dir/home/.cache XDG_DATA_HOME=$hm_dir/home/.local/share \
    PULSE_RUNTIME_PATH=$hm_dir/run/pulse PULSE_STATE_PATH=$hm_dir/state \
    PULSE_CONFIG_PATH=$hm_dir/config PULSE_CLIENTCONFIG=$hm_dir/client.conf \
    PULSE_SERVER=unix:$hm_dir/native TMPDIR=$hm_dir/tmp JACK_NO_START_SERVER=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY PULSE_COOKIE PULSE_SINK \
    PULSE_SOURCE

printf 'autospawn = no\n' >"$hm_dir/client.conf"
# ALSA's whole configuration: the default device is the pulse plugin, which connects to
# PULSE_SERVER, and no sound card of the machine is seen, so that without the server
# there is no recording device at all, on a laptop as on a machine without sound. The
# plugin reports the server's underruns of a playback stream as ALSA's (PortAudio's
# output underflow), so that a test that plays can tell a machine too busy to feed it.
cat >"$hm_dir/alsa.conf" <<ALSA
pcm.!default { type pulse handle_underrun true }
ctl.!default { type pulse }
ALSA
export ALSA_CONFIG_PATH=$hm_dir/alsa.conf
cat >"$hm_dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$hm_dir/native
load-module module-null-sink sink_name=hmtest rate=44100
set-default-sink hmtest
set-default-source hmtest.monitor
PA

hm_start_pulse() {
    local tool
    for tool in pulseaudio pactl paplay pacat; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (Debian: pulseaudio, pulseaudio-utils)"
            return 77
        fi
    done

    # As root, user mode only warns. No realtime scheduling: that would ask the system bus.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
        --use-pid-file=false --realtime=false --high-priority=false \
        --log-target=file:"$hm_dir/pulse.log" -F "$hm_dir/server.pa" &
    hm_pulse_pid=$!
    hm_track "$hm_pulse_pid"

    local i
    for ((i = 0; i < 100; i++)); do
        if pactl info >/dev/null 2>&1; then
            break
        fi
        if ! kill -0 "$hm_pulse_pid" 2>/dev/null; then
            echo "SKIPPED: pulseaudio cannot run here:"
            tail -n 20 "$hm_dir/pulse.log" 2>/dev/null || true
            return 77
        fi
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "SKIPPED: pulseaudio did not answer within 10 s:"
        tail -n 20 "$hm_dir/pulse.log" 2>/dev/null || true
        return 77
    fi
    if [[ $(pactl get-default-source) != hmtest.monitor ]]; then
        echo "FAILED: the private server's default source is not hmtest.monitor"
        return 1
    fi

    # An idle null sink renders in blocks of 2 s, and so does its monitor: a stream of
    # silence keeps it rendering in 10 ms blocks, as a sound card would deliver. The first
    # block after the server's start still takes up to 2 s; recorders wait for data.
    pacat --playback --raw --format=s16le --rate=44100 --channels=1 --latency-msec=10 \
        --device=hmtest /dev/zero 2>"$hm_dir/silence.log" &
    hm_track $!
    return 0
}

hm_stop_pulse() {
    if [[ -n $hm_pulse_pid ]]; then
        kill "$hm_pulse_pid" 2>/dev/null || true
        wait "$hm_pulse_pid" 2>/dev/null || true
        hm_pulse_pid=""
    fi
}
