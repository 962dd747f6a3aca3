#!/usr/bin/env bash
# The analysis of a real recording gives exactly the beat log and the graph's picture it
# gave when the reference outputs were made: a check that restructuring or optimising the
# code changed nothing a user can see. The references (NAME[-VARIANT].csv.gz and .png in
# reference/) were written by the program itself; write them anew only for a change that
# is meant to change what an analysis prints or draws:
#   tests/analysis/reference_test.sh --update BINARY NAME [VARIANT OPTION...]
# Usage: reference_test.sh BINARY NAME [VARIANT OPTION...]
# The recording NAME.wav is looked for in HM_ECG_DIR or ../shared/ecg beside the source
# tree; without it the test is skipped (status 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
update=0
if [[ ${1:-} == --update ]]; then
    update=1
    shift
fi
hm=${1:?the heart-monitor binary}
name=${2:?the recording}
shift 2
variant=""
if [[ $# -gt 0 ]]; then
    variant=-$1
    shift
fi

ecg=${HM_ECG_DIR:-$here/../../../shared/ecg}
wav=$ecg/$name.wav
if [[ ! -r $wav ]]; then
    echo "SKIPPED: no recording $wav (set HM_ECG_DIR)"
    exit 77
fi

ref=$here/reference/$name$variant
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$hm" --analyze "$wav" "$@" --snapshot "$out/graph.png" \
    >"$out/log.csv" 2>"$out/errors.txt" || {
    echo "the analysis failed:" >&2
    cat "$out/errors.txt" >&2
    exit 1
}

if ((update)); then
    gzip -9n <"$out/log.csv" >"$ref.csv.gz"
    cp "$out/graph.png" "$ref.png"
    echo "wrote $ref.csv.gz and $ref.png"
    exit 0
fi

status=0
if ! gzip -dc "$ref.csv.gz" | cmp -s - "$out/log.csv"; then
    echo "the beat log differs from $ref.csv.gz; the first differences:" >&2
    diff <(gzip -dc "$ref.csv.gz") "$out/log.csv" | head -n 20 >&2 || true
    status=1
fi
if ! cmp -s "$ref.png" "$out/graph.png"; then
    echo "the graph's picture differs from $ref.png" >&2
    status=1
fi
exit "$status"
