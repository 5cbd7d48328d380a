#pragma once
// The expressive polyphonic stage of the guitar tracker: follows up to six sounding notes as
// voices from hop to hop, each with its own continuous pitch, level, brightness, harmonics and
// string, by a small local search over voice sets on the DFT front end's three spectra.
//
// Shaped like a module, but owned by the guitar tracker, which prepares it, calls ProcessAudio
// once per hop after its DFT front end and recognizers, and paints its background. ProcessAudio
// runs on the tracker's hop thread and never allocates: every list and history is a fixed member.
// stability and choice are also read by the panel, so they are relaxed atomics.
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/HighwayPeaks.h"
#include "tracker/frontend/RetriggerTrackerModule2.h"

#include <atomic>
#include <memory>
#include <string>

class DFTModule;

// The caption and value text of one of the panel's parameters; isSwitch for the two switches.
struct HighwayParameterText
{
    bool isSwitch = false;
    char label = ' ';
    std::string caption;
    std::string text;
};
HighwayParameterText DescribeHighwayParameter(int index, float value);

class HighwayTrackerModule : public VoderirModule
{
public:
    static constexpr int kMediumHistory = 12;
    static constexpr int kLevelSnapshots = 9;
    static constexpr int kSnapshotBins = 256;
    static constexpr int kSimilarityRing = 100;

    HighwayTrackerModule(ModuleAPI& api, DFTModule* dft, int maxVoices);
    ~HighwayTrackerModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override { return input; }
    // One hop: frame is the polyphonic recognizer's frame of the same hop (only its voices' ages
    // and newest pitches are read). Returns the stage's frame, or frame itself before the front
    // end has published spectra.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    double SampleRate() const { return sampleRate; }
    const VoderirFrame& Output() const { return *outputFrame; }
    RetriggerTrackerModule2& Retrigger() { return *retrigger; }
    float Stability() const { return stability.load(std::memory_order_relaxed); }
    float Choice() const { return choice.load(std::memory_order_relaxed); }
    float NoteLevel(int note) const { return note >= 0 && note < 128 ? noteLevels[note] : 0.0f; }
    void SetNoteLevel(int note, float level)
    {
        if (note >= 0 && note < 128)
            noteLevels[note] = level;
    }
    // The peak lists and young-voice candidates of the last hop (short, medium, long by choice).
    const HighwayPeakList& Peaks(int spectrumChoice) const { return peaks[spectrumChoice]; }
    const HighwayCandidateList& YoungCandidates() const { return young; }
    const int32_t* RegionMap(int spectrumChoice) const { return regionMaps[spectrumChoice]; }

private:
    void UpdateStability();
    void ListPeaks();
    void Search(const VoderirFrame* frame);

    double sampleRate = 0.0;
    std::unique_ptr<VoderirFrame> outputFrame;
    DFTModule* dft;
    std::unique_ptr<RetriggerTrackerModule2> retrigger;
    std::unique_ptr<VoderirFrame> workFrame;
    int32_t maxVoices;
    int32_t regionMaps[3][kHighwayRegionBins];
    std::atomic<float> choice{0.0f};
    std::atomic<float> stability{0.0f};
    float similarityRing[kSimilarityRing] = {};
    int32_t similarityIndex = 0;
    Texture* darkTexture = nullptr;
    Texture* meterTexture = nullptr;
    int32_t previousChoice = 0;
    float noteLevels[128] = {};
    float mediumHistory[kMediumHistory][kHighwayRegionBins] = {};
    int newestMedium = kMediumHistory - 1;
    float levelSnapshots[kLevelSnapshots][kSnapshotBins] = {};
    float noiseFloorMeter = 0.0f;

    // Per-hop working lists, reused every hop.
    FixedList<HighwayPeak, 256> rawPeaks;
    HighwayPeakList peaks[3];
    AnchorMemory anchors[3];
    HighwayPeak anchorsOut[8] = {};
    HighwayCandidateList young;
    // The search's sets, kept so that a hop constructs none.
    VoderirFrame::VoiceVector searchBase, searchKeep, searchReduced, searchTrial;
};
