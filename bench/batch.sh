#!/usr/bin/env bash
# Many files at once: heart-monitor --analyze of a folder of 12 recordings (each record of
# the shared ECG folder twice, under two names) with one analysis per core, against the
# longest of the same records analysed alone. Wall-clock seconds, each the median of three
# runs, the single and folder runs interleaved. The folder's run writes its beat logs to
# --out, as a user's would.
# Goal: the folder takes less than 2 times the longest single file.
#
# The recordings are looked for in ../shared/ecg beside the repository, or in HM_ECG_DIR;
# the smoke run uses three short demo recordings instead.
# Usage: bench/batch.sh [--build DIR] [--smoke] [--summary FILE]
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

ecg=${HM_ECG_DIR:-$bench_root/../shared/ecg}
records=(100 105 108 113 208 aami3a)
runs=3

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/in"
if ((bench_smoke)); then
    runs=1
    records=(one two three)
    for r in "${records[@]}"; do
        "$bench_demowav" "$dir/$r.wav" 5
    done
    src=$dir
else
    for r in "${records[@]}"; do
        if [[ ! -r $ecg/$r.wav ]]; then
            echo "SKIPPED: no recording $r.wav in $ecg (set HM_ECG_DIR)"
            exit 77
        fi
    done
    src=$ecg
fi
for r in "${records[@]}"; do
    ln -s "$src/$r.wav" "$dir/in/$r.wav"
    ln -s "$src/$r.wav" "$dir/in/$r-again.wav"
    cat "$src/$r.wav" >/dev/null # into the page cache, for every run alike
done
count=$((2 * ${#records[@]}))

# wall COMMAND...: the wall-clock seconds of one run; its output is dropped.
wall() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$dir/errors.txt" || {
        echo "batch.sh: '$*' failed:" >&2
        cat "$dir/errors.txt" >&2
        return 1
    }
    end=$(date +%s.%N)
    awk "BEGIN { printf \"%.3f\n\", $end - $start }"
}

declare -A single=()
folderTimes=()
for ((i = 0; i < runs; i++)); do
    for r in "${records[@]}"; do
        single[$r]+="$(wall "$hm" --analyze "$dir/in/$r.wav") "
    done
    rm -rf "$dir/out"
    folderTimes+=("$(wall "$hm" --analyze "$dir/in" --out "$dir/out")")
    logs=("$dir"/out/*.csv)
    if ((${#logs[@]} != count)); then
        echo "batch.sh: the folder's run wrote ${#logs[@]} beat logs for $count files" >&2
        exit 1
    fi
done
longest=0 longestName=""
for r in "${records[@]}"; do
    # shellcheck disable=SC2086 # the list of times, one word each
    t=$(bench_median ${single[$r]})
    if awk "BEGIN { exit !($t > $longest) }"; then
        longest=$t longestName=$r
    fi
done
folder=$(bench_median "${folderTimes[@]}")
ratio=$(awk "BEGIN { printf \"%.2f\", $folder / ($longest < 0.001 ? 0.001 : $longest) }")

echo
echo "Many files at once on $(nproc) cores (wall-clock seconds, median of $runs):"
printf '  the longest file alone (%s)   %7.3f s\n' "$longestName" "$longest"
printf '  the folder of %d files         %7.3f s  (%sx the longest)\n' "$count" "$folder" "$ratio"

bench_row "7. many files at once" \
    "$count files in $folder s, ${ratio}x the longest alone ($longestName, $longest s), $(nproc) cores" \
    "< 2x the longest file" "$(bench_verdict "$ratio < 2")"
