#!/usr/bin/env bash
# Latency end to end, on the stack of the desktop test (tests/e2e/desktop_test.sh): the
# release binary on a private X server, recording from a private PulseAudio server's null
# sink, into which 60 s of the demo electrocardiogram are played after the first sweep.
# Reports the delay from the moment a beat's samples reach the sink (a low-latency
# recorder of the sink's monitor sees them) to the moment the monitor writes its beat row,
# and how many ticks of the 50 ms refresh timer came more than 25 ms late.
# Options after the build folder go to the monitor (e.g. --detector qrs).
# Usage: bench/latency.sh [BUILD_DIR [MONITOR OPTIONS...]]   (default: build-latency, a
# release build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-latency}
shift || true
options=("$@")
seconds=60
rate=72

"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel 3 --target heart-monitor-ticklog demowav beatdelay \
    >/dev/null

# shellcheck source=../tests/support/private-session.sh
source "$root/tests/support/private-session.sh"
hm_start_session || exit 1

# 6 s for the first sweep, which sets the trigger level, a little for the start, then the
# measured minute.
"$build/tests/support/demowav" "$hm_dir/ecg.wav" $((seconds + 12)) "$rate"
beats=$hm_dir/beats.csv
ticks=$hm_dir/ticks.csv
HM_TICK_LOG=$ticks hm_start_monitor "$hm_dir/stderr.log" "$build/bench/heart-monitor-ticklog" \
    --beats "$beats" "${options[@]}"

# The recorder ends on a broken pipe when the measurement is over.
{ pacat --record --raw --format=s16le --rate=44100 --channels=1 --latency-msec=5 \
    --device=hmtest.monitor 2>"$hm_dir/recorder.log" || true; } |
    "$build/tests/e2e/beatdelay" "$beats" "$seconds" "$hm_dir/delays.csv" >"$hm_dir/delay.txt" &
measuring=$!
paplay --device=hmtest "$hm_dir/ecg.wav" 2>"$hm_dir/paplay.log" &
hm_track $!
hm_click_start_stop
if ! wait "$measuring"; then
    cat "$hm_dir/delay.txt" "$hm_dir/stderr.log" >&2
    echo "latency.sh: the measurement failed" >&2
    exit 1
fi
hm_click_start_stop
hm_close_window
hm_wait_for 10 hm_monitor_gone || true

# Ticks of the refresh timer (interval 50 ms) while recording; the first comes one
# interval after the click.
late=$(awk -F, '$2 == 50 { n++; if ($3 > 25) late++; if ($3 > worst) worst = $3 }
    END { printf "%d of %d ticks more than 25 ms late (at most %.1f ms late)", late, n, worst }' "$ticks")

echo "## Latency (end to end)"
echo
echo "- command: \`bench/latency.sh${options[*]:+ BUILD ${options[*]}}\` (release build; ${seconds} s of beats at ${rate} per minute)"
echo "- machine: $(nproc) cores, $(grep -m 1 'model name' /proc/cpuinfo | sed 's/.*: //')"
sed 's/^/- /' "$hm_dir/delay.txt"
echo "- Timer1: $late"
