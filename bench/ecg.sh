#!/usr/bin/env bash
# The ECG window's refresh with its ring full (30 minutes at 500 Hz): 20 ms of new trace a
# refresh (live, it refreshes at the monitor's frames, 20 a second), the view read from the
# ring and drawn on the grid at 1000 x 420, sweeping and scrolling at each speed's
# extreme; and the benchmark's peak resident size, which the ring's bound holds. Goal:
# under 2 ms.
# Usage: bench/ecg.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
rss_mib=$(bench_google_csv ecgwindow_bench "$out")
echo "ECG window refresh, 30 minutes in the ring (ms; peak resident $rss_mib MiB):"
awk -F, '/^"full_ring/ { gsub(/"/, "", $1); printf "  %-30s %8.3f ms\n", $1, $3 }' "$out"
worst=$(awk -F, '/^"full_ring/ { if ($3 > w) w = $3 } END { printf "%.3f", w }' "$out")
bench_row "10. ECG window refresh, a full ring" \
    "at most $worst ms per refresh (20 a second), peak resident $rss_mib MiB" \
    "< 2 ms" "$(bench_verdict "$worst < 2")"
