#!/usr/bin/env bash
# The audio server frozen (SIGSTOP) where the monitor only beeps through it, or before its
# Start: the real binary on a private desktop (tests/support/private-desktop.sh) with a
# private PulseAudio server (tests/support/private-pulse.sh), as desktop_test.sh sets them
# up. One case a run:
#   beats  the demo heart recorded to EDF+ with a beat log, the server frozen 4 s after
#          Start, before the first beat and its beep: beats go on into the log, the beep
#          that cannot play is said once, SIGTERM ends the monitor with its status as usual, and the EDF+ file marks
#          every beat of the log.
#   start  Start Recording from the default input with the server already frozen: the
#          message box says that the recording device does not respond, the window answers
#          it, and SIGTERM ends the monitor (which records, so that its window takes it).
#
# Usage: frozen_beep_test.sh beats|start HEART_MONITOR EDFMARKS ARTEFACTS_DIR
# Leaves the beat log, the recording, the message box's picture and the monitor's standard
# error in ARTEFACTS_DIR. Exits 77 (ctest's skip code) only when Xvfb or PulseAudio cannot
# run here.
set -euo pipefail
case=${1:?usage: frozen_beep_test.sh beats|start HEART_MONITOR EDFMARKS ARTEFACTS_DIR}
program=${2:?}
edfmarks=${3:?}
artefacts=${4:?}

# shellcheck source=SCRIPTDIR/privatedesktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/privatedesktop.sh"
hm_start_e2e "$artefacts" import tesseract
log=$artefacts/$case.log

box_shown() { [[ -n $(hm_message_box) ]]; }
box_gone() { [[ -z $(hm_message_box) ]]; }

# SIGTERM to the monitor: it must exit 0 within 10 s (a beep under way is given up after
# 2 s, the tone's close after 2 more), with no sanitizer report.
terminate() {
    kill -TERM "$hm_monitor_pid"
    hm_await_exit 10 || { cat "$log"; fail "the monitor did not exit within 10 s of SIGTERM"; }
    if hm_sanitizer_reported "$log"; then
        cat "$log"
        fail "a sanitizer report in the monitor's standard error"
    fi
    ((hm_monitor_status == 0)) || { cat "$log"; fail "the monitor exited with status $hm_monitor_status"; }
    echo "$case: the monitor ended on SIGTERM with status 0"
}

if [[ $case == beats ]]; then
    beats=$artefacts/beats.csv
    logged() { awk -F, '$2 == "beat"' "$beats" 2>/dev/null | wc -l; }
    at_least() { (($(logged) >= $1)); }
    # Not muted: the demo heart needs no sound server, its beep goes through one.
    hm_start_monitor "$log" "$program" --input demo --record "$artefacts/beats.edf" \
        --beats "$beats" || exit 1
    hm_click_start_stop
    # The first beat comes once the first sweep (6 s) has set the trigger: its beep is the
    # first call into the audio library, with the server frozen.
    sleep 4
    kill -STOP "$hm_pulse_pid"
    frozen=$(logged)
    echo "beats: server frozen 4 s after Start, after $frozen beats"
    # At 72 per minute, 6 beats within about 11 s of Start; a window held by the beep logs
    # none after the first.
    hm_wait_for 30 at_least $((frozen + 6)) ||
        { cat "$beats"; fail "only $(($(logged) - frozen)) beats logged after the freeze"; }
    echo "beats: $(($(logged) - frozen)) beats logged with the server frozen"
    terminate
    told=$(grep -c "The beep cannot play" "$log") || told=0
    ((told == 1)) || { cat "$log"; fail "the beep that cannot play was said $told times"; }
    hm_thaw_pulse
    "$edfmarks" "$artefacts/beats.edf" "$beats" ||
        { cat "$beats"; fail "the EDF+ recording does not mark the beats of the log"; }
elif [[ $case == start ]]; then
    # Recording to a file, so that SIGTERM goes through the window's own loop.
    hm_start_monitor "$log" "$program" --record "$artefacts/start.flac" || exit 1
    kill -STOP "$hm_pulse_pid"
    hm_click_start_stop
    hm_wait_for 20 box_shown || fail "no message box within 20 s of Start with the server frozen"
    box=$(hm_message_box)
    import -window "$box" "$artefacts/start-box.png"
    text=$(OMP_THREAD_LIMIT=1 tesseract "$artefacts/start-box.png" - 2>/dev/null |
        tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//')
    echo "start: message box: $text"
    [[ $text == *"does not respond"* ]] || fail "the box says '$text'"
    timeout 10 xdotool windowactivate --sync "$box" || true
    xdotool key Return
    hm_wait_for 10 box_gone || fail "the window did not answer its message box"
    terminate
else
    fail "no such case '$case'"
fi
echo "PASSED"
