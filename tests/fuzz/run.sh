#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/ beside the sources, or the
# folder given) and runs each for 60 s from its seed corpus. Fails on any crash, leak,
# timeout or failed check; the input that did it is left in the build folder's artifacts/.
# Keep it as a regression test by copying it into tests/fuzz/corpus/<target>/.
# Usage: tests/fuzz/run.sh [build folder] [seconds per target]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-60}"

"$root/scripts/setup.sh" --tests
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
for target in numbertext filereader biosig; do
    # New inputs go to a working corpus in the build folder; the committed seeds stay as
    # they are.
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$work" "$artifacts"
    echo "fuzzing $target for $seconds s"
    "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "$here/corpus/$target" 2>"$build/$target.log" || {
        tail -n 60 "$build/$target.log" >&2
        echo "fuzzing $target failed: see $artifacts" >&2
        exit 1
    }
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | sed "s/^/  /"
done
