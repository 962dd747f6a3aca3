#!/usr/bin/env bash
# Installs what is missing, builds a release build in build/, then starts the monitor with
# the given options.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything a release installs (the manual page too), so `cmake --install build` works.
cmake --build build --parallel "$(nproc)"
exec build/heart-monitor "$@"
