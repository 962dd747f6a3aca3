#!/usr/bin/env bash
# Live cost: the real program on a private desktop (Xvfb) recording the demo input with
# the beep on for 60 s, its CPU time and peak resident size, side by side with arecord
# capturing the same signal for the same 60 s from a private PulseAudio server (the demo
# signal played into its null sink), the cost of capture alone. Both run at once. The
# 60 s start at the monitor's first sweep row (6 s after Start, the trigger level set).
# Meanwhile a low-latency recorder of the monitor of the sink the monitor beeps into
# checks every beep (bench/beepcheck.cpp): how long after its beat row it reaches the
# sink, whether it sounds whole and whether anything clicks.
# Goals: at most arecord's CPU + 0.5% of one core and never more than 2.5%; at most
# 45 MiB resident; every beat's beep within 20 ms of its row, whole, and no click.
# Usage: bench/live.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
bench_need arecord alsa-utils
bench_need pacat pulseaudio-utils
beepcheck=$bench_bin/beepcheck
if [[ ! -x $beepcheck ]]; then
    echo "live.sh: $beepcheck is missing; build it first (bench/run.sh does)" >&2
    exit 1
fi

seconds=60
if ((bench_smoke)); then
    seconds=2
fi

# A private sound server and desktop (Xvfb with a window manager), folders and clean-up:
# hm_dir, hm_track, hm_start_monitor, hm_click_start_stop.
# shellcheck source=SCRIPTDIR/../tests/support/private-session.sh
source "$bench_root/tests/support/private-session.sh"
hm_start_session || exit $?

# The demo signal, played into the sink whose monitor arecord records.
"$bench_demowav" "$hm_dir/demo.wav" $((seconds + 30))
paplay --device=hmtest "$hm_dir/demo.wav" &
hm_track $!

log=$hm_dir/beats.csv
# The beeps go to a sink of their own, whose monitor holds nothing else to mistake for
# them (the demo signal has noise as steep as the tone's edges).
pactl load-module module-null-sink sink_name=hmbeep rate=44100 >/dev/null
PULSE_SINK=hmbeep hm_start_monitor "$hm_dir/monitor.log" "$hm" --input demo --beats "$log" ||
    exit 1
monitor=$hm_monitor_pid
# The beeps as the sink receives them, from the first sweep row on for the same 60 s.
hm_wait_for 10 test -e "$log" || : >"$log"
pacat --record --raw --format=s16le --rate=44100 --channels=1 --latency-msec=5 \
    --device=hmbeep.monitor 2>"$hm_dir/pacat.log" |
    "$beepcheck" "$log" "$seconds" >"$hm_dir/beeps.txt" 2>&1 &
checking=$!
hm_track "$checking"
hm_click_start_stop
arecord -q -D default -f S16_LE -r 44100 -c 1 -t raw /dev/null 2>"$hm_dir/arecord.log" &
recorder=$!
hm_track "$recorder"

swept() { grep -q ',sweep,' "$log"; }
if ! hm_wait_for 20 swept; then
    echo "live.sh: the monitor did not sweep (no sweep row within 20 s)" >&2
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
# Wake-ups (context switches) of each thread of a process so far: "TID COUNT" lines.
wakes() {
    local t
    for t in /proc/"$1"/task/*; do
        awk -v tid="${t##*/}" '/^(non)?voluntary_ctxt_switches:/ { n += $2 }
            END { print tid, n }' "$t/status" 2>/dev/null || true
    done | sort
}
# Wake-ups per second, over SECONDS, of the busiest thread of the process but its main
# one, among those that lived throughout: the input's thread (the demo source's, or
# PortAudio's callback thread for a sound card); the beep's threads live only for a beep.
busiest() {
    join "$2" "$3" | awk -v main="$1" -v s="$4" '$1 != main && $3 - $2 > most { most = $3 - $2 }
        END { printf "%.0f\n", most / s }'
}
m0=$(cpu "$monitor") r0=$(cpu "$recorder") x0=$(cpu "$hm_xvfb_pid")
wakes "$monitor" >"$hm_dir/wakes0"
sleep "$seconds"
wakes "$monitor" >"$hm_dir/wakes1"
m1=$(cpu "$monitor") r1=$(cpu "$recorder") x1=$(cpu "$hm_xvfb_pid")
mPeak=$(peak "$monitor") rPeak=$(peak "$recorder")
sweeps=$(($(grep -c ',sweep,' "$log" || true) - 1))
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

demoWakes=$(busiest "$monitor" "$hm_dir/wakes0" "$hm_dir/wakes1" "$seconds")

# The same program recording the sound card (the sink's monitor, muted): how often the
# audio library's callback wakes, which the demo source must not exceed.
kill "$monitor" 2>/dev/null || true
wait "$monitor" 2>/dev/null || true
hm_start_monitor "$hm_dir/card.log" "$hm" --mute || exit 1
card=$hm_monitor_pid
hm_click_start_stop
sleep 3
wakes "$card" >"$hm_dir/card0"
cardSeconds=$((bench_smoke ? 2 : 10))
sleep "$cardSeconds"
wakes "$card" >"$hm_dir/card1"
cardWakes=$(busiest "$card" "$hm_dir/card0" "$hm_dir/card1" "$cardSeconds")
printf '  demo source thread          %6s wake-ups per s\n' "$demoWakes"
printf '  sound card callback thread  %6s wake-ups per s\n' "$cardWakes"

# The beep check ends half a second after its 60 s.
wait "$checking" || true
beeps=$(tr '\n' ' ' <"$hm_dir/beeps.txt")
beeps=${beeps% }
echo "  beeps: $beeps"
# "beat rows: R, rows with their tone: M, whole tones: W of M, clicks: C (at ...)
# beep delay ms: median A, 95th percentile B, largest L"
field() { grep -oE "$1:? [0-9.]+" <<<"$beeps" | grep -oE '[0-9.]+$' || echo -1; }
rowCount=$(field 'beat rows')
matched=$(field 'rows with their tone')
whole=$(field 'whole tones')
clicks=$(field clicks)
largest=$(field largest)

bench_row "3. live, heart-monitor CPU" "$mShare% of one core (arecord $rShare%)" \
    "<= arecord + 0.5% and <= 2.5% of one core" \
    "$(bench_verdict "$mShare <= $rShare + 0.5 && $mShare <= 2.5")"
bench_row "3. live, heart-monitor peak RSS" "$mPeak MiB (arecord $rPeak MiB)" "<= 45 MiB" \
    "$(bench_verdict "$mPeak <= 45")"
bench_row "3. live, demo source's thread" \
    "$demoWakes wake-ups per s (the sound card's callback thread $cardWakes)" \
    "no more than the sound card's callback" "$(bench_verdict "$demoWakes <= $cardWakes")"
bench_row "3. live, beep at the sink" "$beeps" \
    "every beat row's beep within 20 ms, whole, no click" \
    "$(bench_verdict "$rowCount > 0 && $matched == $rowCount && $whole == $matched && $clicks == 0 && $largest <= 20")"
