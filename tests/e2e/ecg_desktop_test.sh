#!/usr/bin/env bash
# The ECG window end to end on the desktop stack (a private X server with a window manager,
# a private PulseAudio server): the real binary opens it with --ecg recording the demo
# input, and its picture is checked (tests/e2e/ecgcheck.cpp): the grid's bold lines 5 mm
# apart at the pixels per mm the screen states (its size in pixels over its size in
# millimetres as Qt reports them on this X server) and the trace crossing them.
#
# Usage: ecg_desktop_test.sh HEART_MONITOR ECGCHECK ARTEFACTS_DIR
# Leaves the screenshot and the monitor's standard error in ARTEFACTS_DIR.
# Exits 77 (ctest's skip code) only when Xvfb or PulseAudio cannot run here.
set -euo pipefail
program=${1:?usage: ecg_desktop_test.sh HEART_MONITOR ECGCHECK ARTEFACTS_DIR}
ecgcheck=${2:?}
artefacts=${3:?}

# shellcheck source=SCRIPTDIR/privatedesktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/privatedesktop.sh"
hm_start_e2e "$artefacts" import

hm_start_monitor "$artefacts/monitor.log" "$program" --input demo --mute --ecg \
    --beats "$artefacts/beats.csv" || fail "the monitor did not start"
hm_click_start_stop
ecg_shown() { [[ -n $(hm_monitor_window ECG) ]]; }
hm_wait_for 20 ecg_shown || fail "no ECG window 20 s after the start"
ecg_window=$(hm_monitor_window ECG)
# A sweep's worth of the demo's trace: the window is about 10 s across at 25 mm/s.
sleep 8
import -window "$ecg_window" "$artefacts/ecg.png"
"$ecgcheck" "$artefacts/ecg.png" || fail "the picture in ecg.png"
hm_close_window
hm_await_exit 20 || fail "the monitor did not end when its window closed"
if hm_sanitizer_reported "$artefacts/monitor.log"; then
    cat "$artefacts/monitor.log"
    fail "a sanitizer reported"
fi
echo "PASSED"
