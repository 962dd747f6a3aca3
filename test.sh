#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs the whole suite through ctest.
# Usage: ./test.sh [--sanitize thread|address] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")"

sanitize=""
if [[ "${1:-}" == "--sanitize" ]]; then
    sanitize="${2:?--sanitize needs thread or address}"
    shift 2
    case "$sanitize" in thread|address) ;; *) echo "--sanitize: thread or address" >&2; exit 2;; esac
fi

scripts/setup.sh --tests

dir=build-test${sanitize:+-$sanitize}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DHM_BUILD_TESTS=ON -DHM_WERROR=ON \
    -DHM_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
case "$sanitize" in
    thread) export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" ;;
    address) export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" \
                    UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
                    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ;;
esac
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" "$@"
