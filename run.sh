#!/usr/bin/env bash
# Installs what is missing, builds a release build in build/, then starts the monitor with
# the given options. The installation and the build write on standard error, so standard
# output holds only the program's own (./run.sh --analyze FILE --summary > s.csv).
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >&2
# Everything a release installs (the manual page too), so `cmake --install build` works.
cmake --build build --parallel "$(nproc)" >&2
exec build/heart-monitor "$@"
