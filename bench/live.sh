#!/usr/bin/env bash
# Live cost: the real program on a private desktop (Xvfb) recording the demo input for
# 60 s, its CPU time and peak resident size, side by side with arecord capturing the same
# signal for the same 60 s from a private PulseAudio server (the demo signal played into
# its null sink), the cost of capture alone. Both run at once. The 60 s start once the
# monitor's beat log shows that recording runs (its first row comes 3 s after Start).
# Goal: under 2% of one core and under 80 MiB.
# Usage: bench/live.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
bench_need arecord alsa-utils

seconds=60
if ((bench_smoke)); then
    seconds=2
fi

# A private sound server and desktop (Xvfb with a window manager), folders and clean-up:
# hm_dir, hm_track, hm_start_monitor, hm_click_start_stop.
# shellcheck source=SCRIPTDIR/../tests/support/private-pulse.sh
source "$bench_root/tests/support/private-pulse.sh"
# shellcheck source=SCRIPTDIR/../tests/support/private-desktop.sh
source "$bench_root/tests/support/private-desktop.sh"
hm_start_desktop || exit $?
hm_start_pulse || exit $?

# The demo signal, played into the sink whose monitor arecord records.
"$bench_demowav" "$hm_dir/demo.wav" $((seconds + 30))
paplay --device=hmtest "$hm_dir/demo.wav" &
hm_track $!

log=$hm_dir/beats.csv
hm_start_monitor "$hm_dir/monitor.log" "$hm" --input demo --beats "$log" || exit 1
monitor=$hm_monitor_pid
hm_click_start_stop
arecord -q -D default -f S16_LE -r 44100 -c 1 -t raw /dev/null 2>"$hm_dir/arecord.log" &
recorder=$!
hm_track "$recorder"

rows() { if [[ -f $log ]]; then wc -l <"$log"; else echo 0; fi; }
logged() { (($(rows) >= 2)); }
if ! hm_wait_for 20 logged; then
    echo "live.sh: the monitor did not start recording (no beat-log row within 20 s)" >&2
    cat "$hm_dir/monitor.log" >&2
    exit 1
fi

# CPU seconds (user + system, all threads) of a process so far.
ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / t }' "/proc/$1/stat"; }
# Its peak resident size so far, in MiB.
peak() { awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

for pid in "$monitor" "$recorder"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "live.sh: a recorder ended early:" >&2
        cat "$hm_dir/monitor.log" "$hm_dir/arecord.log" >&2
        exit 1
    fi
done
m0=$(cpu "$monitor") r0=$(cpu "$recorder") x0=$(cpu "$hm_xvfb_pid")
sleep "$seconds"
m1=$(cpu "$monitor") r1=$(cpu "$recorder") x1=$(cpu "$hm_xvfb_pid")
mPeak=$(peak "$monitor") rPeak=$(peak "$recorder")
sweeps=$(grep -c ',sweep,' "$log" || true)
if ((!bench_smoke)) && ((sweeps < seconds / 6 - 1)); then
    echo "live.sh: only $sweeps sweeps in $seconds s: the monitor did not record throughout" >&2
    exit 1
fi

share() { awk "BEGIN { printf \"%.2f\", ($2 - $1) / $seconds * 100 }"; }
mShare=$(share "$m0" "$m1")
rShare=$(share "$r0" "$r1")
echo
echo "Live cost over $seconds s of recording ($sweeps sweeps in the beat log):"
printf '  heart-monitor --input demo  %6s%% of one core  peak %6s MiB\n' "$mShare" "$mPeak"
printf '  arecord (same signal)       %6s%% of one core  peak %6s MiB\n' "$rShare" "$rPeak"
printf '  Xvfb, drawing the window    %6s%% of one core\n' "$(share "$x0" "$x1")"

bench_row "3. live, heart-monitor CPU" "$mShare% of one core (arecord $rShare%)" \
    "< 2% of one core" "$(bench_verdict "$mShare < 2")"
bench_row "3. live, heart-monitor peak RSS" "$mPeak MiB (arecord $rPeak MiB)" "< 80 MiB" \
    "$(bench_verdict "$mPeak < 80")"
