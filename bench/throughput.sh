#!/usr/bin/env bash
# Analysis throughput: heart-monitor --analyze of a 30-minute 44,100 Hz recording (the demo
# signal), as seconds of signal per second of CPU, side by side with one pass of
# `sox FILE -n stat` over the same samples and with `cat FILE > /dev/null` (the floor).
# Each runs three times, interleaved, and counts with its median CPU time (user + system).
# The same analysis with --detector qrs runs beside them.
# Goals: at least 1,000 times real time, at most sox's time, and the QRS detector's
# analysis at most 1.2 times the classic one's.
# Usage: bench/throughput.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
bench_need sox sox

seconds=1800
runs=3
if ((bench_smoke)); then
    seconds=5
    runs=1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
wav=$dir/recording.wav
"$bench_demowav" "$wav" "$seconds"
cat "$wav" >/dev/null # into the page cache, for every tool alike


hmTimes=() qrsTimes=() soxTimes=() catTimes=()
for ((i = 0; i < runs; i++)); do
    catTimes+=("$(bench_cpu cat "$wav")")
    soxTimes+=("$(bench_cpu sox "$wav" -n stat)")
    hmTimes+=("$(bench_cpu "$hm" --analyze "$wav")")
    qrsTimes+=("$(bench_cpu "$hm" --analyze "$wav" --detector qrs)")
done
hmCpu=$(bench_median "${hmTimes[@]}")
qrsCpu=$(bench_median "${qrsTimes[@]}")
soxCpu=$(bench_median "${soxTimes[@]}")
catCpu=$(bench_median "${catTimes[@]}")

# The clock's resolution is 1 ms: a run too short to show counts as 1 ms.
realTime=$(bench_ratio "$seconds" "$hmCpu")
toSox=$(bench_ratio "$hmCpu" "$soxCpu" 2)
qrsToClassic=$(bench_ratio "$qrsCpu" "$hmCpu" 2)

echo
echo "Analysis throughput on $seconds s of 44,100 Hz signal (CPU seconds, median of $runs):"
printf '  heart-monitor --analyze  %7.3f s  %7s x real time\n' "$hmCpu" "$realTime"
printf '  sox FILE -n stat         %7.3f s  %7s x real time\n' "$soxCpu" "$(bench_ratio "$seconds" "$soxCpu")"
printf '  cat FILE > /dev/null     %7.3f s  %7s x real time\n' "$catCpu" "$(bench_ratio "$seconds" "$catCpu")"
printf '  ... --detector qrs        %7.3f s  %7s x real time\n' "$qrsCpu" "$(bench_ratio "$seconds" "$qrsCpu")"
printf '  heart-monitor / sox      %7s\n' "$toSox"
printf '  qrs / classic            %7s\n' "$qrsToClassic"

bench_row "2. analysis throughput" \
    "${realTime}x real time ($hmCpu s CPU for $seconds s)" ">= 1000x real time" \
    "$(bench_verdict "$seconds / ($hmCpu < 0.001 ? 0.001 : $hmCpu) >= 1000")"
bench_row "2. analysis vs sox FILE -n stat" \
    "${toSox}x sox's time (sox $soxCpu s, cat $catCpu s)" "<= 1.0x sox" \
    "$(bench_verdict "$toSox <= 1.0")"
bench_row "2. analysis, --detector qrs vs classic" \
    "${qrsToClassic}x the classic time ($qrsCpu s against $hmCpu s)" "<= 1.2x classic" \
    "$(bench_verdict "$qrsToClassic <= 1.2")"
