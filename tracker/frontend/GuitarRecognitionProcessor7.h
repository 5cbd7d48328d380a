#pragma once

#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/GuitarSpectrumProcessor.h"
#include "tracker/frontend/NonRealTimeFilter.h"
#include "tracker/frontend/RecognitionProcessor.h"
#include "tracker/frontend/TemporalTracking.h"

#include <cstdint>
#include <memory>

// The polyphonic guitar recognizer: chords of up to six notes on a tuned guitar. Build and set
// it up off the hop thread; ProcessHop allocates nothing.
class GuitarRecognitionProcessor7 : public TemporalTracking, public RecognitionProcessor
{
public:
    GuitarRecognitionProcessor7(const GuitarTuning& tuning, int32_t sampleRate);
    ~GuitarRecognitionProcessor7() override;

    bool ProcessHop(const float* samples, int32_t count, int32_t reserved, VoderirFrame& frame,
                    HopReport& report) override;
    float GetNoteValue(int32_t) override { return 0.5f; }
    float GetDecayingValue() override { return 0.5f; }

    // Builds the spectrum front end for a rate (none outside the 44.1 and 48 kHz families) and
    // clears the onset countdowns, the hold counters and all rings but the onset weights.
    void SetupSpectrum(int32_t sampleRate);

    int32_t BaseRate() const { return baseRate; }
    const GuitarSpectrumProcessor* SpectrumProcessor() const { return spectrum.get(); }
    const int32_t* HoldCounters() const { return holdCounters; }
    NonRealTimeFilter& Filter() { return filter; }

    static constexpr int kChangeRingSize = 50;
    static constexpr int kMaskRingSize = 20;

    // The final note set k hops back (0 = the newest) and the change value k hops back.
    uint64_t MaskAgo(int k) const { return maskRing[Index(maskPosition - k, kMaskRingSize)]; }
    float ChangeAgo(int k) const { return changeRing[Index(changePosition - k, kChangeRingSize)]; }

    // Records a hop's final note set (the newest of the 20 kept).
    void PushMask(uint64_t mask);

    // Through a hop of poor contrast (at most 0.55) only notes of the last six final note sets
    // may stay, in the raw set and in every hypothesis of the filter's block alike: the set is
    // narrowed to their union. A NaN contrast narrows nothing.
    uint64_t ContrastGate(uint64_t raw, float contrast);

private:
    static int Index(int i, int size) { return ((i % size) + size) % size; }
    void PushChange(float value);

    GuitarTuning tuning;
    NonRealTimeFilter filter;
    int32_t maxNotes = 6; // also the window option: 1 would halve the window
    float hopMs = 5.8f;
    float rms = 0.0f;
    int32_t sampleRate;
    int32_t baseRate = 0;
    GuitarSpectrumProcessorPtr spectrum;

    float changeRing[kChangeRingSize] = {};
    int32_t changePosition = 0;
    uint64_t maskRing[kMaskRingSize] = {};
    int32_t maskPosition = 0;
    uint64_t previousRawMask = 0;
    int32_t holdCounters[kSaliencePitches] = {};

    struct Scratch;
    std::unique_ptr<Scratch> scratch;
};

// The onset gate: a new note set passes when contrast^2 * sqrt(change) is above 0.0272 after ten
// silent hops (quietPast), above 0.0204 otherwise.
bool OnsetGateOpens(float contrast, float change, bool quietPast);

// A set is a single-note continuation of mask when it holds one note and mask is that note or
// its neighbour a semitone away.
bool IsSingleNoteContinuation(uint64_t noteSet, uint64_t mask);
