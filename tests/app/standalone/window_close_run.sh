#!/bin/bash
# The standalone program's window and a window manager's close, on an X server of its own with a
# JACK server of its own (dummy driver). Nothing has made the window-manager protocol names
# before the program starts: its window still announces WM_DELETE_WINDOW and WM_TAKE_FOCUS. Under a
# window manager, its close ends the program in order: the state is stored, and the next start
# reopens the user's rack (a factory patch chosen in the browser) instead of building INTRODUCTION;
# after the "Audio Device Settings" dialog is closed through the window manager, keys reach the
# editor without a click. Screenshots of every step are kept.
# Arguments: the program, XWindowTool, the folder for the screenshots.
leave_atoms_unmade=1
source "$(dirname "$0")/window_common.sh"
source "$(dirname "$0")/../../ui/window_pixels.sh"
shots="$3"
mkdir -p "$shots"

start_jack_server strandel-close
first_start JACK_DEFAULT_SERVER="$server"
start_prepared JACK_DEFAULT_SERVER="$server"
protocols=$(x_tool protocols "$title" | xargs)
for name in WM_DELETE_WINDOW WM_TAKE_FOCUS; do
    [[ " $protocols " == *" $name "* ]] || fail "the window's WM_PROTOCOLS lack $name: '$protocols'"
done

# The user's rack: a factory patch chosen with the pointer. The plug-in lists are read when the
# program starts, so one click on the top panel's patch display opens the browser; its rows are 48
# pixels high, the panes 384 pixels wide.
sleep 2
choose_first_guitar_patch
chosen=${chosen_patch##*/Guitars/}
close_program || fail "a close request ended the program with code $?"

# Under a window manager: its close is an orderly quit, and the rack comes back.
matchbox-window-manager -display "$display" -use_titlebar no >/dev/null 2>&1 &
extra_pids="$extra_pids $!"
sleep 1
start_prepared JACK_DEFAULT_SERVER="$server"
logged_now "Patch load finished: .*Guitars/$chosen" || fail "the stored rack ($chosen) did not come back"
sleep 2
shot managed
x_tool wmclose "$title" || fail "no close request to the window manager"
wait_for 30 app_ended || fail "the program did not end on the window manager's close"
wait "$app_pid"
code=$?
app_pid=""
[ "$code" = 0 ] || fail "the window manager's close ended the program with code $code"
stored_state || fail "no state stored by the window manager's close"
start_prepared JACK_DEFAULT_SERVER="$server"
logged_now "Patch load finished: .*Guitars/$chosen" || fail "the window manager's close lost the rack ($chosen)"
logged_now "Loading Patch: INTRODUCTION" && fail "the next start built INTRODUCTION instead of the stored rack"
close_program || fail "a close request ended the program with code $?"
stop_jack_server

# Without a device: the strip's button opens the "Audio Device Settings" dialog; closed through
# the window manager, the keys go back to the editor without a click: Ctrl+Q, typed where the
# window manager put the focus, ends the program.
dialog="Audio Device Settings"
dialog_is_up() { DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -qF "\"$dialog\""; }
dialog_gone() { ! dialog_is_up; }
first_lines=$(wc -l < "$log")
start_program JACK_DEFAULT_SERVER=none-$$
wait_for 30 window_is_up || fail "no window titled '$title' without a device"
wait_for 30 logged_now "No audio device: " || fail "no no-device notice"
sleep 2
read -r _ _ width _ < <(x_tool geometry "$title")
x_tool press "$title" $(( width - 40 )) 15 || fail "no press"
wait_for 20 dialog_is_up || fail "the strip's button opened no dialog titled '$dialog'"
sleep 1
x_tool wmclose "$dialog" || fail "no close request to the window manager"
wait_for 10 dialog_gone || fail "the dialog stayed open"
sleep 1 # the editor's timer sees the window focused again
x_tool type "$title" "Control_L+q" || fail "no key"
wait_for 20 app_ended || fail "the editor took no key after the dialog closed"
app_pid=""
echo "PASS"
