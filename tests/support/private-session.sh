# shellcheck shell=bash
# Sourced by the tests and scripts that run the monitor's window on a desktop of its own
# recording through a sound server of its own: private-pulse.sh (the private folder, the
# sound server and the clean-up on exit, on INT and on TERM, which thaws a stopped server
# first) and private-desktop.sh (Xvfb with a window manager, and the helpers that drive the
# window), sourced in that order.
#
# After sourcing, besides what those two give:
#   hm_start_session [TOOL...]  checks that each TOOL (what the caller needs besides the
#                               desktop and the server) is there, then starts the desktop
#                               and the sound server; returns 77 after a "SKIPPED: ..."
#                               line when Xvfb or pulseaudio cannot run here, 1 after a
#                               "FAILED: ..." line when a TOOL is missing or the rest does
#                               not start
# The caller stops on its status: `hm_start_session import || exit $?`.

hm_support=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=SCRIPTDIR/private-pulse.sh
source "$hm_support/private-pulse.sh"
# shellcheck source=SCRIPTDIR/private-desktop.sh
source "$hm_support/private-desktop.sh"

hm_start_session() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAILED: $tool is not installed: scripts/setup.sh --tests installs what this test needs"
            return 1
        fi
    done
    hm_start_desktop || return $?
    hm_start_pulse || return $?
}
