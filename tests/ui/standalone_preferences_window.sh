#!/bin/bash
# The settings pages of the standalone program on its own X server, with a JACK server of its own
# (dummy driver) keeping the rack healthy, used as a user would through the server's own keys and
# pointer. The agreement was accepted earlier and a hand-written "directories.txt" names a bank
# folder. 'p' on the rack shows the menu over a dark backdrop with five text bands; each row opens
# its page in the menu's place and Escape (or the page's own end) returns to the rack: AUDIO
# DEVICES shows the devices, PLUGINS the bank folder in its box and APPLY writes the file in the
# page's own form, GRAPHICS SETTINGS with the selector dragged to FLAT and APPLY writes the flat
# style and shows the restart warning, DATA FOLDER reveals the patch folder, LOG / TROUBLESHOOT
# shows the log in the console's glyphs. After a restart the panels are drawn flat. Screenshots
# of every step are kept.
# Arguments: the program, XWindowTool, the folder for the screenshots.
source "$(dirname "$0")/../app/standalone/window_common.sh"
source "$(dirname "$0")/window_pixels.sh"
shots="$3"
mkdir -p "$shots"

start_jack_server strandel-preferences

data="$home/.config/Velmora"
prefs="$data/Preferences"
banks="$home/My Banks"
mkdir -p "$prefs" "$banks" "$data/EULA/Strandel 3" "$home/bin"
echo "EULA accepted earlier" > "$data/EULA/Strandel 3/3.0.50.txt"
printf '<group> group_label=Soft\n<region> sample=s.wav\n' > "$banks/Piano.sfz"
# Hand-written: no terminating NUL, which the page's own writing adds.
printf 'directories : Directories\n{\n   samplebanks : "%s"\n}\n' "$banks" > "$prefs/directories.txt"
printf 'directories : Directories\n{\n   samplebanks : "%s"\n}\n\0' "$banks" > "$home/directories.expected"
printf 'style : Style\n{\n   depth : flat\n   brightness : 0.200000\n}\n\0' > "$home/style.expected"
# The file browser the program asks to show a folder: it only notes the folder.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/revealed.txt"\n' "$home" > "$home/bin/xdg-open"
chmod +x "$home/bin/xdg-open"

# start: the program, until its start-up patch has loaded (the bound only keeps a broken run finite).
start() {
    first_lines=$(wc -l < "$log" 2>/dev/null || echo 0)
    start_program JACK_DEFAULT_SERVER="$server" PATH="$home/bin:$PATH"
    wait_for 30 window_is_up || fail "no window titled '$title'"
    wait_for 120 logged_now "Patch load finished: " || fail "no start-up patch: $(tail -3 "$log")"
}

# The window is 1152 x 720. The menu is its middle half in six rows of 60 pixels from y 180; the
# pages' buttons sit at fractions of the window. The pointer's light brightens what is near it.
menu_row() { echo "576 $(( 210 + 60 * $1 ))"; }
band() { echo "300 $(( 195 + 60 * $1 )) 850 $(( 225 + 60 * $1 ))"; }
open_menu() {
    x_tool key "$title" p || fail "no key"
    wait_for 20 lit "$1" $(band 4) 20 150 || fail "'p' showed no menu"
}
back_to_rack() {
    wait_for 20 lit "$1" 0 100 280 580 20 120 || fail "the rack did not come back: $1"
}

start
sleep 2
lit rack 0 100 280 580 20 120 || fail "no rack panel text"

# The menu: five text bands, the sixth row (BACK) not drawn, the rack dark behind it.
open_menu menu
for row in 0 1 2 3 4; do
    lit menu $(band "$row") 20 150 || fail "no text in menu row $row"
done
dark menu $(band 5) || fail "the sixth row is drawn"
dark menu 0 100 280 400 120 || fail "the rack is not veiled behind the menu"
# A click between two buttons keeps the menu; one outside it closes it.
x_tool press "$title" 576 240 || fail "no press"
sleep 1
lit menu-kept $(band 4) 20 150 || fail "a click inside the menu closed it"
x_tool press "$title" 100 650 || fail "no press"
back_to_rack menu-closed

# AUDIO DEVICES: the selectors show the running device.
open_menu menu-devices
x_tool press "$title" $(menu_row 0) || fail "no press"
wait_for 20 lit devices 115 216 1037 432 || fail "no device selectors"
dark devices $(band 4) || fail "the menu stayed under the devices page"
x_tool key "$title" Escape || fail "no key"
back_to_rack devices-closed

# PLUGINS: the bank folder in its box; APPLY writes the file in the page's form and closes.
open_menu menu-plugins
x_tool press "$title" $(menu_row 1) || fail "no press"
wait_for 20 lit plugins 369 324 1060 360 || fail "no folder in the sample-bank box"
wait_for 120 lit plugins-apply 470 550 700 600 20 140 || fail "no APPLY button"
x_tool press "$title" 587 576 || fail "no press"
wait_for 20 cmp -s "$prefs/directories.txt" "$home/directories.expected" \
    || fail "directories.txt is not the page's own: $(od -c "$prefs/directories.txt" | tail -3)"
back_to_rack plugins-closed

# GRAPHICS SETTINGS: the selector dragged down one item to FLAT, APPLY, the restart warning.
open_menu menu-graphics
x_tool press "$title" $(menu_row 2) || fail "no press"
wait_for 20 lit graphics 115 207 530 288 20 150 || fail "no style selector"
x_tool drag "$title" 320 235 320 275 || fail "no drag"
sleep 1
shot graphics-flat
x_tool press "$title" 576 468 || fail "no press"
wait_for 20 cmp -s "$prefs/style.txt" "$home/style.expected" \
    || fail "style.txt does not hold the flat style: $(od -c "$prefs/style.txt" 2>&1 | head -3)"
# The warning lies over the page: its caption is gone, the warning's lines are drawn.
wait_for 20 dark warning 120 145 525 195 || fail "no restart warning over the style page"
lit warning 150 190 1000 280 40 150 || fail "no restart warning text"
x_tool press "$title" 576 521 || fail "no press"                # OK
back_to_rack warning-closed

# DATA FOLDER: the patch folder goes to the file browser; the menu stays.
open_menu menu-data
x_tool press "$title" $(menu_row 3) || fail "no press"
wait_for 20 grep -qxF "$data/Patches" "$home/revealed.txt" || fail "no folder revealed: $(cat "$home/revealed.txt" 2>&1)"
x_tool press "$title" 100 650 || fail "no press"
back_to_rack data-closed

# LOG / TROUBLESHOOT: the log, bottom-up, in the console's glyphs. Every logged line ends with a
# line feed, so the last line of text is on the row above the bottom one (40 rows of 18 pixels).
open_menu menu-log
x_tool press "$title" $(menu_row 4) || fail "no press"
wait_for 20 lit console 0 684 1152 702 10 60 || fail "no glyphs in the console's last line of text"
x_tool press "$title" 576 360 || fail "no press"
back_to_rack console-closed

# The next start reads the flat style: the panel faces are even greys.
close_program || fail "a close request ended the program with code $?"
start
sleep 2
shot flat-rack
# Around the Transposer's knobs: shaded in the first start, one even grey after the restart.
transposer_knobs="480 160 680 230"; octave_knob="470 280 690 360"
flat_face "$shots/rack.ppm" $transposer_knobs && fail "the first start's panels were already flat"
flat_face "$shots/flat-rack.ppm" $transposer_knobs && flat_face "$shots/flat-rack.ppm" $octave_knob \
    || fail "the panels are not drawn flat after the restart"
close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
