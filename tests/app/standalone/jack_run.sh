#!/bin/bash
# The standalone program with a real audio device and no hardware: a JACK server of this test's
# own (dummy driver, 44100 Hz, 256 frames, a name no other test uses, a client timeout long enough
# for a loaded machine) which the program opens through JUCE's JACK type. The processor runs at 44100 Hz with the program's client active on the
# server, the log names the device and no no-device notice appears. The test stops the server.
# Arguments: the program, XWindowTool, JackPortTool.
port_tool="$3"
source "$(dirname "$0")/window_common.sh"

start_jack_server strandel-test

# JUCE's JACK client goes by JUCE's own name.
client_active() { "$port_tool" "$server" "JUCEJack:out_1" 2>/dev/null; }

start_program JACK_DEFAULT_SERVER="$server"
wait_for 30 window_is_up || fail "no window titled '$title'"
wait_for 20 logged "Audio device: " || fail "the log names no audio device: $(tail -5 "$log")"
logged "Audio device: .*(JACK)" || fail "the device is not JACK's: $(grep "Audio device: " "$log")"
wait_for 20 logged "Preparing to play: 44100" || fail "the processor was not prepared at 44100 Hz"
wait_for 30 client_active || fail "the program has no client on the JACK server; probe: $("$port_tool" "$server" "JUCEJack:out_1" 2>&1; echo "exit $?"); server: $(tail -5 "$home/jackd.log" | tr '\n' ' '); log: $(tail -5 "$log" | tr '\n' ' ')"
sleep 1
kill -0 "$jack_pid" 2>/dev/null || fail "the JACK server ended"
logged "No audio device" && fail "a no-device notice with a device open"

close_program || fail "a close request ended the program with code $?"
stop_jack_server
echo "PASS"
