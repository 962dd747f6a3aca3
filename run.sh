#!/usr/bin/env bash
# Installs what is missing, builds a release build in build/, then starts the monitor with
# the given options.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target heart-monitor
exec build/heart-monitor "$@"
