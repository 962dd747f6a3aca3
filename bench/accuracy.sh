#!/usr/bin/env bash
# Accuracy on real recordings: each record of the shared ECG folder through
# heart-monitor --analyze at the default settings (a 6 s graph) and at graph times of 3, 10
# and 20 s, scored by beatscore against the record's reference beats: sensitivity and
# positive predictivity, a detected beat matching a reference beat within 150 ms, and the
# median and 95th percentile of |shown rate - 60 / RR| over the matched beats. aami3a has
# no reference beats; its true rate is 80 per minute, so its rates are scored against
# that, and it stays out of the totals. One row per record and setting, then the total.
# This measures the detector as it is: a baseline, not a goal.
#
# The recordings are looked for in ../shared/ecg beside the repository, or in HM_ECG_DIR.
# Usage: bench/accuracy.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

ecg=${HM_ECG_DIR:-$bench_root/../shared/ecg}
records=(100 105 108 113 208 aami3a)
settings=(default 3 10 20)
defaultGraphTime=6 # the graph-time box's first text
declare -A knownRate=([aami3a]=80) # beats per minute, from the folder's README
if ((bench_smoke)); then
    records=(100)
    settings=(default)
fi
for r in "${records[@]}"; do
    if [[ ! -r $ecg/$r.wav || ! -r $ecg/$r.csv ]]; then
        echo "SKIPPED: no recording $r.wav with $r.csv in $ecg (set HM_ECG_DIR)"
        exit 77
    fi
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The smoke run takes the first 20 s of its record.
input() {
    if ((bench_smoke)); then
        bench_need sox sox
        sox "$ecg/$1.wav" "$dir/$1.wav" trim 0 20
        awk -F, 'NR == 1 || $1 <= 20' "$ecg/$1.csv" >"$dir/$1.csv"
    else
        ln -s "$ecg/$1.wav" "$dir/$1.wav"
        ln -s "$ecg/$1.csv" "$dir/$1.csv"
    fi
}
for r in "${records[@]}"; do
    input "$r"
done

# Every analysis at once, as many at a time as there are cores. The snapshot tells the
# graph's width.
pids=()
for s in "${settings[@]}"; do
    for r in "${records[@]}"; do
        while (($(jobs -rp | wc -l) >= $(nproc))); do
            wait -n || true
        done
        options=()
        [[ $s == default ]] || options=(--graph-time "$s")
        "$hm" --analyze "$dir/$r.wav" "${options[@]}" --snapshot "$dir/$r-$s.png" \
            >"$dir/$r-$s.log" 2>"$dir/$r-$s.err" &
        pids+=($!)
    done
done
failed=0
for p in "${pids[@]}"; do
    wait "$p" || failed=1
done
if ((failed)); then
    echo "accuracy.sh: an analysis failed:" >&2
    cat "$dir"/*.err >&2
    exit 1
fi

# The width of a PNG: bytes 16 to 19, big-endian.
pngWidth() { od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

for s in "${settings[@]}"; do
    graphTime=$s label="$s s graph"
    if [[ $s == default ]]; then
        graphTime=$defaultGraphTime label="$defaultGraphTime s graph (default)"
    fi
    width=$(pngWidth "$dir/${records[0]}-$s.png")
    runs=()
    for r in "${records[@]}"; do
        if [[ $(pngWidth "$dir/$r-$s.png") != "$width" ]]; then
            echo "accuracy.sh: the graphs of one setting differ in width" >&2
            exit 1
        fi
        if [[ -n ${knownRate[$r]:-} ]]; then
            runs+=(--run "$r" "$dir/$r-$s.log" "rate=${knownRate[$r]}")
        else
            runs+=(--run "$r" "$dir/$r-$s.log" "$dir/$r.csv")
        fi
    done
    echo
    echo "Accuracy, $label, $width columns (rate errors in beats per minute):"
    "$bench_bin/beatscore" --graph-time "$graphTime" --width "$width" --window 0.15 "${runs[@]}" |
        tee "$dir/score-$s.txt"
    # total GRAPH beats detected Se +P p50 p95
    read -r _ _ beats detected se pp p50 p95 < <(grep '^total ' "$dir/score-$s.txt") || true
    if [[ -n ${se:-} ]]; then
        bench_row "5. accuracy, $label" \
            "Se $se%, +P $pp%, rate error median $p50, p95 $p95 per min ($detected detected, $beats reference)" \
            "baseline, no goal" "-"
    fi
done
