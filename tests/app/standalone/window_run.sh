#!/bin/bash
# The standalone program on its own 1280x800 X server with HOME in a temporary folder and no audio
# device: one titled window holding the 1152x720 editor under the no-device strip (a screenshot is
# kept), "filterState" emptied while it runs, the notice in the log; a close request stores the
# state, the window position and the device setup; after the "Audio Device Settings" dialog closes
# the editor's Ctrl+Q quits without a click first; an interrupt leaves "filterState" empty;
# garbage in the settings file gives JUCE's defaults.
# Arguments: the program, XWindowTool, the screenshot's path.
source "$(dirname "$0")/window_common.sh"
screenshot="$3"

# pixel file x y: "r g b" of a binary PPM whose header is "P6\n<w> <h>\n255\n".
pixel() {
    local header width
    header=$(head -c 32 "$1" | head -3 | wc -c)
    width=$(sed -n 2p "$1" | cut -d' ' -f1)
    od -An -tu1 -j $(( header + ($3 * width + $2) * 3 )) -N3 "$1" | xargs
}

start_program
wait_for 30 window_is_up || fail "no window titled '$title'"
# A second titled window may show for a moment while JUCE builds the first on a loaded machine;
# one that stays is the fault.
one_window() { [ "$(window_count)" = 1 ]; }
wait_for 10 one_window || fail "expected one window titled '$title', found $(window_count)"
wait_for 10 empty_state || fail "filterState not emptied while running"
wait_for 10 logged "No audio device: " || fail "no no-device notice in the log"
logged "No audio device: .*\. Choose one under Audio Device Settings\." || fail "the notice reads otherwise"

# The window holds the editor and, above it, JUCE's notification strip (30 pixels) with the notice.
read -r x y width height < <(x_tool geometry "$title")
[ "$width" = 1152 ] && [ "$height" = 750 ] || fail "window is ${width}x${height}, not the 1152x720 editor under the strip"
[ "$x" = $(( (1280 - width) / 2 )) ] || fail "window not centred: x $x"
sleep 1 # the first frames are drawn
x_tool shot "$title" "$screenshot" || fail "no screenshot"
[ "$(head -2 "$screenshot" | tail -1)" = "1152 750" ] || fail "screenshot size $(head -2 "$screenshot" | tail -1)"
for point in "2 2" "900 12"; do
    [ "$(pixel "$screenshot" $point)" = "250 250 210" ] || fail "no notification strip at $point: $(pixel "$screenshot" $point)"
done
for point in "10 40" "576 390" "1140 745"; do
    [ "$(pixel "$screenshot" $point)" != "250 250 210" ] || fail "the editor does not fill 1152x720 at $point"
done

# The strip's button opens the program's own "Audio Device Settings" dialog: 500 wide as JUCE's,
# plus the dialog's one-pixel frame.
dialog="Audio Device Settings"
dialog_is_up() { DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -qF "\"$dialog\""; }
x_tool click "$title" $(( width - 40 )) 15 || fail "no click"
wait_for 20 dialog_is_up || fail "no dialog titled '$dialog'"
# On a loaded machine the dialog can be mapped a moment before it takes its size.
dialog_width=0
dialog_sized() {
    read -r _ _ dialog_width _ < <(x_tool geometry "$dialog")
    [ "$dialog_width" -ge 500 ] && [ "$dialog_width" -le 502 ]
}
wait_for 10 dialog_sized || fail "the dialog is $dialog_width wide"
sleep 1
x_tool shot "$dialog" "${screenshot%.ppm}-settings.ppm" || fail "no screenshot of the dialog"
x_tool close "$dialog" || fail "the dialog took no close request"
dialog_gone() { ! dialog_is_up; }
wait_for 10 dialog_gone || fail "the dialog stayed open"
# With the dialog gone, keys reach the editor without a click, typed where the X focus went: its
# Ctrl+Q ends the program.
sleep 1 # the editor's timer sees the window focused again
x_tool type "$title" "Control_L+q" || fail "no key"
wait_for 20 app_ended || fail "the editor took no key after the dialog closed"
app_pid=""
first_lines=$(wc -l < "$log")
start_program
wait_for 30 window_is_up || fail "no window after the quit"
wait_for 10 one_window || fail "expected one window titled '$title' after the quit"
wait_for 60 logged_now "Patch load finished: " || fail "no start-up patch after the quit: $(tail -3 "$log")"

close_program || fail "a close request ended the program with code $?"
stored_state || fail "a close request stored no filterState"
for key in windowX windowY audioSetup; do has_setting "$key" || fail "a close request stored no $key"; done
has_setting shouldMuteInput && fail "the input mute was kept"

start_program
wait_for 30 window_is_up || fail "no window on the second start"
wait_for 10 empty_state || fail "filterState not emptied on the second start"
kill -INT "$app_pid"
wait_for 10 app_ended || fail "program did not end on an interrupt"
app_pid=""
empty_state || fail "an interrupt stored a filterState"

cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="left"/>
  <VALUE name="windowY" val="99999999999999"/>
  <VALUE name="filterState" val="!!no base64!!"/>
  <VALUE name="shouldMuteInput" val="maybe"/>
  <VALUE name="lastStateFile" val="relative/nowhere"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="Nonsense" audioDeviceRate="nan" audioDeviceBufferSize="-7" audioDeviceInChans="zz"/>
  </VALUE>
</PROPERTIES>
XML
start_program
wait_for 30 window_is_up || fail "no window with garbage settings"
wait_for 10 empty_state || fail "filterState not emptied with garbage settings"
read -r x y width height < <(x_tool geometry "$title")
[ "$x" = $(( (1280 - width) / 2 )) ] || fail "garbage window position not dropped: x $x"
close_program || fail "with garbage settings a close request ended the program with code $?"
grep -q '<VALUE name="windowX" val="-\?[0-9]\+"/>' "$settings" || fail "no window position stored after garbage"
echo "PASS"
