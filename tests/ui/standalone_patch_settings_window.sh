#!/bin/bash
# The top panel and a looper's clock in the real program's window, on an X server of its own with
# a JACK server of its own (dummy driver) keeping the rack healthy, clicked and typed as a user
# would through the server's pointer and keys: the first screenshot shows the patch settings
# panel with text in its display and the load lamp's colour; one click on the display opens the patch
# browser and clicks there load a patch that the program's own writer made (a chain with a Looper
# holding three notes), whose clock then shows arcs in the three notes' colours; Space lights the
# play lamp; a click on the tempo selector opens its list. Screenshots of every step are kept.
# Arguments: the program, XWindowTool, the patch writer, the folder for the screenshots.
source "$(dirname "$0")/../app/standalone/window_common.sh"
writer="$3"
shots="$4"
mkdir -p "$shots"
shot() { x_tool shot "$title" "$shots/$1.ppm"; }
# wait_until seconds command...: like wait_for, bounded by the clock, since every try of a
# screenshot condition takes a while.
wait_until() {
    local end=$(( SECONDS + $1 )); shift
    while (( SECONDS < end )); do "$@" && return 0; sleep 0.2; done
    "$@"
}

# count_colour file x0 y0 x1 y1 r g b tolerance: pixels of the rectangle (every second row and
# column) within tolerance of the colour, in a binary PPM whose header is "P6\n<w> <h>\n255\n".
count_colour() {
    local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 header width
    header=$(head -c 32 "$file" | head -3 | wc -c)
    width=$(sed -n 2p "$file" | cut -d' ' -f1)
    for (( y = y0; y < y1; y += 2 )); do
        od -An -tu1 -v -j $(( header + (y * width + x0) * 3 )) -N $(( (x1 - x0) * 3 )) "$file"
    done | tr -s ' ' '\n' | grep -v '^$' | awk -v r="$6" -v g="$7" -v b="$8" -v t="$9" -v w=$(( x1 - x0 )) '
        { v[n++ % 3] = $1; if (n % 3 == 0) { px = (n / 3 - 1) % w;
              if (px % 2 == 0 && (v[0]-r)^2 <= t*t && (v[1]-g)^2 <= t*t && (v[2]-b)^2 <= t*t) c++ } }
        END { print c + 0 }'
}
# count_bright file x0 y0 x1 y1 limit: pixels (every second row and column) with a channel above limit.
count_bright() { count_colour "$1" "$2" "$3" "$4" "$5" 255 255 255 $(( 255 - $6 )); }

start_jack_server strandel-settings

# The first start unpacks the factory content; then the factory patches are set aside (the
# browser lists only the test's patch) and the looper patch written.
first_start JACK_DEFAULT_SERVER="$server"
patches="$home/.config/Velmora/Patches/Strandel"
rm -rf "$patches/Factory"
HOME="$home" "$writer" "$patches/Loops/Three notes.patch" >"$home/writer.log" 2>&1 || fail "the patch writer failed: $(cat "$home/writer.log")"

start_prepared JACK_DEFAULT_SERVER="$server"
# The top panel: text in the patch display and the load lamp's green (a light load). The lamp's
# lit part grows with the load, which on a quiet machine lights only a few pixels: any green counts.
panel_shown() {
    shot rack && [ "$(count_bright "$shots/rack.ppm" 400 15 750 75 150)" -ge 100 ] \
        && [ "$(count_colour "$shots/rack.ppm" 1060 0 1152 95 136 176 88 30)" -ge 3 ]
}
wait_until 20 panel_shown || fail "no top panel with display text and a green load lamp"

# The display: the lists were read when the program started, so one click opens the patch
# browser (its first pane lists the patch folders).
browser_open() { shot browser && [ "$(count_bright "$shots/browser.ppm" 60 240 330 580 200)" -ge 200 ]; }
x_tool press "$title" 576 45 || fail "no press"
wait_until 20 browser_open || fail "one click on the display opened no patch browser"
x_tool press "$title" 190 454 || fail "no press"                 # Loops
# The patch's row in the second pane: the one 48-pixel row that holds text.
patch_row() {
    shot loops || return 1
    row=""
    for y in 262 310 358 406 454 502 550; do
        [ "$(count_bright "$shots/loops.ppm" 400 $(( y - 16 )) 760 $(( y + 16 )) 200)" -ge 20 ] && row=$y
    done
    [ -n "$row" ]
}
wait_until 20 patch_row || fail "Loops listed no patch"
x_tool press "$title" 580 "$row" || fail "no press"              # Three notes.patch
wait_for 30 logged_now "Loading Patch: .*Three notes.patch" || fail "no patch load: $(grep "Loading Patch" "$log" | tail -2)"
wait_for 60 logged_now "Patch load finished: .*Three notes.patch" || fail "the load did not finish: $(tail -3 "$log")"

# The looper's clock: arcs in the colours of C, E and G.
arcs_shown() {
    shot loaded || return 1
    for colour in "96 191 96" "191 96 96" "143 191 96"; do
        # shellcheck disable=SC2086
        [ "$(count_colour "$shots/loaded.ppm" 0 100 1152 580 $colour 25)" -ge 5 ] || return 1
    done
}
wait_until 30 arcs_shown || fail "the looper's clock shows no arcs in the three notes' colours"

# A real Space key: the transport starts and the play lamp lights.
dark_lamp=$(count_bright "$shots/loaded.ppm" 300 2 400 56 120)
lamp_lit() { shot playing && [ "$(count_bright "$shots/playing.ppm" 300 2 400 56 120)" -ge $(( dark_lamp + 50 )) ]; }
x_tool key "$title" space || fail "no key"
wait_until 20 lamp_lit || fail "Space did not light the play lamp"

# A click on the tempo selector opens its list in the right third of the window.
list_open() { shot tempo && [ "$(count_bright "$shots/tempo.ppm" 790 100 1140 620 200)" -ge 1000 ]; }
x_tool press "$title" 245 28 || fail "no press"
wait_until 20 list_open || fail "the tempo selector opened no list"

close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
