#!/usr/bin/env bash
# The monitor end to end, as a person uses it on a desktop: the real binary on a private X
# server with a window manager (tests/support/private-desktop.sh), recording from the
# default input, which is the monitor of a private PulseAudio server's null sink
# (tests/support/private-pulse.sh) reached through PortAudio and ALSA's pulse plugin. A
# simulated electrocardiogram at a known rate is played into the sink with paplay; the
# window is driven only through the X server: pointer clicks, key presses, the window
# manager's close request, screenshots, the clipboard, and message boxes read by OCR.
#
# Usage: desktop_test.sh HEART_MONITOR WRITE_DEMO_WAV GRAPHCHECK ARTEFACTS_DIR EDFMARKS
# Leaves the screenshots, the beat log and the monitor's standard error in ARTEFACTS_DIR.
# Exits 77 (ctest's skip code) only when Xvfb or PulseAudio cannot run here.
set -euo pipefail
program=${1:?usage: desktop_test.sh HEART_MONITOR WRITE_DEMO_WAV GRAPHCHECK ARTEFACTS_DIR EDFMARKS}
demowav=${2:?}
graphcheck=${3:?}
artefacts=${4:?}
edfmarks=${5:?}

played_rate=64 # per minute: not the demo's 72, so a pass shows what was played
comment_for_rate="Dum de dum de do"

# shellcheck source=SCRIPTDIR/privatedesktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/privatedesktop.sh"
hm_start_e2e "$artefacts" import xclip tesseract
beats=$artefacts/beats.csv

# --- checks on the monitor ------------------------------------------------------------

box_shown() { [[ -n $(hm_message_box) ]]; }
box_gone() { [[ -z $(hm_message_box) ]]; }

# The text of a message box, read off its picture (kept as ARTEFACTS_DIR/NAME.png).
read_box() {
    local box=$1 name=$2
    import -window "$box" "$artefacts/$name.png"
    OMP_THREAD_LIMIT=1 tesseract "$artefacts/$name.png" - 2>/dev/null | tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'
}

# Answers a message box with Enter and waits for it to go.
answer_box() {
    timeout 10 xdotool windowactivate --sync "$1" || true
    xdotool key Return
    hm_wait_for 10 box_gone || fail "the message box did not close on Enter"
}

# The beat log's rows of one kind so far.
rows() {
    local n
    n=$(grep -c -- ",$1," "$beats" 2>/dev/null) || n=0
    echo "$n"
}

source_outputs() { pactl list short source-outputs; }

# Closes the window through the window manager: the monitor must exit with status 0
# within 2 s, with no sanitizer report.
close_monitor() {
    local log=$1 start=${EPOCHREALTIME/./}
    hm_close_window
    hm_await_exit 2 || fail "the monitor did not exit within 2 s of the close request"
    local status=$hm_monitor_status
    echo "closed: exit status $status after $(((${EPOCHREALTIME/./} - start) / 1000)) ms"
    if hm_sanitizer_reported "$log"; then
        cat "$log"
        fail "a sanitizer report in the monitor's standard error"
    fi
    ((status == 0)) || { cat "$log"; fail "the monitor exited with status $status"; }
}

# --- 1. recording a known heart rate from the default input ---------------------------

"$demowav" "$hm_dir/ecg.wav" 60 "$played_rate"
hm_start_monitor "$artefacts/stderr.log" "$program" --beats "$beats" || exit 1
[[ -z $(source_outputs) ]] || fail "a recording stream before Start was pressed"
paplay --device=hmtest "$hm_dir/ecg.wav" 2>"$hm_dir/paplay.log" &
player=$!
hm_track "$player"

hm_click_start_stop
recording() { [[ $(source_outputs | wc -l) -eq 1 ]]; }
hm_wait_for 20 recording || fail "no recording stream 20 s after the click on Start Recording"
monitor_source=$(pactl list short sources | awk '$2 == "hmtest.monitor" { print $1 }')
[[ $(source_outputs | awk '{ print $2 }') == "$monitor_source" ]] ||
    fail "the monitor does not record from the default source: $(source_outputs)"

two_sweeps() { (($(rows sweep) >= 2)); }
if ! hm_wait_for 60 two_sweeps; then
    cat "$beats"
    fail "no two sweeps within 60 s of the click on Start Recording"
fi
import -window "$hm_window" "$artefacts/monitor.png"
"$graphcheck" "$artefacts/monitor.png" || fail "the graph in monitor.png"

# The first sweep, at the starting level .5, already shows the beats, and the watchdog stays
# quiet: the demo's R waves reach above that level.
first_sweep=$(awk -F, '$2 == "sweep" { exit } $2 == "beat" { b++ } $2 == "no-beat" { w++ }
    END { print b + 0, w + 0 }' "$beats")
read -r first_beats first_warnings <<<"$first_sweep"
((first_beats >= 3 && first_warnings == 0)) ||
    { cat "$beats"; fail "the first sweep: $first_beats beats, $first_warnings no-beat warnings"; }
echo "first sweep: $first_beats beats, no warning"

# After the first sweep the trigger level follows the signal: every beat then shows the
# played rate (within 2 per minute) and its band's comment. The first beat of a recording
# has no beat before it to measure from and is not counted, nor is the first of a sweep:
# a beat that came while the full buffer waited for its hand-back is not seen, and the
# distance across it then spans two beats.
checked=$(awk -F, -v rate="$played_rate" -v comment="$comment_for_rate" '
    $2 == "sweep" { sweeps++; fresh = 1 }
    $2 == "beat" {
        if (sweeps >= 1 && beats >= 1 && !fresh) {
            n++
            d = $4 - rate
            if (d < -2 || d > 2 || $6 != comment) { print "wrong: " $0 > "/dev/stderr"; bad++ }
        }
        beats++
        fresh = 0
    }
    END { print n + 0; exit bad > 0 }' "$beats") || { cat "$beats"; fail "rates off $played_rate"; }
((checked >= 4)) || { cat "$beats"; fail "only $checked beats after the first sweep"; }
echo "beats: $checked after the first sweep, each within 2 of $played_rate per minute"

# --- 2. stopping: the watchdog stops too, no "dead" while nothing is recorded ---------

no_beats_before=$(rows no-beat)
hm_click_start_stop
no_beat() { (($(rows no-beat) > no_beats_before)); }
if hm_wait_for 4 no_beat; then
    cat "$beats"
    fail "a no-beat row after Stop"
fi
echo "no no-beat row in the 4 s after Stop"

# --- 3. a graph time out of range (the box takes input only while not recording) ------

hm_click_graph_time
xdotool key ctrl+a type 25
xdotool key Tab
hm_wait_for 10 box_shown || fail "no message box after a graph time of 25"
box=$(hm_message_box)
text=$(read_box "$box" graph-time-box)
echo "message box: $text"
[[ $text == *"Value must be between 1 and 20 seconds"* ]] || fail "the box says '$text'"
answer_box "$box"
hm_click_graph_time
xdotool key ctrl+a ctrl+c
# The window owns the clipboard once it has handled the keys.
graph_time=""
clipboard() { graph_time=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) && [[ -n $graph_time ]]; }
hm_wait_for 10 clipboard || true
[[ $graph_time == 6 ]] || fail "the graph time box reads '$graph_time', not 6"

# --- 4. closing -----------------------------------------------------------------------

close_monitor "$artefacts/stderr.log"
[[ -z $(source_outputs) ]] || fail "an audio stream left behind: $(source_outputs)"

# --- 5. the Rhythm window beside the monitor, with the QRS detector --------------------
# Recorded as EDF+: each beat of the log must be an annotation on its R wave.

rhythm_log=$hm_dir/rhythm-beats.csv
# Muted: here the beep would go into the sink the monitor records from, and the detector
# would count its tone.
hm_start_monitor "$artefacts/stderr-rhythm.log" "$program" --rhythm --detector qrs --mute \
    --beats "$rhythm_log" --record "$hm_dir/rhythm.edf" || exit 1
rhythm_window=""
find_rhythm() {
    rhythm_window=$(hm_monitor_window 'Rhythm')
    [[ -n $rhythm_window ]]
}
hm_wait_for 20 find_rhythm || fail "no Rhythm window beside the monitor"
# Beside the monitor, not over it, and within the screen (its frame is the window
# manager's: the windows' own areas are compared, with a margin for it).
sleep 1 # placed and mapped
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
geometry() {
    xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x + 0, y + 0, w + 0, h + 0 }'
}
read -r mx my mw mh < <(geometry "$hm_window")
read -r rx ry rw rh < <(geometry "$rhythm_window")
echo "monitor at $mx,$my ${mw}x$mh; Rhythm window at $rx,$ry ${rw}x$rh; screen ${screen_w}x$screen_h"
((rx >= 0 && ry >= 0 && rx + rw <= screen_w && ry + rh <= screen_h)) ||
    fail "the Rhythm window reaches past the screen's edges"
((rx >= mx + mw || rx + rw <= mx || ry >= my + mh || ry + rh <= my)) ||
    fail "the Rhythm window lies over the monitor"
# The first run's heart stops first: two in the sink at once would be summed, each beat
# counted twice or its peak moved.
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true
paplay --device=hmtest "$hm_dir/ecg.wav" 2>"$hm_dir/paplay-rhythm.log" &
hm_track $!
hm_click_start_stop
ten_beats() { (($(awk -F, '$2 == "beat"' "$rhythm_log" | wc -l) >= 10)); }
hm_wait_for 60 ten_beats || { cat "$rhythm_log"; fail "fewer than 10 beats with the Rhythm window"; }
xdotool windowraise "$rhythm_window" # the monitor stays in front of it
sleep 1                              # raised, and refreshed twice
import -window "$rhythm_window" "$artefacts/rhythm.png"
# The trend and the tachogram are drawn in QCustomPlot's blue: the picture must hold them.
blue=$(convert "$artefacts/rhythm.png" -fuzz 15% -fill "rgb(255,0,255)" -opaque "rgb(0,0,255)" \
    -fill black +opaque "rgb(255,0,255)" -fill white -opaque "rgb(255,0,255)" \
    -format "%[fx:round(w*h*mean)]" info:)
echo "Rhythm window: $blue pixels of its series"
((blue >= 100)) || fail "the Rhythm window shows no trend (rhythm.png)"

# Stopped and started again: the log marks where each run begins, with its time of day,
# and each run's first beat has no rate (its box still shows the last run's).
xdotool windowraise "$hm_window"
sleep 0.5
hm_click_start_stop
sleep 1
hm_click_start_stop
second_run() { (($(awk -F, '$2 == "start" { runs++ } runs == 2 && $2 == "beat"' "$rhythm_log" | wc -l) >= 3)); }
hm_wait_for 30 second_run || { cat "$rhythm_log"; fail "fewer than 3 beats after the restart"; }
close_monitor "$artefacts/stderr-rhythm.log"
starts=$(grep -cE '^0,start,,,,[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z),,$' "$rhythm_log") || true
((starts == 2)) || { cat "$rhythm_log"; fail "$starts start rows with a time of day, not 2"; }
awk -F, '$2 == "start" { first = 1 } $2 == "beat" { if (first != ($4 == "" && $6 == "")) bad++; first = 0 }
    END { exit bad > 0 }' "$rhythm_log" ||
    { cat "$rhythm_log"; fail "a run's first beat with a rate, or a later one without"; }
echo "two runs in the log, each from its start row, each first beat without a rate"
# Each run recorded its own file: each must mark the beats of its part of the log.
for run in 1 2; do
    part=$hm_dir/rhythm-run-$run.csv
    awk -F, -v run="$run" 'NR == 1 { print; next } $2 == "start" { n++ } n == run' \
        "$rhythm_log" >"$part"
    edf=$hm_dir/rhythm.edf
    ((run == 2)) && edf=$hm_dir/rhythm-2.edf
    "$edfmarks" "$edf" "$part" ||
        { cat "$part"; fail "the EDF+ recording of run $run does not mark the beats of its log"; }
done

# --- 6. no audio server ---------------------------------------------------------------

hm_stop_pulse
hm_start_monitor "$artefacts/stderr-no-server.log" "$program" || exit 1
for attempt in 1 2; do # the second shows that the window still answers
    hm_click_start_stop
    hm_wait_for 20 box_shown || fail "no message box after Start Recording without a server"
    box=$(hm_message_box)
    text=$(read_box "$box" no-server-box-$attempt)
    echo "message box: $text"
    [[ $text == *"No recording device is available."* ]] || fail "the box says '$text'"
    answer_box "$box"
done
close_monitor "$artefacts/stderr-no-server.log"

# --- 7. choices from the menu bar, by keyboard, kept for the next start ----------------
# Still without a sound server: the demo heart needs none. Alt+O M mutes, Alt+I 7 chooses
# the demo at 72 per minute, Alt+F R asks for the file to record to. Started again without
# options, the monitor records the demo to the next file: the choices were kept.

mkdir -p "$hm_dir/menu"
menu_rec=$hm_dir/menu/rec.flac
hm_start_monitor "$artefacts/stderr-menu.log" "$program" || exit 1
timeout 10 xdotool windowactivate --sync "$hm_window" || true
xdotool key alt+o m
sleep 0.5
xdotool key alt+i 7
sleep 0.5
xdotool key alt+f r
file_dialog=""
find_file_dialog() {
    file_dialog=$(hm_monitor_window 'Record to')
    [[ -n $file_dialog ]]
}
hm_wait_for 10 find_file_dialog || fail "no file dialog after Alt+F R"
timeout 10 xdotool windowactivate --sync "$file_dialog" || true
xdotool key ctrl+a
xdotool type --delay 20 "$menu_rec"
xdotool key Return
file_dialog_gone() { ! find_file_dialog; }
hm_wait_for 10 file_dialog_gone || fail "the file dialog did not close on Enter"
recorded_to() { [[ -s $1 ]]; }
for run in 1 2; do
    expected=$menu_rec
    ((run == 2)) && expected=$hm_dir/menu/rec-2.flac
    hm_click_start_stop
    sleep 2
    box_gone || fail "a message box on Start with the demo chosen: $(read_box "$(hm_message_box)" menu-box)"
    hm_click_start_stop
    hm_wait_for 10 recorded_to "$expected" || fail "no recording $expected after Stop (run $run)"
    echo "menu run $run: recorded $(stat -c %s "$expected") bytes to ${expected##*/}"
    close_monitor "$artefacts/stderr-menu.log"
    ((run == 2)) || hm_start_monitor "$artefacts/stderr-menu.log" "$program" || exit 1
done

# --- 8. a recording on a disk that fills ----------------------------------------------
# Files of the monitor may not grow past 64 KiB (prlimit, as a full disk would stop them):
# the box says so while the demo goes on recording, and the run ends with status 1.

mkdir -p "$hm_dir/full"
hm_start_monitor "$artefacts/stderr-full.log" prlimit --fsize=65536 "$program" --mute \
    --input demo --record "$hm_dir/full/rec.flac" || exit 1
hm_click_start_stop
hm_wait_for 20 box_shown || fail "no message box for a recording that cannot be written"
box=$(hm_message_box)
text=$(read_box "$box" full-disk-box)
echo "message box: $text"
[[ $text == *"Writing the recording"*"failed"* ]] || fail "the box says '$text'" # OCR may read the icon as letters
answer_box "$box"
hm_close_window
hm_await_exit 5 || fail "the monitor did not exit within 5 s of the close request"
status=$hm_monitor_status
((status == 1)) || { cat "$artefacts/stderr-full.log"; fail "exit status $status, not 1"; }
grep -q "then writing failed (File too large)" "$artefacts/stderr-full.log" ||
    { cat "$artefacts/stderr-full.log"; fail "no report of the failed write"; }

echo "PASSED"
