#!/usr/bin/env bash
# The ECG window's live cost: bench/live.sh's setting (the real program on a private
# desktop, Xvfb with a window manager, and a private PulseAudio server, recording the demo
# input) with the program twice at once for 60 s, side by side, both muted: one as it
# starts, the other with its ECG window open (--ecg, sweeping at 25 mm/s, refreshing at
# the monitor's frames, 20 a second). Both run the QRS detector, and each keeps its trace
# ring and the signal's quality whether or not the window shows: the difference is the
# window's drawing, in the program and in the X server. The 60 s start once both sweep.
# Goal: the one with the ECG window at most 1% of one core above the other (sweeping).
# With HM_ECG_SCROLL=1 in the environment the window scrolls instead, which repaints the
# whole trace at each refresh where a sweep repaints the band its pen moved over.
# Usage: [HM_ECG_SCROLL=1] bench/liveecg.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
bench_need pacat pulseaudio-utils

seconds=60
if ((bench_smoke)); then
    seconds=2
fi

# shellcheck source=SCRIPTDIR/../tests/support/private-session.sh
source "$bench_root/tests/support/private-session.sh"
hm_start_session || exit $?

# Each with a choices folder of its own, so neither takes the other's windows.
start() {
    local name=$1
    shift
    mkdir -p "$hm_dir/$name/heart-monitor"
    if [[ $name == ecg && ${HM_ECG_SCROLL:-0} == 1 ]]; then
        printf '[ecg]\nscrolling=true\n' >"$hm_dir/$name/heart-monitor/heart-monitor.conf"
    fi
    XDG_CONFIG_HOME=$hm_dir/$name hm_start_monitor "$hm_dir/$name.log" "$hm" --input demo \
        --detector qrs --mute --beats "$hm_dir/$name.csv" "$@" || exit 1
    hm_click_start_stop
}
start plain
plain=$hm_monitor_pid
start ecg --ecg
ecg=$hm_monitor_pid
swept() { grep -q ',sweep,' "$hm_dir/plain.csv" && grep -q ',sweep,' "$hm_dir/ecg.csv"; }
if ! hm_wait_for 30 swept; then
    echo "liveecg.sh: the monitors did not sweep within 30 s" >&2
    cat "$hm_dir/plain.log" "$hm_dir/ecg.log" >&2
    exit 1
fi
if [[ -z $(hm_monitor_window ECG) ]]; then
    echo "liveecg.sh: the ECG window did not show" >&2
    exit 1
fi

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / t }' "/proc/$1/stat"; }
peak() { awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }
p0=$(cpu "$plain") e0=$(cpu "$ecg") x0=$(cpu "$hm_xvfb_pid")
sleep "$seconds"
p1=$(cpu "$plain") e1=$(cpu "$ecg") x1=$(cpu "$hm_xvfb_pid")
for pid in "$plain" "$ecg"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "liveecg.sh: a monitor ended early" >&2
        cat "$hm_dir/plain.log" "$hm_dir/ecg.log" >&2
        exit 1
    fi
done
share() { awk "BEGIN { printf \"%.2f\", ($2 - $1) / $seconds * 100 }"; }
pShare=$(share "$p0" "$p1")
eShare=$(share "$e0" "$e1")
more=$(awk "BEGIN { printf \"%.2f\", $eShare - $pShare }")
mode=sweeping
[[ ${HM_ECG_SCROLL:-0} == 1 ]] && mode=scrolling
echo "Live cost over $seconds s, side by side, QRS detector, muted, the ECG window $mode:"
printf '  heart-monitor               %6s%% of one core  peak %6s MiB\n' "$pShare" "$(peak "$plain")"
printf '  heart-monitor --ecg         %6s%% of one core  peak %6s MiB\n' "$eShare" "$(peak "$ecg")"
printf '  Xvfb, drawing both          %6s%% of one core\n' "$(share "$x0" "$x1")"
[[ $mode == scrolling ]] && exit 0 # the goal is the sweep's
bench_row "10. ECG window open, live CPU" \
    "$eShare% of one core against $pShare% without it (+$more)" "<= 1% of one core more" \
    "$(bench_verdict "$more <= 1")"
