# shellcheck shell=bash
# Sourced by the end-to-end tests (bash with set -euo pipefail): the private desktop and
# sound server of tests/support/private-session.sh, with its clean-up on exit, and what
# every one of these tests does before it starts the monitor.
#
# After sourcing, besides what private-session.sh gives:
#   fail MESSAGE...                 "FAILED: MESSAGE" and the test ends with status 1
#   hm_start_e2e ARTEFACTS TOOL...  starts the desktop and the sound server, the test ending
#                                   with 77 where they cannot run here and with 1 where a
#                                   TOOL is missing or they do not start; under the
#                                   sanitizers, adds the X server stack's own suppressions
#                                   to the suite's; and leaves the folder ARTEFACTS empty

# shellcheck source=SCRIPTDIR/../support/private-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private-session.sh"

fail() {
    echo "FAILED: $*"
    exit 1
}

hm_start_e2e() {
    local artefacts=$1
    shift
    hm_start_session "$@" || exit $?
    hm_desktop_suppressions
    rm -rf "$artefacts"
    mkdir -p "$artefacts"
}
