#!/usr/bin/env bash
# Runs the real-device capture tests against a private PulseAudio server (see
# tests/support/private-pulse.sh): a null sink "hmtest" at 44,100 Hz, its monitor the
# default source, reached through ALSA's pulse plugin, which is what PortAudio's default
# input opens.
# Usage: real_device_test.sh <capture_real_device_tests> [gtest arguments...]
set -euo pipefail
program=${1:?usage: real_device_test.sh PROGRAM [gtest arguments...]}
shift

# shellcheck source=../support/private-pulse.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private-pulse.sh"
hm_start_pulse || exit $?
export HM_PULSE_PID=$hm_pulse_pid # for the case that kills the server

"$program" "$@"
