#!/bin/bash
# The standalone program on its own X server with a JACK server of its own (dummy driver) keeping
# the rack healthy, driven as a user would through the server's own keys and pointer: Return
# opens the patch browser over the rack, clicks on Factory, Guitars and a patch load it, Return
# opens the browser again on that patch, Escape closes it; a click on a free member button of a
# chain (in the next session, whose restored state reads the plug-in lists again) opens the
# selector page, MIDI MACHINES and Gain fill the member. Screenshots of every step are kept.
# A first start unpacked the factory content, then the agreement marker was written.
# Arguments: the program, XWindowTool, the folder for the screenshots.
source "$(dirname "$0")/../app/standalone/window_common.sh"
source "$(dirname "$0")/window_pixels.sh"
shots="$3"
mkdir -p "$shots"

start_jack_server strandel-browser

first_start JACK_DEFAULT_SERVER="$server"
# The start-up patch: "INTRODUCTION", or the rack the first start had saved when it was closed
# before that patch had loaded (a slow machine).
start_prepared JACK_DEFAULT_SERVER="$server"

# Rows of the list pages are 48 pixels high, the panes 384 pixels wide, the fifth row at y 454; a
# pane centres its rows (the four factory groups from y 310).
pane0="60 240 330 580"; pane1="440 330 700 480"; pane2="790 340 1120 420"

sleep 2
shot rack
x_tool key "$title" Return || fail "no key"
wait_for 20 lit browser $pane0 200 || fail "Return opened no browser: no category texts in pane 0"
dark browser $pane1 || fail "pane 1 is not empty before a choice"

x_tool press "$title" 190 454 || fail "no press"                 # Factory
wait_for 20 lit factory $pane1 || fail "Factory listed nothing"
x_tool press "$title" 570 310 || fail "no press"                 # Guitars
wait_for 20 lit guitars $pane2 || fail "Guitars listed no patch"
x_tool press "$title" 950 358 || fail "no press"                 # Clean Strings.patch
wait_for 30 logged "Loading Patch: Factory/Guitars/Clean Strings.patch" || fail "no patch load: $(grep "Loading Patch" "$log" | tail -2)"
wait_for 30 logged "Patch load finished: .*Factory/Guitars/Clean Strings.patch" || fail "the load did not finish: $(tail -3 "$log")"
wait_for 20 dark loaded $pane0 || fail "the browser stayed open"
lit loaded 650 350 750 380 20 150 || fail "no Gain panel drawn in the loaded chain"

x_tool key "$title" Return || fail "no key"
wait_for 20 lit reopened $pane2 || fail "the browser did not open on the patch"
lit reopened $pane0 200 && lit reopened $pane1 || fail "not every pane holds text"
x_tool key "$title" Escape || fail "no key"
wait_for 20 dark closed $pane2 || fail "Escape left the browser open"

# The next session: the stored patch comes back with the plug-in lists (built-in modules among
# them) read again before it.
close_program || fail "a close request ended the program with code $?"
start_program JACK_DEFAULT_SERVER="$server"
wait_for 30 window_is_up || fail "no window titled '$title' the second time"
wait_for 30 logged "Patch load finished: .*Factory/Guitars/Clean Strings.patch" || fail "the stored patch did not come back"
wait_for 30 lit session 650 350 750 380 20 150 || fail "the stored patch's chain is not drawn"
x_tool press "$title" 541 188 || fail "no press"                 # a free member of the chain
wait_for 20 lit selector 30 245 350 280 || fail "no selector page"
x_tool press "$title" 190 359 || fail "no press"                 # MIDI MACHINES
wait_for 20 lit machines 440 630 700 665 || fail "MIDI MACHINES listed no Gain in its eighth row"
x_tool press "$title" 570 646 || fail "no press"                 # Gain
wait_for 30 dark filled $pane0 || fail "the selector page stayed open"
wait_for 30 lit filled 490 178 590 198 10 150 || fail "the chain lists no fourth member"
close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
