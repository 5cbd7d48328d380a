#pragma once

#include "modules/framework/VoderirFrame.h"
#include "tracker/frontend/GuitarSpectrumProcessor.h"
#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// A measured pitch and the salience of the slot it came from.
struct MatchedPitch
{
    float pitch = 0.0f;
    float salience = 0.0f;
};

// The pitch of the best salience slot among round(pitch), one above and one below whose
// fundamental lies within tolerance (relative) of the pitch's frequency; slot round(pitch) wins
// ties. (0, 0) when no slot qualifies. Slots outside the record never qualify.
MatchedPitch MatchPitchToSalience(const SalienceRecord& record, float pitch, float tolerance);

// A period (in samples) refined in the time domain: the lag near a whole number of periods
// that best repeats the 512 newest samples of the STFT history, divided by that number. The
// period comes back unchanged when no whole period fits or no lag repeats well enough. The lags
// reach 2 % either way, or `reach` (a fraction of the lag) short of 0.4 periods either way.
float RefinePeriod(const GuitarSpectrumProcessor* processor, float period, float reach = 0.02f);

// What the note-state update keeps from hop to hop beside the voices, and the recognizer's word
// on plucks, so that a note sounds once per pluck: a voice whose note drops out of the set for a
// hop or two while another string is plucked is held over rather than ended and started again,
// and a sounding note is re-struck only when the onset tests fired on its own partials since it
// started (never because its hypothesis was dropped and found again, nor by a chord's other
// pluck).
struct NoteContinuity
{
    static constexpr uint8_t kNoPluck = 255;
    // Kept by the recognizer: hops since a pluck on the pitch's partials (0 = this hop), that is
    // since its onset tests fired after their countdown had run out; re-firing during the same
    // attack is the same pluck. Counts up to kNoPluck.
    uint8_t hopsSincePluck[kSaliencePitches] = {};
    // Filled by the recognizer each hop: the power at the pitch's partials against 11 hops ago.
    float growth[kSaliencePitches] = {};
    // Kept here: hops a sounding voice's note has been out of the set.
    uint8_t missedHops[kSaliencePitches] = {};
    // Set by the update: the notes held over in this hop, out of the set but still voiced.
    uint64_t heldOver = 0;

    NoteContinuity();
    void Reset();
};

// Advances hopsSincePluck by a hop from the onset countdowns before and after the hop's onset
// tests (92 entries each by MIDI note).
void CountHopsSincePluck(const int32_t* countdownBefore, const int32_t* countdownAfter, uint8_t* hopsSincePluck);

// Turns a hop's final note set into the voices of a frame: continuing voices follow their
// measured pitch, ended notes lose their voice, new and re-struck notes get a new voice with a
// fresh id; every voice's harmonics and level are updated and, when the voices changed, their
// strings assigned. modeA > 0 follows a single note monophonically (bends, fret changes).
// noteAges has 92 entries by MIDI note, harmonicLevels 92 rows of 12 (entries 1..11 used).
// Without continuity a note re-struck by its hypothesis age alone restarts and a note that
// leaves the set ends at once.
void UpdateNoteStates(VoderirFrame::VoiceVector& voices, uint64_t noteSet, const uint8_t* noteAges,
                      double binWidth, int32_t modeA, int32_t modeB, const SalienceRecord& record,
                      const float (*harmonicLevels)[kSalienceHarmonics], int32_t sampleRate,
                      const GuitarSpectrumProcessor* processor, NoteContinuity* continuity = nullptr);

// floor(x + 0.5) as an int; values that are not finite or far outside any pitch give a value
// outside every pitch-indexed array.
int32_t RoundPitch(float x);
