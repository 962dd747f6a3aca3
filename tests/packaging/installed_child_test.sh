#!/usr/bin/env bash
# The program as `cmake --install` lays it out, under a prefix of its own: it reads a GDF
# record through its libbiosig child where the install put it, and without that child it
# says at once which program is missing.
# Usage: installed_child_test.sh SOURCE_DIR BUILD_DIR PREFIX CMAKE
# Exits 77 (skipped) when the shared data is not beside the source tree.
set -euo pipefail
src=$1 build=$2 prefix=$3 cmake=$4

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

record=$src/../shared/repro/valid-ok.gdf
if [[ ! -f $record ]]; then
    echo "SKIPPED: shared/repro is not beside the source tree"
    exit 77
fi

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
program=$prefix/bin/heart-monitor
[[ -x $program ]] || fail "the install holds no $program"
[[ ! -e $prefix/bin/heart-monitor-biosig ]] || fail "the child is installed among the commands"
child=$(find "$prefix" -type f -name heart-monitor-biosig)
[[ -n $child ]] || fail "the install holds no heart-monitor-biosig"

echo "== installed: $program, $child"
"$program" --analyze "$record" --summary >"$prefix/summary.csv" ||
    fail "the installed program cannot analyse $record"
cat "$prefix/summary.csv"
[[ $(wc -l <"$prefix/summary.csv") -ge 2 ]] || fail "no summary row"

echo "== without its child"
rm "$child"
if "$program" --analyze "$record" --summary >/dev/null 2>"$prefix/error.txt"; then
    fail "the analysis succeeded without its reader"
fi
cat "$prefix/error.txt"
grep -q "its reader '[^']*heart-monitor-biosig' is missing" "$prefix/error.txt" ||
    fail "the error does not name the missing reader"
rm -rf "$prefix"
echo "installed child test passed"
