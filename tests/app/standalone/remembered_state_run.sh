#!/bin/bash
# The standalone program's remembered state when it cannot be read at start-up, on an X server of
# its own with a JACK server of its own (dummy driver). The user's rack is a factory patch chosen
# in the browser; then the patch file is cut at half, and in a second run the remembered state's
# own bytes are changed. Each start tells why in the log, keeps the remembered bytes in the patch
# folder's "Recovered" sub-folder, and its close stores the same remembered state again, so the
# next start still finds what the user had. Screenshots of every step are kept.
# Arguments: the program, XWindowTool, the folder for the screenshots.
source "$(dirname "$0")/window_common.sh"
source "$(dirname "$0")/../../ui/window_pixels.sh"
shots="$3"
mkdir -p "$shots"
recovered="$home/.config/Velmora/Patches/Strandel/Recovered"
remembered() { grep -o '<VALUE name="filterState" val="[^"]*"' "$settings"; }

start_jack_server strandel-remembered
first_start JACK_DEFAULT_SERVER="$server"
start_prepared JACK_DEFAULT_SERVER="$server"

# The user's rack: a factory patch chosen with the pointer (as the window-close test does).
sleep 2
choose_first_guitar_patch
patch=$chosen_patch
close_program || fail "a close request ended the program with code $?"
before=$(remembered)
[ -n "$before" ] || fail "no remembered state"

# 1. The patch the state names is cut at half.
file="$patch"
[ -f "$file" ] || file="$home/.config/Velmora/Patches/Strandel/$patch"
[ -f "$file" ] || fail "the chosen patch $patch is not a file"
size=$(stat -c %s "$file")
head -c $(( size / 2 )) "$file" > "$home/cut" && mv "$home/cut" "$file"
start_prepared_or_told() {
    first_lines=$(wc -l < "$log")
    start_program JACK_DEFAULT_SERVER="$server"
    wait_for 30 window_is_up || fail "no window titled '$title'"
    wait_for 60 logged_now "The saved rack could not be read: $1\." || fail "not told why ($1): $(tail -3 "$log")"
}
start_prepared_or_told "the patch it names is damaged"
logged_now "Its bytes are kept in $recovered/" || fail "the message names no recovered file"
[ "$(ls "$recovered" | wc -l)" = 1 ] || fail "not one recovered file: $(ls "$recovered")"
kept="$recovered/$(ls "$recovered")"
grep -qaF "com.velmora.strandel.patch : $file" "$kept" || fail "the recovered file is not the remembered state"
sleep 2
shot patch-damaged
close_program || fail "a close request ended the program with code $?"
[ "$(remembered)" = "$before" ] || fail "the close stored another state over the remembered one"

# 2. The remembered state's own bytes: its first encoded character changed (JUCE's encoding is
# "<size>.<characters>"), so the state no longer starts as a patch reference does.
rm -rf "$recovered"
first=$(echo "$before" | sed -E 's/.*val="[0-9]+\.(.).*/\1/')
swap=A; [ "$first" = A ] && swap=B
damaged=$(echo "$before" | sed -E "s/(val=\"[0-9]+\\.)./\\1$swap/")
[ "$damaged" != "$before" ] || fail "the state was not changed"
sed -i "s|$(printf '%s' "$before" | sed 's/[][\\.*^$|]/\\&/g')|$(printf '%s' "$damaged" | sed 's/[\\&|]/\\&/g')|" "$settings"
[ "$(remembered)" = "$damaged" ] || fail "the damaged state was not written"
start_prepared_or_told "the archive is damaged"
[ "$(ls "$recovered" | wc -l)" = 1 ] || fail "not one recovered file for the damaged state: $(ls "$recovered")"
sleep 2
shot state-damaged
close_program || fail "a close request ended the program with code $?"
[ "$(remembered)" = "$damaged" ] || fail "the close stored another state over the damaged one"
stop_jack_server
echo "PASS"
