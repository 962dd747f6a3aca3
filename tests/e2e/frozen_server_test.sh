#!/usr/bin/env bash
# The audio server frozen (SIGSTOP) while the monitor records to a FLAC file: the real
# binary on a private desktop (tests/support/private-desktop.sh) recording from a private
# PulseAudio server (tests/support/private-pulse.sh), as desktop_test.sh sets them up.
#   1. frozen for good: the silence is reported, the stream does not stop, and the message
#      box says that the recording device does not respond; the window answers it, and
#      SIGTERM ends the monitor with the recording finished.
#   2. SIGTERM a second after the freeze: the monitor ends within a few seconds all the
#      same, with the recording finished.
# Each recording is decoded whole (sox) once the server is thawed.
#
# Usage: frozen_server_test.sh HEART_MONITOR WRITE_DEMO_WAV ARTEFACTS_DIR
# Leaves the message box's picture, the recordings and the monitor's standard error in
# ARTEFACTS_DIR. Exits 77 (ctest's skip code) only when Xvfb or PulseAudio cannot run here.
set -euo pipefail
program=${1:?usage: frozen_server_test.sh HEART_MONITOR WRITE_DEMO_WAV ARTEFACTS_DIR}
demowav=${2:?}
artefacts=${3:?}

# shellcheck source=SCRIPTDIR/privatedesktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/privatedesktop.sh"
hm_start_e2e "$artefacts" import tesseract sox soxi
"$demowav" "$hm_dir/ecg.wav" 120 64

box_shown() { [[ -n $(hm_message_box) ]]; }
box_gone() { [[ -z $(hm_message_box) ]]; }
recording() { [[ $(pactl list short source-outputs | wc -l) -eq 1 ]]; }

# Starts the monitor recording to ARTEFACTS_DIR/NAME.flac, with the demo heart played
# into the sink, and waits SECONDS once its stream records before freezing the server.
record_then_freeze() {
    local name=$1 seconds=$2
    hm_start_monitor "$artefacts/$name.log" "$program" --record "$artefacts/$name.flac" || exit 1
    paplay --device=hmtest "$hm_dir/ecg.wav" 2>/dev/null &
    hm_track $!
    hm_click_start_stop
    hm_wait_for 20 recording || fail "$name: no recording stream 20 s after Start Recording"
    sleep "$seconds"
    kill -STOP "$hm_pulse_pid"
    echo "$name: server frozen after ${seconds} s of recording"
}

# SIGTERM to the monitor: it must exit 0 within 10 s (its stream's stop is given up after
# 2 s, the beep's after 2 more), with no sanitizer report and its recording finished; the
# recording is then decoded, whole, with the server thawed.
terminate_and_check() {
    local name=$1 log=$artefacts/$1.log file=$artefacts/$1.flac start=${EPOCHREALTIME/./}
    kill -TERM "$hm_monitor_pid"
    hm_await_exit 10 || fail "$name: the monitor did not exit within 10 s of SIGTERM"
    local status=$hm_monitor_status
    echo "$name: exit status $status $(((${EPOCHREALTIME/./} - start) / 1000)) ms after SIGTERM"
    if hm_sanitizer_reported "$log"; then
        cat "$log"
        fail "$name: a sanitizer report in the monitor's standard error"
    fi
    ((status == 0)) || { cat "$log"; fail "$name: the monitor exited with status $status"; }
    local samples
    samples=$(sed -nE "s/^heart-monitor: recorded .* \(([0-9]+) samples\) to '.*'$/\1/p" "$log")
    [[ -n $samples ]] || { cat "$log"; fail "$name: no report of a finished recording"; }
    ((samples > 44100)) || fail "$name: only $samples samples recorded"
    hm_thaw_pulse
    # A FLAC file that was never finished has no length in its header.
    local header decoded
    header=$(soxi -s "$file") || fail "$name: the recording does not open"
    ((header == samples)) || fail "$name: $samples samples reported, $header in the header"
    decoded=$(($(sox "$file" -t raw - | wc -c) / 2))
    ((decoded == samples)) || fail "$name: $samples samples reported, $decoded decode"
    echo "$name: the finished recording holds and decodes to its $samples samples"
}

# --- 1. frozen for good: the window says so and still answers --------------------------

record_then_freeze frozen 8
# The silence shows after 5 s, the stop is given up 2 s later.
hm_wait_for 30 box_shown || fail "frozen: no message box within 30 s of the freeze"
box=$(hm_message_box)
import -window "$box" "$artefacts/frozen-box.png"
text=$(OMP_THREAD_LIMIT=1 tesseract "$artefacts/frozen-box.png" - 2>/dev/null |
    tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//')
echo "frozen: message box: $text"
[[ $text == *"does not respond"* ]] || fail "frozen: the box says '$text'"
timeout 10 xdotool windowactivate --sync "$box" || true
xdotool key Return
hm_wait_for 10 box_gone || fail "frozen: the window did not answer its message box"
terminate_and_check frozen

# --- 2. SIGTERM while the stream is stuck --------------------------------------------

record_then_freeze terminated 3
sleep 1
terminate_and_check terminated

echo "PASSED"
