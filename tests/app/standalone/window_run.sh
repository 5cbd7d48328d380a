#!/bin/bash
# Starts the standalone program bare on its own 1280x800 X server with HOME in a temporary folder:
# one titled window, the settings file's "filterState" emptied while it runs, the no-device notice
# in the log, and an interrupt that leaves "filterState" empty.
set -u
program="$1"
home=$(mktemp -d)
xvfb_pid=""; app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

exec 5> "$home/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
display=":$(head -1 "$home/display")"
[ "$display" != ":" ] || fail "no X server"

settings="$home/.config/Velmora/Strandel 3.settings"
log="$home/.config/Velmora/Strandel Log Standalone.txt"
HOME="$home" DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 "$program" >/dev/null 2>&1 &
app_pid=$!

title="STRANDEL 3  by Velmora (3.0.50).    BETA Testing version."
for _ in $(seq 300); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\"" && break
    sleep 0.1
done
windows=$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -cF "\"$title\"")
[ "$windows" = 1 ] || fail "expected one window titled '$title', found $windows"
for _ in $(seq 100); do grep -q '<VALUE name="filterState" val=""/>' "$settings" 2>/dev/null && break; sleep 0.1; done
grep -q '<VALUE name="filterState" val=""/>' "$settings" || fail "filterState not emptied while running"
for _ in $(seq 100); do grep -q "No audio device: " "$log" 2>/dev/null && break; sleep 0.1; done
grep -q "No audio device: .*\. Choose one under Audio Device Settings\." "$log" || fail "no device notice missing from the log"

kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "program did not end on an interrupt"
app_pid=""
grep -q '<VALUE name="filterState" val=""/>' "$settings" || fail "an interrupt stored a filterState"
echo "PASS"
