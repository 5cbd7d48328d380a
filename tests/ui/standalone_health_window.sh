#!/bin/bash
# The standalone program with the agreement accepted and no audio device, on its own X server:
# the audio-health page lies over the rack, its veil darkens the whole editor and its first line
# holds text (a screenshot is kept).
# Arguments: the program, XWindowTool, the screenshot's path.
source "$(dirname "$0")/../app/standalone/window_common.sh"
source "$(dirname "$0")/window_pixels.sh"
screenshot="$3"

mkdir -p "$home/.config/Velmora/EULA/Strandel 3"
echo "EULA accepted earlier" > "$home/.config/Velmora/EULA/Strandel 3/3.0.50.txt"

# The first line of the 5:3 panel over the 1152x720 editor (under JUCE's 30-pixel strip), and the
# window below the panel's text, where only the veil and its light may show.
line_text() { [ "$(count_bright "$screenshot" 60 120 860 280 4 200)" -ge 200 ]; }
page_shown() { x_tool shot "$title" "$screenshot" && line_text; }

start_program
wait_for 30 window_is_up || fail "no window titled '$title'"
wait_for 10 logged "No audio device: " || fail "no no-device notice in the log"
wait_for 60 page_shown || fail "no text in the health page's first line"
[ "$(head -2 "$screenshot" | tail -1)" = "1152 750" ] || fail "screenshot size $(head -2 "$screenshot" | tail -1)"
[ "$(count_bright "$screenshot" 0 320 1152 750 4 200)" = 0 ] || fail "the rack shows through below the text"
for corner in "0 30 100 100" "1052 650 1152 750" "0 650 100 750"; do
    [ "$(count_bright "$screenshot" $corner 2 60)" = 0 ] || fail "no veil at the corner $corner"
done
close_program || fail "a close request ended the program with code $?"
echo "PASS"
