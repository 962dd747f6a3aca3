#!/usr/bin/env bash
# Accuracy on real recordings: each record of the shared ECG folder through
# heart-monitor --analyze, scored by beatscore against the record's reference beats. The
# records that the folder holds as original WFDB records (wfdb/NAME.hea) are analysed and
# scored straight from them: their first channel through libbiosig, the reference beats
# from their own annotations (NAME.atr). Only 113, which has no WFDB record there, is read
# from its WAV and scored against its CSV; and the high-passed cases, which sox makes from
# the WAVs, are scored against the records' annotations all the same. The scores are:
# sensitivity and positive predictivity, a detected beat matching a reference beat within
# 150 ms (the first 6 s, while either detector learns, not scored), and the median and 95th percentile of |shown rate - 60 / RR| over the matched
# beats. Both detectors side by side: the classic level trigger at the default settings (a
# 6 s graph) and at graph times of 3, 10 and 20 s, the QRS detector at the default graph
# time; and both on the records passed through a first-order 20 Hz high-pass, as a sound
# card's AC coupling would pass them. aami3a has no reference beats; its true rate is 80 per
# minute, so its rates shown from 10 s on are scored against that, and it stays out of the
# totals. One row per record and case, then the total.
# Goals for the QRS detector: Se and +P each at least 99.7% in total and 99.5% on every
# record; at least 99% on the high-passed records; aami3a within 80 +- 2 (the 95th
# percentile of its rate error at most 2). The classic detector is a baseline.
#
# The recordings are looked for in ../shared/ecg beside the repository, or in HM_ECG_DIR.
# Usage: bench/accuracy.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

ecg=${HM_ECG_DIR:-$bench_root/../shared/ecg}
records=(100 105 108 113 208 aami3a)
# DETECTOR:GRAPH-TIME:INPUT, INPUT plain or hp20 (the 20 Hz high-pass)
cases=(classic:default:plain classic:3:plain classic:10:plain classic:20:plain
    qrs:default:plain classic:default:hp20 qrs:default:hp20)
defaultGraphTime=6 # the graph-time box's first text
declare -A knownRate=([aami3a]=80@10) # beats per minute (from the folder's README) @ from s
if ((bench_smoke)); then
    records=(100)
    cases=(classic:default:plain qrs:default:plain)
fi
for r in "${records[@]}"; do
    if [[ ! -r $ecg/$r.wav || ! -r $ecg/$r.csv ]]; then
        echo "SKIPPED: no recording $r.wav with $r.csv in $ecg (set HM_ECG_DIR)"
        exit 77
    fi
done
# A record's own WFDB header, when the folder has it.
wfdb() { [[ -r $ecg/wfdb/$1.hea ]] && echo "$ecg/wfdb/$1.hea"; }
# What a case analyses and what its beats are scored against.
analysed() {
    if [[ $2 == plain && -n $(wfdb "$1") ]]; then
        if ((bench_smoke)); then echo "$dir/$1-plain.hea"; else wfdb "$1"; fi
    else
        echo "$dir/$1-$2.wav"
    fi
}
reference() {
    if [[ -n $(wfdb "$1") && -r $ecg/wfdb/$1.atr ]]; then
        if ((bench_smoke)); then echo "$dir/$1-plain.hea"; else wfdb "$1"; fi
    else
        echo "$dir/$1.csv"
    fi
}
bench_need sox sox

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The smoke run takes the first 20 s of its record (of a WFDB record, a header that says
# 20 s of it, beside its data and annotations). The high-passed copy: sox's one-pole
# high-pass (-1) at 20 Hz, as 16-bit samples again.
input() {
    if ((bench_smoke)); then
        sox "$ecg/$1.wav" "$dir/$1-plain.wav" trim 0 20
        awk -F, 'NR == 1 || $1 <= 20' "$ecg/$1.csv" >"$dir/$1.csv"
        if [[ -n $(wfdb "$1") ]]; then
            # The signal lines up to the ADC's zero: no checksum of the whole record.
            awk -v n="$1-plain" '/^#/ { next } NR == 1 { $1 = n; $4 = 20 * $3; print; next }
                { print $1, $2, $3, $4, $5 }' "$(wfdb "$1")" >"$dir/$1-plain.hea"
            ln -sf "$ecg/wfdb/$1.dat" "$dir/$1.dat"
            ln -sf "$ecg/wfdb/$1.atr" "$dir/$1-plain.atr"
        fi
    else
        ln -s "$ecg/$1.wav" "$dir/$1-plain.wav"
        ln -s "$ecg/$1.csv" "$dir/$1.csv"
    fi
    sox -D "$dir/$1-plain.wav" -b 16 "$dir/$1-hp20.wav" highpass -1 20
}
for r in "${records[@]}"; do
    input "$r"
done

# Every analysis at once, as many at a time as there are cores. The snapshot tells the
# graph's width.
pids=()
for c in "${cases[@]}"; do
    IFS=: read -r detector setting variant <<<"$c"
    for r in "${records[@]}"; do
        while (($(jobs -rp | wc -l) >= $(nproc))); do
            wait -n || true
        done
        options=(--detector "$detector")
        [[ $setting == default ]] || options+=(--graph-time "$setting")
        run=$dir/$r-$detector-$setting-$variant
        "$hm" --analyze "$(analysed "$r" "$variant")" "${options[@]}" --snapshot "$run.png" \
            >"$run.log" 2>"$run.err" &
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

for c in "${cases[@]}"; do
    IFS=: read -r detector setting variant <<<"$c"
    graphTime=$setting label="$detector, $setting s graph"
    if [[ $setting == default ]]; then
        graphTime=$defaultGraphTime label="$detector, $defaultGraphTime s graph (default)"
    fi
    [[ $variant == hp20 ]] && label+=", 20 Hz high-pass"
    tag=$detector-$setting-$variant
    width=$(pngWidth "$dir/${records[0]}-$tag.png")
    runs=()
    for r in "${records[@]}"; do
        if [[ $(pngWidth "$dir/$r-$tag.png") != "$width" ]]; then
            echo "accuracy.sh: the graphs of one case differ in width" >&2
            exit 1
        fi
        if [[ -n ${knownRate[$r]:-} ]]; then
            runs+=(--run "$r" "$dir/$r-$tag.log" "rate=${knownRate[$r]}")
        else
            runs+=(--run "$r" "$dir/$r-$tag.log" "$(reference "$r")")
        fi
    done
    echo
    echo "Accuracy, $label, $width columns (rate errors in beats per minute):"
    "$bench_bin/beatscore" --graph-time "$graphTime" --width "$width" --window 0.15 --from 6 "${runs[@]}" |
        tee "$dir/score-$tag.txt"
    # record GRAPH beats detected Se +P p50 p95
    read -r _ _ beats detected se pp p50 p95 < <(grep '^total ' "$dir/score-$tag.txt") || true
    [[ -n ${se:-} ]] || continue
    base=$label goal="baseline, no goal" verdict="-"
    if [[ $detector == qrs && $variant == plain ]]; then
        worst=$(awk 'NR > 1 && $1 != "total" && $5 != "-" { m = $5 < $6 ? $5 : $6; if (w == "" || m < w) w = m }
                     END { print w }' "$dir/score-$tag.txt")
        goal="total >= 99.7% each, every record >= 99.5%"
        verdict=$(bench_verdict "$se >= 99.7 && $pp >= 99.7 && $worst >= 99.5")
        label+=", worst record $worst%"
    elif [[ $detector == qrs ]]; then
        goal="total >= 99% each"
        verdict=$(bench_verdict "$se >= 99 && $pp >= 99")
    fi
    bench_row "5. accuracy, $label" \
        "Se $se%, +P $pp%, rate error median $p50, p95 $p95 per min ($detected detected, $beats reference)" \
        "$goal" "$verdict"
    if [[ $detector == qrs && -n ${knownRate[aami3a]:-} ]]; then
        read -r _ _ _ abeats _ _ ap50 ap95 < <(grep '^aami3a ' "$dir/score-$tag.txt") || true
        if [[ -n ${ap95:-} ]]; then
            bench_row "5. accuracy, $base, aami3a (bigeminy, 80 per min) from 10 s" \
                "rate error median $ap50, p95 $ap95 per min ($abeats detected)" \
                "80 +- 2 per min" "$(bench_verdict "$ap95 != \"-\" && $ap95 <= 2")"
        fi
    fi
done
