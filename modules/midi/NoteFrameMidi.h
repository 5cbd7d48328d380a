#pragma once
// Turns one note frame into the MIDI that makes a receiver follow its voices: note-ons and -offs,
// pitch wheel, pressure, brightness and mapped controllers, in legacy single-channel, multi-channel
// or MPE form. Notes that continue legato from a released note become pitch moves or overlapping
// note pairs. The operation keeps no state of its own; the caller passes what lasts from block to
// block. Everything here is fixed-size, so the audio thread can call it without allocating (the
// MIDI buffer's room is the caller's to reserve).

#include "modules/framework/VoderirFrame.h"

#include <cstdint>

namespace juce
{
class MidiBuffer;
}
struct ModulationDesc;

// Voice id -> (channel 1..16, note 0..127) of every note that sounds at the receiver.
class SoundingNoteMap
{
public:
    static constexpr int capacity = VoderirFrame::maxVoices;

    struct Entry
    {
        int32_t id = 0;
        int32_t channel = 0;
        int32_t note = 0;
    };

    const Entry* Find(int id) const;
    // False (and nothing stored) when the map is full; an existing id is overwritten.
    bool Set(int id, int channel, int note);
    void Erase(int id);
    bool HoldsChannel(int channel) const;
    int Size() const { return count; }
    void Clear() { count = 0; }

private:
    Entry entries[capacity];
    int count = 0;
};

// Ascending voice ids, at most one frame's worth.
struct VoiceIdList
{
    static constexpr int capacity = VoderirFrame::maxVoices;
    int32_t ids[capacity] = {};
    int count = 0;

    // Keeps the list ascending.
    bool Insert(int id);
    bool Append(int id);
    bool Contains(int id) const;
    void Remove(int id);
};

struct LegatoPairList
{
    struct Pair
    {
        int32_t started = 0;
        int32_t released = 0;
    };
    Pair pairs[VoderirFrame::maxVoices];
    int count = 0;
};

// The last value sent per (controller 0..127, channel 1..16) and whether this call touched it.
struct MidiControllerCache
{
    int32_t values[128][16] = {};
    bool seen[128][16] = {};
};

struct ControllerMapping
{
    int number = 0;                        // active when above 0 and the source is present
    const ModulationDesc* source = nullptr;
};

struct FrameToMidiSettings
{
    int bendRange = 2;            // semitones of the receiver's wheel
    int legatoLimit = 12;         // widest legato pairing in semitones
    int pressureMode = 0;         // 0 none, 1 channel pressure, 2 poly aftertouch
    bool liftOffPressure = false; // MPE channel pressure: keep the last value at note-off
    bool mpe = false;
    bool multiChannel = false;    // one note per channel, channels 2..9
    int channel = 1;              // the legacy format's channel
    double sampleRate = 0.0;      // for per-voice evaluation
    int blockSamples = 0;         // voice ages in samples
    float playPosition = 0.0f;    // quarter notes
    const ModulationDesc* strikeSource = nullptr;
    const ModulationDesc* pressureSource = nullptr;
    const ModulationDesc* brightnessSource = nullptr;
    const ModulationDesc* pitchOffsetSource = nullptr;
    ControllerMapping mappings[4];
};

// Appends the block's messages to out at sample position 0. cache may be null.
void ConvertFrameToMIDI(const VoderirFrame& frame, const VoderirFrame& previous, SoundingNoteMap& notes,
                        juce::MidiBuffer& out, const FrameToMidiSettings& settings,
                        MidiControllerCache* cache = nullptr);

// Pairs voices released since the previous frame with legato voices that start in this one, the
// closest first (1..limit semitones apart by rounded pitch).
void MatchLegatoTransitions(const VoderirFrame& frame, const VoderirFrame& previous, VoiceIdList& released,
                            LegatoPairList& pairs, VoiceIdList& started, int legatoLimit);

// The 14-bit wheel position of a bend; 8192 for a range below 1 or a bend that is not a number.
int SemitonesToPitchBend(double semitones, int bendRange);
