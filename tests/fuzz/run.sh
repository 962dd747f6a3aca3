#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/ beside the sources, or the
# folder given) and fuzzes each from its seed corpus. Fails on any crash, leak, timeout
# or failed check; the input that did it is left in the build folder's artifacts/. Keep
# it as a regression test by copying it into tests/fuzz/corpus/<target>/.
#
# Usage: tests/fuzz/run.sh [build folder] [seconds per target]
#
# Without seconds (as CI runs it), each target makes a fixed number of inputs from a
# fixed seed, starting from the committed corpus alone: CI repeats nearly the run made
# before the change landed (libFuzzer is not exactly repeatable), so a finding there is
# the change's own rather than luck.
# With seconds, each target explores for that long from a random seed and keeps what it
# learns in the build folder's corpus/ for the next run: that is how new faults are
# found before a change lands.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${2:-}"

"$root/scripts/setup.sh" --tests
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Inputs a fixed run makes, about 40 s of each target on one core of this machine.
declare -A runs=([numbertext]=2000000 [filereader]=120000 [biosig]=12000 [wfdb]=35000 [edf]=55000)

export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
for target in numbertext filereader biosig wfdb edf; do
    artifacts="$build/artifacts/$target/"
    mkdir -p "$artifacts"
    if [[ -n "$seconds" ]]; then
        # New inputs go to a working corpus in the build folder; the committed seeds stay
        # as they are.
        work="$build/corpus/$target"
        budget=(-max_total_time="$seconds")
        echo "fuzzing $target for $seconds s"
    else
        work="$build/fixed-corpus/$target"
        rm -rf "$work"
        budget=(-seed=1 -runs="${runs[$target]}")
        echo "fuzzing $target: ${runs[$target]} inputs from seed 1"
    fi
    mkdir -p "$work"
    "$build/${target}_fuzzer" "${budget[@]}" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "$here/corpus/$target" 2>"$build/$target.log" || {
        tail -n 60 "$build/$target.log" >&2
        echo "fuzzing $target failed: see $artifacts" >&2
        exit 1
    }
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | sed "s/^/  /"
done
