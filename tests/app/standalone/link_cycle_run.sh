#!/bin/bash
# The standalone program with folder links that loop back (a -> . and b -> .) in its plug-in
# result folder, the VST3 folder it scans and the patch folder, on an X server of its own with a
# JACK server of its own (dummy driver): the command line's "scan" ends with its report; in the
# window a scan from the plug-ins page ends, and then a step of the top panel's patch arrows loads
# the next patch (the timer runs no command while a scan does, so a scan that never ended would
# leave the step undone). Screenshots of every step are kept.
# Arguments: the program, XWindowTool, the folder for the screenshots.
source "$(dirname "$0")/window_common.sh"
source "$(dirname "$0")/../../ui/window_pixels.sh"
shots="$3"
mkdir -p "$shots"

start_jack_server strandel-links
first_start JACK_DEFAULT_SERVER="$server"
for folder in "$home/.config/Velmora/Plugins" "$home/.vst3" "$home/.config/Velmora/Patches/Strandel"; do
    mkdir -p "$folder"
    ln -s . "$folder/a" && ln -s . "$folder/b" || fail "no links in $folder"
done

report=$(env -u DISPLAY HOME="$home" timeout 120 "$program" scan 2>/dev/null)
code=$?
[ "$code" = 0 ] || fail "the command line's scan ended with code $code: $(echo "$report" | tail -3)"
[[ "$report" == *"Scan complete!"* ]] || fail "the command line's scan gave no report: $(echo "$report" | tail -3)"

start_prepared JACK_DEFAULT_SERVER="$server"
sleep 2
shot rack
# The window's scan: the PLUGINS page of the menu ('p'), its button for the default folders. (The
# top panel's scan prompt shows only while no instrument is listed, and the built-in ones always
# are.) The window is 1152 x 720; the menu's rows are 60 pixels high from y 180.
scans=$(grep -c "Scan for plugins" "$log")
x_tool key "$title" p || fail "no key"
wait_for 20 lit menu 300 435 850 465 20 150 || fail "'p' showed no menu"
x_tool press "$title" 576 270 || fail "no press"                 # PLUGINS
menu_gone() { dark plugins 400 315 800 345 150; }
wait_for 20 menu_gone || fail "the menu stayed open"
sleep 1
lit plugins 115 180 369 216 20 150 || fail "no scan button on the plug-ins page"
x_tool press "$title" 242 198 || fail "no press"                 # scan the default folders
scan_started() { [ "$(grep -c "Scan for plugins" "$log")" -gt "$scans" ]; }
wait_for 20 scan_started || fail "the button started no scan: $(tail -3 "$log")"
shot scanning
x_tool key "$title" Escape || fail "no key"

# The lower patch arrow, right of the patch display.
x_tool press "$title" 797 67 || fail "no press"
wait_for 120 logged_now "Patch load finished: .*\.patch" || fail "no patch step after the scan: $(tail -3 "$log")"
sleep 2
shot stepped
close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
