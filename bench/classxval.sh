#!/usr/bin/env bash
# The beat classifier's constants chosen by cross-validation (bench/classtune): over the
# WFDB records of a folder with reference annotations (default: the 37 MIT-BIH records of
# ../shared/ecg/wfdb, or $HM_ECG_DIR/wfdb), the 35 without paced beats scored for VEB as
# bench/ec57.sh scores the program's classes (EC57, from 300 s), in 5 folds (the records by
# name, the i-th in fold i mod 5, as bench/xval.sh), every rule of the grid (each constant
# one step either side of the code's value) run on every record. bench/ec57.sh runs first:
# the tool stops unless its figures with the code's constants are ec57.sh's. Prints, per
# fold, the rule chosen without it and its records' held-out counts; the held-out-in-turn
# figures beside the code's and those chosen on all the records. About a minute on 12
# cores (some 650 CPU seconds, 1 GB).
# Usage: bench/classxval.sh [--threads N] [--folder DIR] [--build DIR] [--smoke] [--summary FILE]
#   --threads N  records read at once (default: the cores)
#   --smoke      one record, 2 folds, one constant: it starts and ends, no more
set -euo pipefail
threads="" folder=""
rest=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --threads) threads=${2:?--threads needs a number}; shift 2 ;;
    --folder) folder=${2:?--folder needs a folder}; shift 2 ;;
    *) rest+=("$1"); shift ;;
    esac
done
set -- "${rest[@]+"${rest[@]}"}"
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

tool=$bench_bin/classtune
if [[ ! -x $tool ]]; then
    echo "classxval.sh: $tool is missing; build it first (bench/run.sh does)" >&2
    exit 1
fi
folder=${folder:-${HM_ECG_DIR:-$bench_root/../shared/ecg}/wfdb}
names=()
for h in "$folder"/*.hea; do
    [[ -r ${h%.hea}.atr ]] && names+=("$(basename "${h%.hea}")")
done
if ((${#names[@]} == 0)); then
    echo "SKIPPED: no WFDB records with annotations in $folder (set HM_ECG_DIR)"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
smoke=()
args=(--threads "${threads:-$(nproc)}")
if ((bench_smoke)); then
    smoke=(--smoke)
    # ec57.sh's smoke run scores the first record alone.
    args+=(--records "${names[0]}" --folds 2 --constants sharp)
fi
"$bench_root/bench/ec57.sh" --build "$bench_build" --folder "$folder" --keep "$dir" \
    "${smoke[@]+"${smoke[@]}"}" >"$dir/ec57.log"
"$tool" "${args[@]}" --ec57 "$dir/qrs-ec57.md" "$folder" | tee "$dir/classtune.md"
# | held out in turn (...) | TP | FN | FP | gross Se % | gross +P % |
read -r se pp < <(awk -F'|' '$2 ~ /held out in turn/ { print $6 + 0, $7 + 0 }' "$dir/classtune.md")
n=$(grep -oE '^[0-9]+ records' "$dir/classtune.md" | grep -oE '[0-9]+')
bench_row "14. cross-validated classes, VEB, $n unpaced records" \
    "held out in turn: gross Se $se%, +P $pp%" "held-out gross Se and +P >= 95" \
    "$(bench_verdict "$se >= 95 && $pp >= 95")"
