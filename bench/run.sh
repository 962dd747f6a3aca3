#!/usr/bin/env bash
# Runs the measurements and prints one table (Markdown) of their figures and goals:
#   1. refresh cost       bench/refresh.sh     Google Benchmark of one sweep refresh
#   2. throughput         bench/throughput.sh  --analyze against sox and cat
#   3. live cost          bench/live.sh        the program under Xvfb against arecord
#   4. latency            bench/latency.sh     the end-to-end tests' stack, each detector
#   5. accuracy           bench/accuracy.sh    the shared ECG records against their beats
#   6. rhythm window      bench/rhythm.sh      its refresh with a day of beats behind it
#   7. many files         bench/batch.sh       a folder of 12 records against the longest
#   8. resampling cost    bench/resampling.sh  a 360 Hz record against the same at 44,100 Hz
#   9. EC57               bench/ec57.sh        the 37 MIT-BIH records scored as bxb scores them
#  10. ECG window         bench/ecg.sh         its refresh with 30 minutes of signal behind it
#                         bench/liveecg.sh     the live program with it open and without
#  11. noise stress       bench/noise.sh       the QRS detector on records with noise added at set SNRs
#  12. cross-validation   bench/xval.sh        the detector's constants chosen without the records scored
#  13. no window          bench/nowindow.sh    analyses without the window: a record against
#                                              its first 10 s and a plain decode; the folder
#  14. class cross-val.   bench/classxval.sh   the classifier's constants chosen without the records scored
# Without --build, installs what is missing and makes a release build in build-bench
# first. --smoke runs each on its smallest input, only to see it start and end (the test
# suite's bench.smoke); its figures mean nothing.
# Usage: bench/run.sh [--smoke] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
build=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --smoke) smoke=1; shift ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    *) echo "run.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
if [[ -z $build ]]; then
    scripts/setup.sh --tests
    build=$PWD/build-bench
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)" \
        --target heart-monitor refresh_bench beatscore beepcheck demowav heart-monitor-ticklog \
        rhythmwindow_bench ecgwindow_bench noisestress qrstune classtune wfdbdecode
fi

load=$(cut -d ' ' -f 1-3 /proc/loadavg) # the machine is shared: how busy it was at the start
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
common=(--build "$build" --summary "$summary")
((smoke)) && common+=(--smoke)

failed=() skipped=()
step() {
    local name=$1 rc=0
    shift
    echo "=== $name"
    "$@" || rc=$?
    if ((rc == 77)); then
        skipped+=("$name")
        printf '%s\tskipped\t-\t-\n' "$name" >>"$summary"
    elif ((rc != 0)); then
        failed+=("$name")
        printf '%s\tfailed (exit status %d)\t-\t-\n' "$name" "$rc" >>"$summary"
    fi
    echo
}

step "1. refresh cost" bench/refresh.sh "${common[@]}"
step "2. analysis throughput" bench/throughput.sh "${common[@]}"
step "3. live cost" bench/live.sh "${common[@]}"
# latency NAME GOAL-TEXT P95-LIMIT [MONITOR OPTIONS...]: one run of bench/latency.sh, which
# makes its own release build and prints a Markdown section; the line with the 95th
# percentile ("delay ms: median 76.0, 95th percentile 101.9, ...") is its figure.
latency() {
    local name=$1 goal=$2 limit=$3
    shift 3
    if ((smoke)); then
        printf '%s\tnot run in the smoke run\t%s\t-\n' "$name" "$goal" >>"$summary"
        return
    fi
    echo "=== $name"
    local out figure p95 verdict="-"
    out=$(mktemp)
    if bench/latency.sh "$PWD/build-latency" "$@" >"$out"; then
        cat "$out"
        figure=$(grep -m 1 -i '95th percentile' "$out" || tail -n 1 "$out")
        figure=${figure#- }
        p95=$(grep -oiE '95th percentile[^0-9]*[0-9.]+' <<<"$figure" | grep -oE '[0-9.]+$' || true)
        if [[ -n $p95 ]]; then
            verdict=$(awk "BEGIN { print ($p95 <= $limit) ? \"met\" : \"MISSED\" }")
        fi
        printf '%s\t%s\t%s\t%s\n' "$name" "$figure" "$goal" "$verdict" >>"$summary"
    else
        cat "$out"
        failed+=("$name")
        printf '%s\tfailed\t%s\t-\n' "$name" "$goal" >>"$summary"
    fi
    rm -f "$out"
    echo
}
latency "4. latency" "95th percentile < 110 ms" 109.999
latency "4. latency, --detector qrs" "95th percentile < 200 ms" 199.999 --detector qrs
step "5. accuracy" bench/accuracy.sh "${common[@]}"
step "6. rhythm window" bench/rhythm.sh "${common[@]}"
step "7. many files at once" bench/batch.sh "${common[@]}"
step "8. resampling cost" bench/resampling.sh "${common[@]}"
step "9. EC57" bench/ec57.sh "${common[@]}"
step "10. ECG window" bench/ecg.sh "${common[@]}"
step "10. ECG window, live" bench/liveecg.sh "${common[@]}"
step "11. noise stress" bench/noise.sh "${common[@]}"
step "12. cross-validation" bench/xval.sh "${common[@]}"
step "13. no window" bench/nowindow.sh "${common[@]}"
step "14. class cross-validation" bench/classxval.sh "${common[@]}"

echo "Benchmarks of $(git describe --always --dirty 2>/dev/null || echo "this tree") on" \
    "$(nproc) cores ($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo))," \
    "$(date -u '+%Y-%m-%d %H:%M UTC'), load average $load at the start:"
((smoke)) && echo "(a smoke run on the smallest inputs: its figures mean nothing)"
echo
awk -F'\t' '
    BEGIN { print "| measurement | figure | goal | verdict |"; print "|---|---|---|---|" }
    { printf "| %s | %s | %s | %s |\n", $1, $2, $3, $4 }' "$summary"

if ((${#failed[@]} > 0)); then
    echo "run.sh: failed: ${failed[*]}" >&2
    exit 1
fi
if ((${#skipped[@]} > 0)); then
    echo "run.sh: skipped: ${skipped[*]}"
    exit 77
fi
