#!/bin/bash
# A new user's first steps in the standalone program, on an X server of its own with a JACK server
# of its own (dummy driver), the mouse through XTEST: the agreement's text reaches across the page;
# INTRODUCTION's Test Synth shows its help text whole under its title; one click on the patch
# display opens the browser (the plug-in lists are read at the start); the chain's free member
# opens its selector page, MIDI MACHINES lists its modules and its chosen row stays readable (text
# contrast at least 4.5:1, the pointer over it and away); EFFECTS, VELMORA lists the built-in
# effects after Delay, and Flanger chosen fills the member; the audio devices page shows its
# heading whole.
# Screenshots of every step are kept.
# Arguments: the program, XWindowTool, the folder for the screenshots.
source "$(dirname "$0")/window_common.sh"
source "$(dirname "$0")/../../ui/window_pixels.sh"
shots="$3"
mkdir -p "$shots"

start_jack_server strandel-selector
# The window is 1152 x 720; the agreement's lines start at x 30 and once filled only the left half.
check_agreement() {
    wait_for 20 lit agreement 30 100 400 560 || fail "no agreement text"
    [ "$(count_bright "$shots/agreement.ppm" 864 100 1152 560 2 150)" -ge 20 ] || fail "the agreement's text stays out of the page's right quarter"
}
on_agreement=check_agreement
first_start JACK_DEFAULT_SERVER="$server"

start_prepared JACK_DEFAULT_SERVER="$server"
logged_now "Patch load finished: INTRODUCTION" || fail "the start did not build INTRODUCTION"
sleep 2
# The rack goes on past the window's right edge: a right drag brings the Test Synth's panel in.
# Its help text stands in its band under the title (one line of text above the band) and whole:
# 23 lines at this size (cut sentences, "shoul...", took fewer).
x_tool rdrag "$title" 900 450 200 450 || fail "no drag"
synth_shown() { lit synth 400 100 740 150 20 150 && [ "$(text_lines "$shots/synth.ppm" 515 155 740 570 150)" -ge 22 ]; }
wait_for 20 synth_shown || fail "no whole Test Synth help text: $(text_lines "$shots/synth.ppm" 515 155 740 570 150) lines"
lines=$(text_lines "$shots/synth.ppm" 400 96 740 155 150)
[ "$lines" = 1 ] || fail "$lines lines of text over the Test Synth's help band, not its title alone"
x_tool rdrag "$title" 200 450 900 450 || fail "no drag"
x_tool press "$title" 576 45 || fail "no press"                 # the patch display
wait_for 20 lit browser 60 240 330 580 200 || fail "one click on the patch display opened no browser"
x_tool key "$title" Escape || fail "no key"
# The browser gone (its "NEW PATCH" row at x 130-250, y 250-275 dark), INTRODUCTION's chain panel
# shows its first member's name (y 165-190) and its third member (x 244-455, y 250-288) is free.
member_free() {
    dark rack 260 254 440 284 150 && [ "$(count_bright "$shots/rack.ppm" 130 250 250 275 2 150)" = 0 ] \
        && [ "$(count_bright "$shots/rack.ppm" 285 165 415 190 2 150)" -ge 20 ]
}
wait_for 20 member_free || fail "the chain's third member is not free, or the browser stayed"

x_tool press "$title" 349 268 || fail "no press"                # the free member
wait_for 20 lit page 30 340 350 380 20 200 || fail "the free member opened no selector page"
x_tool press "$title" 190 359 || fail "no press"                # MIDI MACHINES, its rows 48 pixels high
wait_for 20 lit machines 420 330 720 720 200 || fail "MIDI MACHINES listed nothing"
contrast=$(text_contrast "$shots/machines.ppm" 14 346 366 374)
awk -v c="$contrast" 'BEGIN { exit !(c >= 4.5) }' || fail "the chosen row's contrast is $contrast:1 with the pointer over it"
x_tool move "$title" 900 150 || fail "no move"
sleep 1
shot machines-away
contrast=$(text_contrast "$shots/machines-away.ppm" 14 346 366 374)
awk -v c="$contrast" 'BEGIN { exit !(c >= 4.5) }' || fail "the chosen row's contrast is $contrast:1"

x_tool press "$title" 190 503 || fail "no press"                # EFFECTS
wait_for 20 lit effects 480 392 660 422 || fail "EFFECTS listed no maker"
x_tool press "$title" 570 407 || fail "no press"                # VELMORA
# Its rows: Halvard Expressor, DoridArav, Cabinet, Reverb, Delay, then the built-in effects
# reached only through their rows (Clean Drive, Tube Amp, Flanger, Chorus, VA Ladder from y 501).
wait_for 20 lit velmora 860 250 1040 275 || fail "VELMORA listed nothing"
for y in 501 549 597 645 693; do
    [ "$(count_bright "$shots/velmora.ppm" 860 $(( y - 12 )) 1040 $(( y + 12 )) 2 200)" -ge 20 ] || fail "VELMORA has no row at y $y"
done
x_tool press "$title" 950 597 || fail "no press"                # Flanger
# The page closes (no "REMOVE PLUGIN" left of the chain panel) and the member shows its module.
member_filled() { lit filled 260 254 440 284 20 150 && [ "$(count_bright "$shots/filled.ppm" 40 254 230 284 2 200)" = 0 ]; }
wait_for 20 member_filled || fail "the Flanger did not fill the member"

# The audio devices page from the menu ('p'): its heading takes three lines above the device
# choices (in two, it was cut: "Otherwise you get l...").
# The menu's lowest row lights its band far more than the rack under it does (some 270 pixels
# there): on a slow machine the menu comes a few frames after the key.
x_tool key "$title" p || fail "no key"
wait_for 20 lit menu 300 435 850 465 800 150 || fail "'p' showed no menu"
x_tool press "$title" 576 210 || fail "no press"                # AUDIO DEVICES
wait_for 20 lit devices 380 132 770 156 || fail "the audio devices page shows no heading"
lines=$(text_lines "$shots/devices.ppm" 150 60 1000 170)
[ "$lines" = 3 ] || fail "the audio devices heading takes $lines lines, not 3"
close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
