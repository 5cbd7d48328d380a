#pragma once
#include <cstdint>
#include <memory>
#include <set>

struct GuitarTuning;
namespace juce
{
class MidiMessage;
}

// One note of a track event: where it is played (string and fret) and how. Copies are full
// copies, attachment included.
struct TrackNote
{
    int32_t tag = 0;
    uint8_t string = 0;
    uint8_t fret = 0;
    uint8_t velocity = 0; // 0 is exported as a note-off
    uint8_t length = 0;
    uint8_t reserved = 0;
    uint8_t finger = 0; // 0 none, 1..4 the pressing finger
    int32_t flags = 0;  // bit 7: part of a damped stroke
    std::unique_ptr<std::set<uint64_t>> attachment;

    TrackNote() = default;
    TrackNote(uint8_t s, uint8_t f) : string(s), fret(f) {}
    TrackNote(const TrackNote& other) { *this = other; }
    TrackNote(TrackNote&&) noexcept = default;
    TrackNote& operator=(TrackNote&&) noexcept = default;
    TrackNote& operator=(const TrackNote& other)
    {
        if (this == &other)
            return *this;
        tag = other.tag;
        string = other.string;
        fret = other.fret;
        velocity = other.velocity;
        length = other.length;
        reserved = other.reserved;
        finger = other.finger;
        flags = other.flags;
        attachment = other.attachment != nullptr ? std::make_unique<std::set<uint64_t>>(*other.attachment) : nullptr;
        return *this;
    }

    // The note as MIDI on channel 1: its note number in the tuning plus the tuning's
    // transposition, a note-on with the velocity (at most 127) or a note-off for velocity 0.
    // False, the message untouched, when that number lies outside 0..127.
    bool ToMidiMessage(const GuitarTuning& tuning, juce::MidiMessage& message) const;
};
