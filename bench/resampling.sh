#!/usr/bin/env bash
# Resampling cost: heart-monitor --analyze of a record at its own rate (the shared WAVs at
# 360 Hz, and the WFDB record 100 itself through libbiosig) against the same samples
# brought to 44,100 Hz beforehand by sox, which the analysis reads without converting.
# Each runs three times, interleaved, and counts with its median CPU time (user +
# system); both detectors.
# Goal: an input at its own rate costs at most 1.5 times the same length at 44,100 Hz.
# The recordings are looked for in ../shared/ecg beside the repository, or in HM_ECG_DIR.
# Usage: bench/resampling.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
bench_need sox sox

ecg=${HM_ECG_DIR:-$bench_root/../shared/ecg}
record=100
runs=3
if [[ ! -r $ecg/$record.wav ]]; then
    echo "SKIPPED: no recording $record.wav in $ecg (set HM_ECG_DIR)"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
own=$dir/own.wav
if ((bench_smoke)); then
    runs=1
    sox "$ecg/$record.wav" "$own" trim 0 20
else
    ln -s "$ecg/$record.wav" "$own"
fi
sox "$own" -r 44100 -b 16 "$dir/44k.wav"
hea=""
if ((!bench_smoke)) && [[ -r $ecg/wfdb/$record.hea ]]; then
    hea=$ecg/wfdb/$record.hea
fi
cat "$own" "$dir/44k.wav" >/dev/null


rate=$(sox --i -r "$own")
for detector in classic qrs; do
    ownTimes=() fullTimes=() heaTimes=()
    for ((i = 0; i < runs; i++)); do
        ownTimes+=("$(bench_cpu "$hm" --analyze "$own" --detector "$detector")")
        fullTimes+=("$(bench_cpu "$hm" --analyze "$dir/44k.wav" --detector "$detector")")
        [[ -z $hea ]] || heaTimes+=("$(bench_cpu "$hm" --analyze "$hea" --detector "$detector")")
    done
    ownCpu=$(bench_median "${ownTimes[@]}")
    fullCpu=$(bench_median "${fullTimes[@]}")
    echo
    echo "Resampling cost, record $record, --detector $detector (CPU seconds, median of $runs):"
    printf '  at its own %s Hz     %7.3f s\n' "$rate" "$ownCpu"
    printf '  at 44,100 Hz (sox)   %7.3f s\n' "$fullCpu"
    printf '  own / 44,100 Hz      %7s\n' "$(bench_ratio "$ownCpu" "$fullCpu" 2)"
    figure="$(bench_ratio "$ownCpu" "$fullCpu" 2)x the 44,100 Hz time ($ownCpu s against $fullCpu s)"
    if [[ -n $hea ]]; then
        heaCpu=$(bench_median "${heaTimes[@]}")
        printf '  the WFDB record      %7.3f s  %sx\n' "$heaCpu" "$(bench_ratio "$heaCpu" "$fullCpu" 2)"
        figure+="; the WFDB record $(bench_ratio "$heaCpu" "$fullCpu" 2)x"
    fi
    bench_row "8. resampling, $rate Hz against 44,100 Hz, $detector" "$figure" "<= 1.5x" \
        "$(bench_verdict "$(bench_ratio "$ownCpu" "$fullCpu" 2) <= 1.5")"
done
