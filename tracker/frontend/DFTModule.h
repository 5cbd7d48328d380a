#pragma once
// The multi-resolution spectral front end that every tracker owns. Once per 256-sample hop
// it keeps the newest 4096 samples and publishes three Kaiser-windowed magnitude spectra of the
// newest 1019, 2043 and 4096 samples on one 4096-point grid, a peak level, and the level
// conversions that the tracking stages use against the owner's level floor.
//
// It is a module so that it is built and prepared like any other, but it never sits in a rack
// slot: its owner constructs it with its own API, prepares it and calls it directly. It runs on
// its owner's thread, one hop at a time; only the peak level is read elsewhere (by a panel), so
// that one value is atomic.
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTEngine.h"
#include "tracker/frontend/DFTSpectra.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

class DFTModule : public VoderirModule
{
public:
    static constexpr int kHopLength = DFTEngine::kHopLength;

    explicit DFTModule(ModuleAPI& api);
    // An embedded front end on the light module base (see VoderirModule::PanelTexturesOnly).
    DFTModule(ModuleAPI& api, PanelTexturesOnly);
    ~DFTModule() override;

    DFTModule(const DFTModule&) = delete;
    DFTModule& operator=(const DFTModule&) = delete;

    // Prepares for a sample rate in Hz: builds a fresh engine (the history starts again from
    // silence, also for an unchanged rate) and clears the published spectra until the next hop.
    // A rate of 0 or below leaves the module unprepared. When the engine cannot be built the
    // allocation failure propagates and the previous engine and rate stay in place.
    void SetSampleRate(int sampleRateHz, int blockSize = kHopLength);
    void SetSampleRate(bool flag, int sampleRateHz, int blockSize) override;

    // Analyses one hop of mono samples: the inner step that owners call with their own hop. The
    // history always advances by a whole hop: samples beyond count (count below kHopLength, or no
    // samples at all) enter as 0, and samples past kHopLength are not used. Without a sample rate
    // nothing changes and the spectra stay unset.
    void ProcessAudio(const float* samples, int count);
    // The module step: one hop of the buffer's mono sum; returns the module's own frame, which
    // never changes (the frame argument is not used).
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    // The panel: drawn by its owner, never by itself.
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;

    // Position of a linear magnitude between the level floor (0) and 0 dB (1), not clamped above.
    double GainToLevel(double gain) const;
    // GainToLevel at today's floor for many gains: the floor's gain is worked out once.
    struct LevelScale
    {
        double floorDB;
        double floorGain;
        double Level(double gain) const
        {
            return gain > floorGain ? (20.0 * std::log10(gain) - floorDB) / -floorDB : 0.0;
        }
    };
    LevelScale Scale() const;
    // Linear gain of a level given in dB above the floor; 0 below -100 dB.
    double FloorDBToGain(double dbAboveFloor) const;
    // The level step that a step of db decibels makes in GainToLevel.
    double DBSpanToLevel(double db) const;

    const DFTSpectra& Spectra() const noexcept { return spectra; }
    // Largest medium-spectrum magnitude from 70 Hz to bin 511, in dB, not below -100; -90 before
    // the first hop. Safe to read from any thread.
    float PeakLevelDB() const noexcept { return peakLevelDB.load(std::memory_order_relaxed); }
    double SampleRate() const noexcept { return sampleRate; }
    bool IsPrepared() const noexcept { return engine != nullptr; }
    // The engine of the current preparation, or null before the first one.
    const DFTEngine* Engine() const noexcept { return engine.get(); }

    // Written by the owner before every hop.
    double floorDB = -80.0;
    // Per-note values that the guitar tracker keeps here for its stages; not read in here.
    float noteMask[128] = {};
    // The secondary monophonic recognizer's single voice: its age in frames and newest pitch
    // (MIDI); a pitch of 0 means no hint.
    int32_t hintAge = 0;
    float hintPitch = 0.0f;

private:
    std::unique_ptr<VoderirFrame> ownFrame;
    double sampleRate = 0.0;
    int peakScanStart = 0;   // first bin of the peak-level scan
    std::unique_ptr<DFTEngine> engine;
    DFTSpectra spectra;
    std::atomic<float> peakLevelDB{-90.0f};
};
