# Shared by the standalone window tests (sourced): a temporary HOME, an X server of its own at
# 1280x800, the program's files there, and waiting by condition with generous timeouts.
set -u
program="$1"
tool="$2"
home=$(mktemp -d)
xvfb_pid=""; app_pid=""; extra_pids=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    for p in $extra_pids; do kill "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# wait_for seconds command...: true as soon as the command succeeds.
wait_for() {
    local tenths=$(( $1 * 10 )); shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    "$@"
}

exec 5> "$home/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
wait_for 10 test -s "$home/display"
display=":$(head -1 "$home/display")"
[ "$display" != ":" ] || fail "no X server"
# A test of the program's own protocol names sets leave_atoms_unmade before sourcing this file.
[ -n "${leave_atoms_unmade:-}" ] || DISPLAY="$display" "$tool" intern || fail "no atoms"

settings="$home/.config/Velmora/Strandel 3.settings"
log="$home/.config/Velmora/Strandel Log Standalone.txt"
title="STRANDEL 3  by Velmora (3.0.50).    BETA Testing version."

# start_program [VAR=value...]: the program bare, in the background.
start_program() {
    env HOME="$home" DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 "$@" "$program" >/dev/null 2>&1 &
    app_pid=$!
}
window_count() { DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -cF "\"$title\""; }
window_is_up() { [ "$(window_count)" -ge 1 ]; }
has_setting() { grep -q "<VALUE name=\"$1\"" "$settings" 2>/dev/null; }
empty_state() { grep -q '<VALUE name="filterState" val=""/>' "$settings" 2>/dev/null; }
stored_state() { grep -q '<VALUE name="filterState" val="[^"]' "$settings" 2>/dev/null; }
logged() { grep -q "$1" "$log" 2>/dev/null; }
x_tool() { DISPLAY="$display" "$tool" "$@"; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# Ends the program with a close request, as a window manager's close button does; its exit code.
close_program() {
    x_tool close "$title" || fail "close request not delivered"
    wait_for 30 app_ended || fail "program did not end on a close request"
    wait "$app_pid"
    local code=$?
    app_pid=""
    return $code
}

# start_jack_server name: a JACK server of the test's own (dummy driver, 44100 Hz, 256 frames) in
# server, its process in jack_pid (stopped by the cleanup, or by stop_jack_server).
start_jack_server() {
    server="$1-$$-$RANDOM"
    jackd -n "$server" --no-realtime -t 10000 -d dummy -r 44100 -p 256 >"$home/jackd.log" 2>&1 &
    jack_pid=$!
    extra_pids="$jack_pid"
    jack_wait -s "$server" -w -t 60 >/dev/null || fail "the JACK server did not start: $(tail -3 "$home/jackd.log")"
}
stop_jack_server() {
    kill "$jack_pid"
    wait "$jack_pid" 2>/dev/null
    extra_pids=""
}

# first_start [VAR=value...]: the first start, which unpacks the factory content; once it has
# ended, the agreement marker is written as if the user had accepted then. A test that looks at
# the agreement page names its check in on_agreement, run before that close.
first_start() {
    start_program "$@"
    wait_for 30 window_is_up || fail "no window titled '$title'"
    wait_for 30 test -d "$home/.config/Velmora/Patches/Strandel/Factory/Guitars" || fail "no factory content unpacked"
    [ -z "${on_agreement:-}" ] || "$on_agreement"
    close_program || fail "the first start ended with code $?"
    mkdir -p "$home/.config/Velmora/EULA/Strandel 3"
    echo "EULA accepted earlier" > "$home/.config/Velmora/EULA/Strandel 3/3.0.50.txt"
}

# logged_now text: the log holds the text since the start that set first_lines (the log file goes on
# from one start to the next).
first_lines=0
logged_now() { tail -n "+$(( first_lines + 1 ))" "$log" 2>/dev/null | grep -q "$1"; }
# start_prepared [VAR=value...]: a start, until the processor is prepared and the start-up patch
# has loaded (the bound only keeps a broken run finite).
start_prepared() {
    first_lines=$(wc -l < "$log" 2>/dev/null || echo 0)
    start_program "$@"
    wait_for 30 window_is_up || fail "no window titled '$title'"
    wait_for 30 logged_now "Preparing to play: 44100" || fail "the processor was not prepared"
    wait_for 120 logged_now "Patch load finished: " || fail "no startup patch: $(tail -3 "$log")"
}

# choose_first_guitar_patch: opens the browser from the top panel's patch display and loads the
# first factory guitar patch with the pointer; sets chosen_patch to its path (not run in a
# subshell, so that a failure ends the test). The plug-in lists are
# read when the program starts, so one click opens the browser; its rows are 48 pixels high, the
# panes 384 pixels wide.
choose_first_guitar_patch() {
    x_tool press "$title" 576 45 || fail "no press"
    wait_for 20 lit browser 60 240 330 580 200 || fail "the patch display opened no browser"
    x_tool press "$title" 190 454 || fail "no press"                 # Factory
    wait_for 20 lit factory 440 330 700 480 || fail "Factory listed nothing"
    x_tool press "$title" 570 310 || fail "no press"                 # Guitars
    wait_for 20 lit guitars 790 340 1120 420 || fail "Guitars listed no patch"
    x_tool press "$title" 950 358 || fail "no press"                 # the first patch
    wait_for 30 logged_now "Patch load finished: .*Factory/Guitars/.*\.patch" || fail "no patch load: $(tail -3 "$log")"
    chosen_patch=$(grep -o "Patch load finished: .*Factory/Guitars/.*\.patch" "$log" | tail -1 | sed 's|^Patch load finished: ||')
}
