#!/usr/bin/env bash
# Soak: the live program recording the demo input for 10 minutes on a desktop of its own
# (Xvfb with a window manager, and a private PulseAudio server for the beeps), started by a
# click on "Start Recording" as a person would. Reports the resident size over the run,
# from /proc/PID/status, and the gaps between Timer1's ticks, from the program's tick log
# (HM_TICK_LOG). Fails when the resident size grows by 1 MiB or more after the first
# minute, or when a tick of Timer1 comes more than one period (50 ms) late.
# Without --build, installs what is missing and makes a release build in build-soak first.
# Usage: bench/soak.sh [--minutes N] [--build DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

minutes=10
build=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    *) echo "soak.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
if [[ -z $build ]]; then
    "$root/scripts/setup.sh" --tests
    build=$root/build-soak
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target heart-monitor-ticklog
fi
# The program with its timers' tick log, a build for measurements only.
hm=$(cd "$build" && pwd)/bench/heart-monitor-ticklog

# shellcheck source=../tests/support/private-session.sh
source "$root/tests/support/private-session.sh"
hm_start_session || exit $?

beats=$hm_dir/beats.csv
export HM_TICK_LOG=$hm_dir/ticks.csv
hm_start_monitor "$hm_dir/monitor.log" "$hm" --input demo --beats "$beats" || exit 1
pid=$hm_monitor_pid
hm_click_start_stop
recording() { [[ -f $beats ]] && (($(wc -l <"$beats") >= 2)); }
if ! hm_wait_for 20 recording; then
    echo "soak.sh: the monitor did not start recording (no beat-log row within 20 s)" >&2
    cat "$hm_dir/monitor.log" >&2
    exit 1
fi

# Resident and peak resident size every 10 s, in kB.
status() { awk -v f="$1" '$1 == f ":" { print $2 }' "/proc/$pid/status"; }
memory=$hm_dir/memory.csv
echo "seconds,rss_kb,hwm_kb" >"$memory"
for ((s = 0; s <= minutes * 60; s += 10)); do
    if hm_monitor_gone; then
        echo "soak.sh: the monitor ended after $s s:" >&2
        cat "$hm_dir/monitor.log" >&2
        exit 1
    fi
    echo "$s,$(status VmRSS),$(status VmHWM)" >>"$memory"
    ((s < minutes * 60)) && sleep 10
done
hm_click_start_stop
sleep 0.5

if [[ ! -s $HM_TICK_LOG ]]; then
    echo "soak.sh: the program wrote no tick log (HM_TICK_LOG)" >&2
    exit 1
fi

echo "Soak: heart-monitor --input demo, recording for $minutes min on Xvfb"
echo
echo "Resident size (kB), every minute:"
awk -F, 'NR > 1 && $1 % 60 == 0 { printf "  %3d min  VmRSS %7d  VmHWM %7d\n", $1 / 60, $2, $3 }' \
    "$memory"
read -r rss1 hwm1 < <(awk -F, '$1 == 60 { print $2, $3 }' "$memory")
read -r rssN hwmN < <(tail -n 1 "$memory" | awk -F, '{ print $2, $3 }')
read -r rssMax < <(awk -F, 'NR > 1 && $1 >= 60 && $2 > m { m = $2 } END { print m }' "$memory")
echo "  after the first minute: VmRSS $rss1 -> $rssN kB (highest $rssMax), VmHWM $hwm1 -> $hwmN kB"

# Timer1: the ticks of interval 50 ms; fired_ms on the steady clock, late_ms after the due
# time.
read -r count maxGap maxLate over < <(awk -F, '$2 == 50 {
        if (n++ > 0 && $1 - last > gap) gap = $1 - last
        if ($3 > late) late = $3
        if ($3 > 50) over++
        last = $1
    } END { printf "%d %.1f %.1f %d\n", n, gap, late, over }' "$HM_TICK_LOG")
echo
echo "Timer1: $count ticks; longest gap $maxGap ms, latest tick $maxLate ms after its due" \
    "time, $over ticks more than a period late"
sweeps=$(grep -c ',sweep,' "$beats" || true)
beatRows=$(grep -c ',beat,' "$beats" || true)
echo "Beat log: $beatRows beats, $sweeps sweeps"

failed=0
if ((rssMax - rss1 >= 1024 || hwmN - hwm1 >= 1024)); then
    echo "FAILED: the resident size grew by 1 MiB or more after the first minute" >&2
    failed=1
fi
if ((over > 0)); then
    echo "FAILED: $over ticks of Timer1 came more than a period late" >&2
    failed=1
fi
exit "$failed"
