# shellcheck shell=bash
# Sourced by the benchmark scripts. Reads their common options and gives them the tools:
#   --build DIR     the build folder holding heart-monitor and bench/ (default: build-bench)
#   --smoke         the smallest input: checks that the benchmark starts and ends, no more
#   --summary FILE  appends the rows of bench/run.sh's table to FILE
# After sourcing: bench_root, bench_build, bench_smoke (0 or 1), bench_summary, bench_bin
# (the folder of the benchmark tools), hm (the heart-monitor binary), bench_demowav (the
# demo heart's WAV writer), and the functions below.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=$bench_root/build-bench
bench_smoke=0
bench_summary=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --build) bench_build=${2:?--build needs a folder}; shift 2 ;;
    --smoke) bench_smoke=1; shift ;;
    --summary) bench_summary=${2:?--summary needs a file}; shift 2 ;;
    *) echo "$(basename "$0"): unknown option '$1'" >&2; exit 2 ;;
    esac
done
bench_build=$(cd "$bench_build" && pwd)
bench_bin=$bench_build/bench
hm=$bench_build/heart-monitor

# bench_need TOOL PACKAGE: stops with a message naming the Debian package when TOOL is
# missing.
bench_need() {
    if ! command -v "$1" >/dev/null; then
        echo "$(basename "$0"): $1 is not installed (Debian: $2; scripts/setup.sh --tests)" >&2
        exit 1
    fi
}

# bench_row MEASUREMENT FIGURE GOAL VERDICT: one row of the summary table.
bench_row() {
    if [[ -n $bench_summary ]]; then
        printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$bench_summary"
    fi
}

# bench_verdict CONDITION: "met" or "MISSED", CONDITION evaluated by awk; "-" in a smoke
# run, whose figures judge nothing.
bench_verdict() {
    if ((bench_smoke)); then
        echo "-"
    elif awk "BEGIN { exit !($1) }"; then
        echo met
    else
        echo MISSED
    fi
}

# bench_cpu COMMAND...: the CPU seconds (user + system) of one run; its output is dropped.
bench_cpu() {
    local TIMEFORMAT='%3U %3S' times
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1) || {
        echo "$(basename "$0"): '$*' failed" >&2
        return 1
    }
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$times"
}

# bench_ratio A B [DECIMALS]: A / B to DECIMALS places (0 unless given), B taken as at
# least a millisecond so that a run too quick to time gives a large ratio, not a division
# by zero.
bench_ratio() { awk "BEGIN { d = $2; if (d < 0.001) d = 0.001; printf \"%.${3:-0}f\", $1 / d }"; }

# bench_median NUMBER...: the middle one (the lower middle for an even count).
bench_median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

bench_demowav=$bench_build/tests/support/demowav
for f in "$hm" "$bench_bin/refresh_bench" "$bench_bin/beatscore" "$bench_demowav"; do
    if [[ ! -x $f ]]; then
        echo "$(basename "$0"): $f is missing; build it first (bench/run.sh does)" >&2
        exit 1
    fi
done

# Runs the Google Benchmark $1 (in bench_bin) with its results as CSV in the file $2, each
# case for at least a second (0.01 s in a smoke run), and prints its peak resident size
# in MiB.
bench_google_csv() {
    local bench=$bench_bin/$1 out=$2 min_time=1
    [[ -x $bench ]] || { echo "$bench is missing; build it first (bench/run.sh does)" >&2; return 1; }
    ((bench_smoke)) && min_time=0.01
    /usr/bin/time -f "%M" -o "$out.rss" "$bench" --benchmark_min_time="$min_time" \
        --benchmark_format=csv 2>/dev/null >"$out"
    echo $(($(cat "$out.rss") / 1024))
    rm -f "$out.rss"
}
