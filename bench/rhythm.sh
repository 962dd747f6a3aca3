#!/usr/bin/env bash
# The Rhythm window's refresh with a full history: a day of beats at 250 per minute (the
# history's bound, 360,000 beats), two new beats a refresh, for the trend's last 5 minutes
# and for the whole recording; and the benchmark's peak resident size, which that bound
# holds. Goal: a refresh (twice a second) well within its period, under 50 ms.
# Usage: bench/rhythm.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
rss_mib=$(bench_google_csv rhythmwindow_bench "$out")
echo "Rhythm window refresh, a day at 250 per minute (ms; peak resident $rss_mib MiB):"
# name,iterations,real_time,cpu_time,time_unit,...
awk -F, '/^"day_at_250/ { gsub(/"/, "", $1); printf "  %-30s %8.2f ms\n", $1, $3 }' "$out"
worst=$(awk -F, '/^"day_at_250/ { if ($3 > w) w = $3 } END { printf "%.2f", w }' "$out")
bench_row "6. rhythm window refresh, a day of beats" \
    "at most $worst ms per refresh (2 a second), peak resident $rss_mib MiB" \
    "< 50 ms" "$(bench_verdict "$worst < 50")"
