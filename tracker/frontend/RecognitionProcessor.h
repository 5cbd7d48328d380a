#pragma once

#include "modules/framework/VoderirFrame.h"

#include <atomic>
#include <cstdint>

// What a recognizer reports about one analysed hop. The caller hands it in zeroed.
struct HopReport
{
    uint64_t noteMask = 0;   // final note set; bit b stands for MIDI note 28 + b
    int32_t reserved0 = 0;
    float rms = 0.0f;        // of the STFT history when the spectrum was taken
    uint64_t reserved1 = 0;
    double hopMs = 0.0;      // milliseconds of input since the previous spectrum
    uint8_t changed = 0;
    float perNote[128] = {}; // candidate sums by MIDI note
    float changePeak = 0.0f;
    float contrast = 0.0f;
    // The new-note path of the hop in noteMask's bits, for finding what keeps a note back (zero
    // from a recognizer that does not fill them): the candidate search's best set, that set
    // after the contrast gate, and after the holds of new notes (before the onset gate).
    uint64_t searchMask = 0;
    uint64_t gatedMask = 0;
    uint64_t unheldMask = 0;
};

// The interface of the guitar recognizers, called once per 256-sample block by the tracker
// module. The operation order is kept as it is: it is the slot order of the recognizers'
// table of operations.
//
// Sensitivity (set from the gate knob on the user-interface thread) and level (read by the
// panel) cross threads as single floats without a lock.
class RecognitionProcessor
{
public:
    virtual ~RecognitionProcessor() = default;

    // Pushes count samples; true when a hop was analysed, the frame's voices updated and the
    // report filled. False leaves both untouched.
    virtual bool ProcessHop(const float* samples, int32_t count, int32_t reserved, VoderirFrame& frame,
                            HopReport& report) = 0;
    virtual float GetNoteValue(int32_t note) = 0;
    virtual float GetDecayingValue() = 0;
    virtual float GetSensitivity() { return sensitivity.load(std::memory_order_relaxed); }
    // Expects 0..1; not enforced.
    virtual void SetSensitivity(float value) { sensitivity.store(value, std::memory_order_relaxed); }
    virtual float GetLevel() { return level.load(std::memory_order_relaxed); }
    virtual void SetNoteStateModes(int32_t a, int32_t b)
    {
        modeA = a;
        modeB = b;
    }
    virtual int32_t Reserved8() { return 0; }
    virtual int32_t Reserved9() { return 0; }
    virtual int32_t Reserved10() { return 0; }
    virtual int32_t Reserved11() { return 0; }
    virtual int32_t Reserved12() { return 0; }
    virtual int32_t Reserved13() { return 0; }

    int32_t ModeA() const { return modeA; }
    int32_t ModeB() const { return modeB; }

protected:
    float Sensitivity() const { return sensitivity.load(std::memory_order_relaxed); }
    void PublishLevel(float value) { level.store(value, std::memory_order_relaxed); }

    int32_t modeA = 0;
    int32_t modeB = 0;

private:
    std::atomic<float> sensitivity{0.15f};
    std::atomic<float> level{0.0f};
};
