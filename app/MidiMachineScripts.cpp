/*
 * Holds the stock Lua scripts as string constants and writes them as .lua files into the user's
 * MIDIMachines folder. DefaultMidiMachineScripts pairs each text with a name that becomes its
 * relative file path, so the helpers' names must match what other scripts pass to require. A knob
 * or list declared in start is read later as a global of the same name, and a list's value is the
 * 1-based index of the chosen item.
 */
#include "app/MidiMachineScripts.h"

#include "app/UserDataFolder.h"

#include <juce_core/juce_core.h>

// The scripts see the module's calls: start() declares a description and the variables
// (knob(name, column, minimum, maximum, step, default), list(name, column, items, default));
// frame(duration_ms) runs every frame with notes() listing the sounding notes (channel, pitch,
// velocity, duration in ms, loudness and brightness in 0..1); note_on, note_off, bend,
// control and aftertouch run for incoming events; the send_ calls emit MIDI.
namespace
{
// The phase comes from each note's own duration, turned from milliseconds into seconds, so every
// note starts its wave at zero. With the defaults a cycle lasts 250 ms and the value swings by
// 12.8 around 63, from 50 to 75 after rounding down.
const char* const autoModWheel = R"lua(function start()
  description("Moves a controller with a sine wave while notes sound")
  knob("cc", 1, 0, 127, 1, 1)
  knob("amount", 2, 0, 100, 5, 20)
  knob("freq", 3, 0, 10, 1, 4)
end

function frame(duration)
  for _, n in ipairs(notes()) do
    local wave = math.sin(n.duration / 1000 * freq * 2 * math.pi)
    send_control(n.channel, cc, math.floor(63 + 64 * wave * amount / 100))
  end
end
)lua";

const char* const autoVibrato = R"lua(function start()
  description("Adds a vibrato to every sounding note")
  knob("freq", 1, 0, 10, 1, 4)
  knob("cents", 2, 0, 200, 5, 20)
end

function frame(duration)
  for _, n in ipairs(notes()) do
    send_bend(n.channel, n.pitch, math.sin(n.duration / 1000 * freq * 2 * math.pi) * cents / 100)
  end
end
)lua";

// Both notes go out on channel 1 whatever the input channel, so note_off must name that channel
// and the same two pitches or notes would hang. The multiplier can reach 2, hence the cap:
// velocity 100 gives 127 there, not 200.
const char* const addBassNote = R"lua(function start()
  description("Doubles every note one octave lower")
  knob("velocity_multiplier", 1, 0, 2, 0.01, 0.5)
end

function note_on(channel, pitch, velocity)
  send_note_on(1, pitch, velocity)
  send_note_on(1, pitch - 12, math.min(127, velocity * velocity_multiplier))
end

function note_off(channel, pitch)
  send_note_off(1, pitch)
  send_note_off(1, pitch - 12)
end
)lua";

// In G, index 8, pitch 69 gives (69 - 7) % 12 = 2, the second degree, hence a minor chord and the
// added pitches 72 and 76. Tone 1 is the played note, already sent. Lua's modulo stays
// non-negative even for pitches below the key.
const char* const harmonizer = R"lua(require "Helpers/Chords"
require "Helpers/Scales"

local names = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }
local degreeChord = { [1] = "major", [4] = "major", [5] = "major",
                      [2] = "minor", [3] = "minor", [6] = "minor", [7] = "diminished" }

function start()
  description("Adds the chord of the key's major scale to every note")
  list("major_key", 1, names, 1)
end

-- The chord tones above a note of the key's major scale; none for notes outside it.
local function harmony(pitch)
  local offset = (pitch - (major_key - 1)) % 12
  for degree, step in ipairs(scales.Major) do
    if step == offset then
      local chord = degreeChord[degree]
      return { chord_tone(chord, pitch, 2), chord_tone(chord, pitch, 3) }
    end
  end
  return {}
end

function note_on(channel, pitch, velocity)
  send_note_on(channel, pitch, velocity)
  for _, p in ipairs(harmony(pitch)) do send_note_on(channel, p, velocity) end
end

function note_off(channel, pitch)
  send_note_off(channel, pitch)
  for _, p in ipairs(harmony(pitch)) do send_note_off(channel, p) end
end
)lua";

// started keeps the note's duration at its last retrigger; note_on clears it so a new note counts
// from zero. At 720 bpm the period is about 83 ms. The stored velocity stays unrounded: with decay
// 0.5, a note at 100 repeats at 50, 25, then 12. The minimum of 1 matters because a MIDI note-on
// with velocity 0 means note-off.
const char* const machineGun = R"lua(function start()
  description("Retriggers held notes at a fixed rate")
  knob("bpm", 1, 10, 1000, 10, 720)
  knob("decay", 2, 0.5, 1.0, 0.01, 1.0)
end

local velocities = {}
local started = {}

function note_on(channel, pitch, velocity)
  velocities[pitch] = velocity
  started[pitch] = nil
  send_note_on(1, pitch, velocity)
end

function note_off(channel, pitch)
  velocities[pitch] = nil
  send_note_off(1, pitch)
end

function frame(duration)
  local period = 60000 / bpm
  for _, n in ipairs(notes()) do
    local since = started[n.pitch] or 0
    if velocities[n.pitch] and n.duration - since > period then
      started[n.pitch] = n.duration
      velocities[n.pitch] = velocities[n.pitch] * decay
      send_note_off(1, n.pitch)
      send_note_on(1, n.pitch, math.max(1, math.floor(velocities[n.pitch])))
    end
  end
end
)lua";

// The clamps are needed because amount can reach 2: brightness 0.75 then gives level 1.5, sent as
// 127, or as 0 when inverse is Yes, index 2.
const char* const palmMuteDynamics = R"lua(function start()
  description("Palm muting moves a controller")
  knob("cc", 1, 0, 127, 1, 7)
  knob("amount", 2, 0, 2, 0.1, 1.0)
  list("inverse", 3, { "No", "Yes" }, 1)
  show_text("Muted strings sound dull: the controller follows the brightness of what you play.")
end

function frame(duration)
  for _, n in ipairs(notes()) do
    local level = n.brightness * amount
    if inverse == 2 then
      send_control(n.channel, cc, math.floor(127 * math.max(0, 1 - level)))
    else
      send_control(n.channel, cc, math.floor(127 * math.min(1, level)))
    end
  end
end
)lua";

// If both measures are set to one controller, brightness is sent after loudness and overrides it.
const char* const dynamics = R"lua(function start()
  description("Loudness and brightness each move a controller")
  knob("loudness_cc", 1, 0, 127, 1, 7)
  knob("loudness_amount", 2, 0, 2, 0.1, 1.0)
  list("loudness_inverse", 3, { "No", "Yes" }, 1)
  knob("brightness_cc", 4, 0, 127, 1, 1)
  knob("brightness_amount", 5, 0, 2, 0.1, 1.0)
  list("brightness_inverse", 6, { "No", "Yes" }, 1)
end

local function follow(channel, value, cc, amount, inverse)
  local level = value * amount
  if inverse == 2 then
    send_control(channel, cc, math.floor(127 * math.max(0, 1 - level)))
  else
    send_control(channel, cc, math.floor(127 * math.min(1, level)))
  end
end

function frame(duration)
  for _, n in ipairs(notes()) do
    follow(n.channel, n.loudness, loudness_cc, loudness_amount, loudness_inverse)
    follow(n.channel, n.brightness, brightness_cc, brightness_amount, brightness_inverse)
  end
end
)lua";

// Both handlers apply the same test, so a blocked note sends no note-off either. With root D,
// index 3, and Minor, pitch 65 gives (65 - 2) % 12 = 3, which is in the table, so it passes.
const char* const scaleFilter = R"lua(require "Helpers/Scales"

local names = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }

function start()
  description("Passes only the notes of a scale")
  list("root", 1, names, 1)
  list("scale", 2, scale_names, 1)
end

local function inScale(pitch)
  local offset = (pitch - (root - 1)) % 12
  for _, step in ipairs(scales[scale_names[scale]]) do
    if step == offset then return true end
  end
  return false
end

function note_on(channel, pitch, velocity)
  if inScale(pitch) then send_note_on(channel, pitch, velocity) end
end

function note_off(channel, pitch)
  if inScale(pitch) then send_note_off(channel, pitch) end
end
)lua";

// These are globals because the harmonizer calls require without using its result. An unknown
// chord name or an index past 3 raises a Lua error.
const char* const chords = R"lua(-- Chord tables as semitones above the root.
chords = {
  major = { 0, 4, 7 },
  minor = { 0, 3, 7 },
  diminished = { 0, 3, 8 },
}
chord_names = { "major", "minor", "diminished" }

-- The pitch of chord tone index (1 is the root) of the named chord above root.
function chord_tone(name, root, index)
  return root + chords[name][index]
end
)lua";

// String keys have no order in Lua, so scale_names supplies the one a list needs; each name must
// match a key of scales exactly. Major must stay ascending, since the harmonizer takes a step's
// position as the scale degree.
const char* const scales = R"lua(-- Scales as semitones above the root.
scale_names = { "Major", "Minor", "Harmonic Minor", "Melodic Minor", "Dorian", "Locrian", "Diminished",
                "Augmented", "Spanish", "Flamenco", "Mixolydian", "Lydian", "Lydian Minor",
                "Lydian Augmented", "Lydian Dominant", "Blues", "Chromatic" }
scales = {
  ["Major"] = { 0, 2, 4, 5, 7, 9, 11 },
  ["Minor"] = { 0, 2, 3, 5, 7, 8, 10 },
  ["Harmonic Minor"] = { 0, 2, 3, 5, 7, 8, 11 },
  ["Melodic Minor"] = { 0, 2, 3, 5, 7, 9, 11 },
  ["Dorian"] = { 0, 2, 3, 5, 7, 9, 10 },
  ["Locrian"] = { 0, 1, 3, 5, 6, 8, 10 },
  ["Diminished"] = { 0, 2, 3, 5, 6, 8, 9, 11 },
  ["Augmented"] = { 0, 3, 4, 7, 8, 11 },
  ["Spanish"] = { 0, 1, 4, 5, 7, 8, 10 },
  ["Flamenco"] = { 0, 1, 3, 4, 5, 7, 8, 10 },
  ["Mixolydian"] = { 0, 2, 4, 5, 7, 9, 10 },
  ["Lydian"] = { 0, 2, 4, 6, 7, 9, 11 },
  ["Lydian Minor"] = { 0, 2, 4, 6, 7, 8, 10 },
  ["Lydian Augmented"] = { 0, 2, 4, 6, 8, 9, 11 },
  ["Lydian Dominant"] = { 0, 2, 4, 6, 7, 9, 10 },
  ["Blues"] = { 0, 3, 5, 6, 7, 10 },
  ["Chromatic"] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
}
)lua";

const char* const channelSelect = R"lua(function start()
  description("Sends everything on another channel")
  knob("new_channel", 1, 1, 16, 1, 2)
end

function note_on(channel, pitch, velocity) send_note_on(new_channel, pitch, velocity) end
function note_off(channel, pitch) send_note_off(new_channel, pitch) end
function bend(channel, pitch, semitones) send_bend(new_channel, pitch, semitones) end
function control(channel, cc, value) send_control(new_channel, cc, value) end
)lua";

// The split pitch itself belongs to the high side: by default 49 goes to channel 1 and 50 to
// channel 2. Bends, aftertouch and releases use the same choice, so they follow their note.
const char* const channelSplit = R"lua(function start()
  description("Low and high notes go to channels of their own")
  knob("split_pitch", 1, 40, 64, 1, 50)
  knob("lows_channel", 2, 1, 16, 1, 1)
  knob("highs_channel", 3, 1, 16, 1, 2)
end

local function side(pitch)
  if pitch < split_pitch then return lows_channel end
  return highs_channel
end

function note_on(channel, pitch, velocity) send_note_on(side(pitch), pitch, velocity) end
function note_off(channel, pitch) send_note_off(side(pitch), pitch) end
function bend(channel, pitch, semitones) send_bend(side(pitch), pitch, semitones) end
function aftertouch(channel, pitch, value) send_aftertouch(side(pitch), pitch, value) end
)lua";

// playing is the one note sounding. Pitch 60 then 50 sends off 60 and on 50; a later 55 is
// ignored, as is the release of 60. Releasing 50 leaves silence until the next note_on, even if 55
// is still held.
const char* const lowestNote = R"lua(function start()
  description("Passes only the lowest note in the bass range")
  knob("Highest", 1, 38, 100, 1, 100)
end

local playing = nil

function note_on(channel, pitch, velocity)
  if pitch > Highest then return end
  if playing ~= nil and pitch >= playing.pitch then return end
  if playing ~= nil then send_note_off(playing.channel, playing.pitch) end
  playing = { channel = channel, pitch = pitch }
  send_note_on(channel, pitch, velocity)
end

function note_off(channel, pitch)
  if playing ~= nil and playing.pitch == pitch then
    send_note_off(channel, pitch)
    playing = nil
  end
end
)lua";

const char* const fixedVelocity = R"lua(function start()
  description("Every note plays with the same velocity")
  knob("velocity", 1, 1, 127, 1, 1)
end

function note_on(channel, pitch, velocity) send_note_on(channel, pitch, velocity) end
function note_off(channel, pitch) send_note_off(channel, pitch) end
)lua";
} // namespace

// The list is built once, on first use, and the returned reference stays valid until the program
// ends.
const std::vector<MidiMachineScript>& DefaultMidiMachineScripts()
{
    static const std::vector<MidiMachineScript> scripts {
        { "Auto Mod Wheel", autoModWheel },      { "Auto Vibrato", autoVibrato },
        { "Add Bass Note", addBassNote },        { "Harmonizer", harmonizer },
        { "Machine Gun", machineGun },           { "Palm Mute Dynamics", palmMuteDynamics },
        { "Dynamics", dynamics },                { "Scale Filter", scaleFilter },
        { "Helpers/Chords", chords },            { "Helpers/Scales", scales },
        { "Channel Select", channelSelect },     { "Channel Split", channelSplit },
        { "Lowest note in bassrange", lowestNote }, { "Fixed Velocity", fixedVelocity },
    };
    return scripts;
}

void WriteDefaultMidiMachineScripts(bool overwrite)
{
    const juce::File folder(juce::String::fromUTF8(GetUserDataFolder("MIDIMachines").c_str()));
    for (const auto& script : DefaultMidiMachineScripts())
    {
        const auto file = folder.getChildFile(juce::String(script.name) + ".lua");
        // A JUCE file output stream appends to an existing file, so replacing means deleting
        // first. A missing file counts as deleted; one that cannot be deleted is kept, and the
        // loop moves on.
        if (overwrite && ! file.deleteFile())
            continue;
        // Without overwrite an existing file is left alone, edits included. Creating the parent
        // also makes the subfolder that a name with a slash needs.
        if (file.exists() || ! file.getParentDirectory().createDirectory().wasOk())
            continue;
        juce::FileOutputStream out(file, 16384);
        if (out.openedOk())
            out.writeText(script.text, false, false, nullptr);
    }
}
