#!/bin/bash
# The standalone program with folder links that loop back (a -> . and b -> .) in its plug-in
# result folder, the VST3 folder it scans and the patch folder, on an X server of its own with a
# JACK server of its own (dummy driver): the command line's "scan" ends with its report; in the
# window the top panel's scan prompt starts a scan that ends, and then a step of the patch arrows
# loads the next patch (the timer runs no command while a scan does, so a scan that never ended
# would leave the step undone). Screenshots of every step are kept.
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
shot prompt
scans=$(grep -c "Scan for plugins" "$log")
x_tool press "$title" 576 45 || fail "no press"                  # Click here to scan for plugins
wait_for 20 test "$(grep -c "Scan for plugins" "$log")" -gt "$scans" || fail "the prompt started no scan"
shot scanning

# The lower patch arrow, right of the patch display.
x_tool press "$title" 745 58 || fail "no press"
wait_for 120 logged_now "Patch load finished: .*\.patch" || fail "no patch step after the scan: $(tail -3 "$log")"
shot stepped
close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
