#!/usr/bin/env bash
# The QRS detector scored as the field scores QRS detectors (ANSI/AAMI EC57, WFDB's bxb):
# every record of a folder of WFDB records with reference annotations (default: the 37
# MIT-BIH records of ../shared/ecg/wfdb, or $HM_ECG_DIR/wfdb) analysed by heart-monitor
# --analyze, its beats written as WFDB annotation files (--annotations, annotator qrs), and
# those scored by beatscore --ec57 against each record's .atr: a 150 ms match window, the
# first 300 s a learning period (--from SECONDS to change it), ventricular flutter episodes
# ([ to ]) left out. Per record TP, FN, FP, Se and +P, the gross figures and the average of
# the records' figures; the QRS detector, then the classic one as a baseline. The .qrs files
# can be scored by WFDB's own bxb as well: bxb -r NAME -a atr qrs, with the record and the
# .qrs on the WFDB path. The QRS detector's beats are then scored for atrial fibrillation
# (beatscore --af: the rhythm's episodes, from the beats, their classes and their atrial
# values (P-wave presence and organisation, packed in the .qrs NUM fields), against the reference's "(AFIB" episodes, episode and
# duration Se and +P as EC57 gives them; +P over every record, so that false fibrillation on
# ectopy counts), and the reference's own beats and classes through the same rule.
# Usage: bench/ec57.sh [--from SECONDS] [--folder DIR] [--keep DIR] [--highpass-20] [--build DIR]
#        [--smoke] [--summary FILE]
#   --keep DIR     leaves the .qrs files in DIR/qrs and DIR/classic
#   --highpass-20  every record first through a first-order 20 Hz high-pass, as a sound
#                  card's input coupling gives it (bench/highpass.py; copies in DIR/records)
set -euo pipefail
from=300 folder="" keep="" highpass=0 through=""
rest=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --from) from=${2:?--from needs seconds}; shift 2 ;;
    --folder) folder=${2:?--folder needs a folder}; shift 2 ;;
    --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
    --highpass-20) highpass=1; shift ;;
    *) rest+=("$1"); shift ;;
    esac
done
set -- "${rest[@]+"${rest[@]}"}"
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

folder=${folder:-${HM_ECG_DIR:-$bench_root/../shared/ecg}/wfdb}
records=()
for h in "$folder"/*.hea; do
    [[ -r ${h%.hea}.atr ]] && records+=("$h")
done
if ((${#records[@]} == 0)); then
    echo "SKIPPED: no WFDB records with annotations in $folder (set HM_ECG_DIR)"
    exit 77
fi
detectors=(qrs classic)
if ((bench_smoke)); then
    records=("${records[0]}")
    detectors=(qrs)
fi

dir=${keep:-$(mktemp -d)}
[[ -n $keep ]] || trap 'rm -rf "$dir"' EXIT
if ((highpass)); then
    mkdir -p "$dir/records"
    printf '%s\n' "${records[@]}" |
        xargs -P 3 -I{} python3 "$bench_root/bench/highpass.py" 20 {} "$dir/records"
    folder=$dir/records
    through=", through a 20 Hz high-pass"
    records=()
    for h in "$folder"/*.hea; do
        records+=("$h")
    done
fi
for detector in "${detectors[@]}"; do
    out=$dir/$detector
    mkdir -p "$out"
    # Each record's header and data beside its .qrs, so that it opens with annotator qrs.
    for h in "${records[@]}"; do
        ln -sf "$h" "$out/"
        for d in $(awk 'NR > 1 && !/^#/ && NF { print $1 }' "$h" | sort -u); do
            ln -sf "$(dirname "$h")/$d" "$out/"
        done
    done
    jobs=()
    ((${#records[@]} == 1)) || jobs=(--jobs "$(nproc)")
    "$hm" --analyze "${records[@]}" --detector "$detector" --annotations "$out" \
        "${jobs[@]+"${jobs[@]}"}" >"$dir/$detector-summary.csv"
    echo
    echo "$detector detector, scored from $from s (${#records[@]} records$through):"
    "$bench_bin/beatscore" --ec57 --from "$from" "$folder" "$out" | tee "$dir/$detector-ec57.md"
    read -r se pp < <(awk -F'|' '$2 ~ /gross/ { print $7 + 0, $8 + 0 }' "$dir/$detector-ec57.md")
    goal="baseline, no goal" verdict="-"
    if [[ $detector == qrs ]]; then
        goal="gross Se and +P >= 99.85"
        verdict=$(bench_verdict "$se >= 99.85 && $pp >= 99.85")
    fi
    bench_row "9. EC57, $detector, ${#records[@]} records from $from s$through" "gross Se $se%, +P $pp%" \
        "$goal" "$verdict"
    if [[ $detector == qrs ]]; then
        # The beats' classes: VEB and SVEB over the records without paced beats.
        read -r vse vpp sse spp < <(awk -F'|' '$2 ~ /gross, / { print $6 + 0, $7 + 0, $11 + 0, $12 + 0 }' \
            "$dir/$detector-ec57.md")
        bench_row "9. EC57 VEB, unpaced records from $from s$through" "gross Se $vse%, +P $vpp%" \
            "gross Se and +P >= 95" "$(bench_verdict "$vse >= 95 && $vpp >= 95")"
        bench_row "9. EC57 SVEB, unpaced records from $from s$through" "gross Se $sse%, +P $spp%" \
            "reported, no goal" "-"
    fi
done

# Atrial fibrillation on the QRS detector's beats, on the reference's own beats, and on the
# classic detector's (timing alone, a baseline).
sources=(qrs reference)
((bench_smoke)) || sources+=(classic)
for source in "${sources[@]}"; do
    args=("$folder" "$dir/qrs")
    [[ $source == reference ]] && args=(--on-reference "$folder" "$dir/qrs")
    [[ $source == classic ]] && args=(--no-classes "$folder" "$dir/classic")
    echo
    echo "atrial fibrillation, $source beats, scored from $from s (${#records[@]} records):"
    "$bench_bin/beatscore" --af --from "$from" "${args[@]}" | tee "$dir/af-$source.md"
    read -r ese epp dse dpp < <(awk -F'|' '$2 ~ /gross/ { print $7 + 0, $8 + 0, $9 + 0, $10 + 0 }' \
        "$dir/af-$source.md")
    goal="duration Se >= 95, +P >= 90" verdict=$(bench_verdict "$dse >= 95 && $dpp >= 90")
    [[ $source == classic ]] && goal="baseline, no goal" verdict="-"
    bench_row "9. AF, $source beats, ${#records[@]} records from $from s$through" \
        "duration Se $dse%, +P $dpp%; episode Se $ese%, +P $epp%" "$goal" "$verdict"
done
