#!/usr/bin/env bash
# Regenerates docs/screenshot.png, the README's picture of the monitor: the release build
# on a private X server and sound server (the desktop test's set-up), recording the demo
# input; the window is shot after two sweeps, with a trace and a heart rate on show.
# Usage: scripts/screenshot.sh [BUILD_DIR [PICTURE [MONITOR OPTIONS...]]]
#   (default: build, as ./run.sh makes it, and docs/screenshot.png); e.g.
#   scripts/screenshot.sh build docs/screenshot-qrs.png --detector qrs
# With --rhythm among the options the Rhythm window is shot instead, after 40 beats; with
# --ecg the ECG window, after 12 beats.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/screenshot.png}
shift $(($# < 2 ? $# : 2))
options=("$@")

"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target heart-monitor >/dev/null

# The beeps go to the private server's null sink, not to the speakers.
# shellcheck source=../tests/support/private-session.sh
source "$root/tests/support/private-session.sh"
hm_start_session || exit 1

beats=$hm_dir/beats.csv
hm_start_monitor "$hm_dir/stderr.log" "$build/heart-monitor" --input demo --beats "$beats" \
    "${options[@]}"
hm_click_start_stop
# Two sweeps and two beats into the third: the trace fills the graph and the rate shows.
sweeps_and_beats() {
    awk -F, '$2 == "sweep" { s++ } $2 == "beat" && s >= 2 { b++ } END { exit !(b >= 2) }' \
        "$beats"
}
rhythm=0 ecg=0
for o in "${options[@]}"; do
    [[ $o == --rhythm ]] && rhythm=1
    [[ $o == --ecg ]] && ecg=1
done
forty_beats() { (($(awk -F, '$2 == "beat"' "$beats" | wc -l) >= 40)); }
twelve_beats() { (($(awk -F, '$2 == "beat"' "$beats" | wc -l) >= 12)); }
ready=sweeps_and_beats
((rhythm)) && ready=forty_beats
((ecg)) && ready=twelve_beats
if ! hm_wait_for 90 "$ready"; then
    cat "$beats" "$hm_dir/stderr.log" >&2
    echo "screenshot.sh: the monitor did not record the demo input" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
window=$hm_window
if ((rhythm)); then
    window=$(xdotool search --all --onlyvisible --pid "$hm_monitor_pid" --name '^Rhythm$' | head -n 1)
    xdotool windowraise "$window"
    sleep 1 # raised, and refreshed twice
elif ((ecg)); then
    window=$(xdotool search --all --onlyvisible --pid "$hm_monitor_pid" --name '^ECG$' | head -n 1)
    xdotool windowraise "$window"
    sleep 1
fi
import -frame -window "$window" "$out"
hm_close_window
hm_wait_for 10 hm_monitor_gone || true
echo "wrote $out"
