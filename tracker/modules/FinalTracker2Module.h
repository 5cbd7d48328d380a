#pragma once
// The final tracking stage of one string: turns the three spectra that the string's front end
// publishes for a 256-sample hop into the string's note frame, at most one voice with its pitch,
// level, brightness and harmonics. Its owner builds it on the light module base, binds it to the
// string's front end and its own note range, and calls it once per hop on the audio thread; it
// never sits in a rack slot.
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTSpectra.h"
#include "tracker/modules/FinalTrackerState.h"
#include "tracker/modules/HopFlag.h"

#include <memory>

class DFTModule;

class FinalTracker2Module : public VoderirModule
{
public:
    static constexpr int kHop = 256;
    static constexpr int kLowestFramePitch = 28;
    static constexpr int kHighestFramePitch = 76;
    static constexpr int kFrameFlags = 2;

    // The pointed-to notes must outlive the stage; they are read at every hop.
    FinalTracker2Module(ModuleAPI& api, DFTModule* dft, const int* lowestNote, const int* highestNote);
    ~FinalTracker2Module() override;

    void PaintBackground(const std::string& title) override;
    // Draws nothing: returns once a hop running on another thread has finished.
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override { return frame; }
    // One hop on the bound front end's current spectra; the frame stays the stage's own.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    // One hop on the given spectra. Before the front end's first spectra the frame is unchanged.
    void TrackHop(const DFTSpectra& spectra, FinalTrackerState& state, VoderirFrame& output);

    // Back to a new stage's state (no voices, nothing kept), at the given rate; not during a hop.
    void Restart(int rate);

    const FinalTrackerState& State() const noexcept { return *state; }
    FinalTrackerState& State() noexcept { return *state; }
    const VoderirFrame& Output() const noexcept { return outputFrame; }
    VoderirFrame& Output() noexcept { return outputFrame; }
    double SampleRate() const noexcept { return sampleRate; }
    bool IsHopRunning() const noexcept { return hopFlag.IsSet(); }
    Texture* GetPanelTexture() const noexcept { return panelTexture; }

private:
    const int* lowestNote;
    const int* highestNote;
    DFTModule* dft;
    HopFlag hopFlag;
    std::unique_ptr<FinalTrackerState> state;
    double sampleRate = 0.0;
    VoderirFrame outputFrame;
    Texture* panelTexture = nullptr;
};
