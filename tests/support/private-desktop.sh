# shellcheck shell=bash
# Sourced after private-pulse.sh (private-session.sh sources both) by the tests and scripts
# that run the monitor's window on a desktop of their own: a private X server (Xvfb on a
# free display) with the openbox window manager, and helpers that drive the window through
# the X server as a person would: pointer clicks, key presses, the window manager's close
# request.
#
# After sourcing:
#   hm_wait_for SECONDS CMD...   polls CMD every 0.1 s until it succeeds; 1 on a time-out
#   hm_start_desktop             starts Xvfb and openbox and exports DISPLAY, and a
#                                configuration folder of its own (XDG_CONFIG_HOME), so
#                                the monitor's kept choices start empty and the user's
#                                are never touched; returns 77
#                                after a "SKIPPED: ..." line when Xvfb cannot run here, 1
#                                after a "FAILED: ..." line when the rest does not start
#   hm_start_monitor LOG PROGRAM [ARGS...]
#                                starts the monitor (standard error to LOG), waits for its
#                                window; sets hm_monitor_pid, hm_window and the height of
#                                its menu bar, hm_menu_height (pixels)
#   hm_click_twips X Y           a left click at a point of the window's inner area (below
#                                the menu bar) in twips
#   hm_click_start_stop          a click on "Start Recording" / "Stop Recording"
#   hm_click_graph_time          a click into the "Graph time (sec)" box
#   hm_monitor_window TITLE      prints the id of the monitor's window of that title, if
#                                one shows
#   hm_message_box               prints the id of the monitor's message box, if one shows
#   hm_close_window              the window manager's close request to the window
#   hm_monitor_gone              whether the monitor has exited
#   hm_await_exit SECONDS        waits for the monitor to exit and sets hm_monitor_status;
#                                1, the monitor killed, when it has not within SECONDS
#   hm_sanitizer_reported LOG    whether LOG holds a sanitizer's report
#   hm_desktop_suppressions      under the sanitizers: the X server stack's suppressions
#                                (tests/e2e/*-desktop.supp) on top of the suite's

hm_xvfb_pid=""
hm_monitor_pid=""
hm_window=""
hm_window_width=0
hm_menu_height=0

hm_wait_for() {
    local seconds=$1
    shift
    local end=$((${EPOCHREALTIME/./} + seconds * 1000000))
    until "$@"; do
        ((${EPOCHREALTIME/./} < end)) || return 1
        sleep 0.1
    done
}

hm_xvfb_up_or_gone() { [[ -s $hm_dir/display ]] || ! kill -0 "$hm_xvfb_pid" 2>/dev/null; }
hm_wm_up() { wmctrl -m >/dev/null 2>&1; }

hm_start_desktop() {
    local tool
    for tool in Xvfb openbox wmctrl xdotool; do
        if ! command -v "$tool" >/dev/null; then
            if [[ $tool == Xvfb ]]; then
                echo "SKIPPED: Xvfb is not installed (Debian: xvfb)"
                return 77
            fi
            echo "FAILED: $tool is not installed: scripts/setup.sh --tests installs it"
            return 1
        fi
    done

    # -displayfd picks a free display and writes its number once the server accepts
    # clients.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$hm_dir/display" \
        2>"$hm_dir/xvfb.log" &
    hm_xvfb_pid=$!
    hm_track "$hm_xvfb_pid"
    hm_wait_for 20 hm_xvfb_up_or_gone || true
    if [[ ! -s $hm_dir/display ]]; then
        echo "SKIPPED: Xvfb cannot run here:"
        tail -n 20 "$hm_dir/xvfb.log" 2>/dev/null || true
        return 77
    fi
    local display
    display=$(head -n 1 "$hm_dir/display")
    export DISPLAY=:$display

    # The window manager turns the close request into the window's own WM_DELETE_WINDOW,
    # and gives a new message box the keyboard.
    openbox --sm-disable >"$hm_dir/openbox.log" 2>&1 &
    hm_track $!
    if ! hm_wait_for 20 hm_wm_up; then
        echo "FAILED: openbox did not start:"
        tail -n 20 "$hm_dir/openbox.log" 2>/dev/null || true
        return 1
    fi
    # Qt draws on this X server, whatever the caller's environment says.
    export QT_QPA_PLATFORM=xcb
    export XDG_CONFIG_HOME=$hm_dir/config
    mkdir -p "$XDG_CONFIG_HOME"
    return 0
}

# hm_monitor_window TITLE: the id of the monitor's visible window of that title (a plain
# text, no pattern), or nothing.
hm_monitor_window() {
    xdotool search --all --onlyvisible --pid "$hm_monitor_pid" --name "^$1\$" 2>/dev/null |
        head -n 1
}

# Succeeds once the monitor's window shows, or once the monitor has exited.
hm_find_window() {
    hm_window=$(hm_monitor_window Form1)
    [[ -n $hm_window ]] || hm_monitor_gone
}

hm_start_monitor() {
    local log=$1
    shift
    "$@" 2>"$log" &
    hm_monitor_pid=$!
    hm_track "$hm_monitor_pid"
    if ! hm_wait_for 60 hm_find_window || [[ -z $hm_window ]]; then
        echo "FAILED: no monitor window within 60 s:"
        tail -n 20 "$log"
        return 1
    fi
    local height
    read -r hm_window_width height < <(xdotool getwindowgeometry "$hm_window" |
        awk '/Geometry:/ { split($2, size, "x"); print size[1], size[2] }')
    # The inner area is 8520 x 5175 twips; the menu bar takes the rest of the height.
    hm_menu_height=$((height - (5175 * hm_window_width + 4260) / 8520))
}

# Points are in twips as the window lays its controls out; its inner width is 8520 twips,
# whatever the screen's DPI makes of it in pixels.
hm_click_twips() {
    local x=$(($1 * hm_window_width / 8520)) y=$(($2 * hm_window_width / 8520 + hm_menu_height))
    xdotool mousemove --window "$hm_window" "$x" "$y" click 1
}
# The centres of Command1 (240, 240, 1575 x 375) and of the graph time box Buffer
# (2040, 360, 855 x 285).
hm_click_start_stop() { hm_click_twips 1027 427; }
hm_click_graph_time() { hm_click_twips 2467 502; }

hm_message_box() { hm_monitor_window 'Heart Monitor'; }

hm_close_window() {
    wmctrl -i -c "$hm_window"
}

hm_monitor_gone() {
    ! kill -0 "$hm_monitor_pid" 2>/dev/null
}

hm_monitor_status=""
hm_await_exit() {
    if ! hm_wait_for "$1" hm_monitor_gone; then
        kill -KILL "$hm_monitor_pid" 2>/dev/null || true
        return 1
    fi
    hm_monitor_status=0
    wait "$hm_monitor_pid" || hm_monitor_status=$?
}

hm_sanitizer_reported() {
    grep -Eq 'ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:' "$1"
}

# hm_add_suppressions VARIABLE FILE: VARIABLE's options (TSAN_OPTIONS, LSAN_OPTIONS), with a
# suppressions file that holds the one VARIABLE names, if any, and FILE.
hm_add_suppressions() {
    local options=${!1:-} merged=$hm_dir/${2##*/}
    local suite
    suite=$(sed -nE 's/.*suppressions=([^ ]+).*/\1/p' <<<"$options")
    cat ${suite:+"$suite"} "$2" >"$merged"
    export "$1=$(sed -E 's/suppressions=[^ ]+//' <<<"$options") suppressions=$merged"
}

hm_desktop_suppressions() {
    local e2e
    e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)
    hm_add_suppressions TSAN_OPTIONS "$e2e/tsan-desktop.supp"
    hm_add_suppressions LSAN_OPTIONS "$e2e/lsan-desktop.supp"
}
