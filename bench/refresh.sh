#!/usr/bin/env bash
# Refresh cost: one sweep refresh of the monitor window (updateGraph with its findY calls)
# under Google Benchmark, for the typical case and the worst ones. Goal: the worst case
# under 1% of the 50 ms period (500 us).
# Usage: bench/refresh.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
args=(--benchmark_out="$out" --benchmark_out_format=json)
if ((bench_smoke)); then
    args+=(--benchmark_min_time=0.001)
fi
QT_QPA_PLATFORM=offscreen "$bench_bin/refresh_bench" "${args[@]}"

# One line per case from the JSON report: name, time per refresh in us, columns, samples,
# ns per sample.
rows=$(awk '
    /"name":/ { gsub(/[",]/, "", $2); name = $2; sub(/\/manual_time$/, "", name) }
    /"real_time":/ { gsub(/,/, "", $2); t = $2 }
    /"time_unit":/ { gsub(/[",]/, "", $2); u = $2 }
    /"columns":/ { gsub(/,/, "", $2); c = $2 }
    /"samples":/ { gsub(/,/, "", $2); s = $2 }
    /"ns_per_sample":/ { gsub(/,/, "", $2); n = $2 }
    /"error_message":/ { err = 1 }
    /^    }/ && name != "" {
        if (!err) {
            us = u == "ns" ? t / 1000 : u == "ms" ? t * 1000 : u == "s" ? t * 1e6 : t
            printf "%s %.1f %.1f %.0f %.2f\n", name, us, c, s, n
        }
        name = ""; err = 0
    }' "$out")
if [[ -z $rows ]]; then
    echo "refresh.sh: the benchmark reported no case" >&2
    exit 1
fi

echo
echo "Refresh cost (time per refresh; 1% of the 50 ms period is 500 us):"
while read -r name us columns samples ns; do
    printf '  %-28s %9.1f us  %6.1f columns  %8.0f samples  %6.2f ns/sample  %5.2f%% of 50 ms\n' \
        "$name" "$us" "$columns" "$samples" "$ns" "$(awk "BEGIN { print $us / 500 }")"
    case "$name" in
    typical/* | realrate/*) goal="-" verdict="-" ;;
    *) goal="< 500 us (1% of 50 ms)" verdict=$(bench_verdict "$us < 500") ;;
    esac
    bench_row "1. refresh, $name" "$us us per refresh, $ns ns per sample ($columns columns)" \
        "$goal" "$verdict"
done <<<"$rows"
