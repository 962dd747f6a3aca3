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

# measure COMMAND...: the wall-clock and CPU seconds (user + system, its children's
# included) of one run, "WALL CPU"; its output is dropped.
measure() {
    local TIMEFORMAT='%3R %3U %3S' times
    times=$({ time "$@" >/dev/null 2>"$dir/errors.txt"; } 2>&1) || {
        echo "batch.sh: '$*' failed:" >&2
        cat "$dir/errors.txt" >&2
        return 1
    }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$times"
}

load=$(cut -d ' ' -f 1 /proc/loadavg) # the machine is shared: how busy it was
declare -A single=() singleCpu=()
folderTimes=() folderCpu=()
for ((i = 0; i < runs; i++)); do
    for r in "${records[@]}"; do
        read -r w c < <(measure "$hm" --analyze "$dir/in/$r.wav")
        single[$r]+="$w " singleCpu[$r]+="$c "
    done
    rm -rf "$dir/out"
    read -r w c < <(measure "$hm" --analyze "$dir/in" --out "$dir/out")
    folderTimes+=("$w") folderCpu+=("$c")
    logs=("$dir"/out/*.csv)
    if ((${#logs[@]} != count)); then
        echo "batch.sh: the folder's run wrote ${#logs[@]} beat logs for $count files" >&2
        exit 1
    fi
done
longest=0 longestName="" cpuSum=0
for r in "${records[@]}"; do
    # shellcheck disable=SC2086 # the list of times, one word each
    t=$(bench_median ${single[$r]})
    # shellcheck disable=SC2086
    cpuSum=$(awk "BEGIN { print $cpuSum + 2 * $(bench_median ${singleCpu[$r]}) }")
    if awk "BEGIN { exit !($t > $longest) }"; then
        longest=$t longestName=$r
    fi
done
folder=$(bench_median "${folderTimes[@]}")
cpu=$(bench_median "${folderCpu[@]}")
ratio=$(awk "BEGIN { printf \"%.2f\", $folder / ($longest < 0.001 ? 0.001 : $longest) }")
endLoad=$(cut -d ' ' -f 1 /proc/loadavg)

echo
echo "Many files at once on $(nproc) cores, load average $load before, $endLoad after"
echo "(seconds, median of $runs):"
printf '  the longest file alone (%s)   %7.3f s wall\n' "$longestName" "$longest"
printf '  the folder of %d files         %7.3f s wall  (%sx the longest)\n' "$count" "$folder" "$ratio"
printf '  CPU of the folder            %7.3f s  (its files alone: %.3f s)\n' "$cpu" "$cpuSum"

bench_row "7. many files at once" \
    "$count files in $folder s, ${ratio}x the longest alone ($longestName, $longest s); CPU $cpu s against $cpuSum s for the files alone; $(nproc) cores, load $load to $endLoad" \
    "< 2x the longest file" "$(bench_verdict "$ratio < 2")"
