#pragma once
// The tracker of the bass and the bowed instruments: one front end and the duophonic final stage,
// so a bass, cello or violin gives its slot up to two voices. It runs on the audio thread in
// 256-sample hops gathered from the rack's blocks: each block is gained in place and its mono sum
// joins the waiting samples; when 256 wait they are a hop, and between hops the stage's last
// frame stands. Two thin trackers fix the range: "Grumbel 2" (bass, 28..76) and "Corvane" (cello
// and violin, 36..100); the latter also re-tracks loaded audio on an API of its own.
//
// The front end and the stage are built with the module (on the loading thread) for the engine's
// rate; a prepare rebuilds the front end only for another rate, the stage never.
#include "engine/SignalBuffer.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FinalTracker3Module.h"

#include <atomic>
#include <memory>

class BaseTrackerModule : public VoderirModule
{
public:
    static constexpr int kHop = 256;
    enum Parameter { kUnused = 1, kInputGain = 2, kLowestNoteSelector = 3, kGate = 6, kNoiseFloor = 8 };
    enum HelpTopic { kLogoTopic = 0, kGainTopic = 2, kGateTopic = 6, kNoiseFloorTopic = 8 };
    static constexpr int kTrackingLow = 38, kTrackingHigh = 102;

    // The instrument's string set: names the four ranges and sets the lowest and highest notes.
    class LowestNoteSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit LowestNoteSelector(BaseTrackerModule* owner) : module(owner) {}
        int GetNumItems() override { return 4; }
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override;

    private:
        BaseTrackerModule* module;
    };

    BaseTrackerModule(ModuleAPI& api, int lowestNote, int highestNote);
    ~BaseTrackerModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    // The stage's frame, of the newest hop; null before the first hop.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // Paints the help texture for a topic when it differs from the one painted last.
    void ShowHelp(int topic);

    int GetLowestNote() const noexcept { return lowestNote.load(std::memory_order_relaxed); }
    int GetHighestNote() const noexcept { return highestNote.load(std::memory_order_relaxed); }
    int GetInstrumentCode() const noexcept { return instrumentCode; }
    int GetSampleRateHz() const noexcept { return sampleRate; }
    float GetInputLevel() const noexcept { return inputLevel.load(std::memory_order_relaxed); }
    int GetShownVoiceCount() const noexcept { return shownCount.load(std::memory_order_relaxed); }
    float GetShownPitch(int i) const noexcept { return shownPitches[i].load(std::memory_order_relaxed); }
    int GetHelpTopic() const noexcept { return helpTopic; }
    int SamplesWaiting() const noexcept { return waiting; }
    LowestNoteSelector& GetLowestNoteSelector() noexcept { return lowestNoteSelector; }
    FinalTracker3Module& Stage() noexcept { return *stage; }
    DFTModule& FrontEnd() noexcept { return *dft; }
    Texture* GetHelpTexture() const noexcept { return helpTexture; }

private:
    void SetRange(int lowest, int highest) noexcept;
    void TrackHop(const VoderirFrame* frame);

    std::atomic<int32_t> lowestNote, highestNote;
    int32_t hopLowest = 0, hopHighest = 0; // what the stage reads, taken once per hop
    int32_t instrumentCode = 0;
    int32_t sampleRate = 44100;
    std::unique_ptr<DFTModule> dft;
    std::shared_ptr<FinalTracker3Module> stage;
    SignalBuffer noSamples; // the stage reads the front end's spectra, not a buffer

    float blockMono[kMaxSignalSamples] = {};
    float pending[2 * kHop] = {};
    int waiting = 0;
    const VoderirFrame* lastFrame = nullptr;

    std::atomic<float> inputLevel { 0.0f };
    float noteBeams[6][8] = {};
    float noteBeams2[6][4] = {};
    LowestNoteSelector lowestNoteSelector { this };
    Texture* helpTexture = nullptr;
    std::atomic<int> shownCount { 0 };
    std::atomic<float> shownPitches[8];
    std::atomic<float> shownLevels[8];
    int helpTopic = -1;
};

// The bass tracker: notes 28..76.
class Grumbel2Module : public BaseTrackerModule
{
public:
    explicit Grumbel2Module(ModuleAPI& api) : BaseTrackerModule(api, 28, 76) {}
};

// The cello and violin tracker: notes 36..100.
class Fiorel1Module : public BaseTrackerModule
{
public:
    explicit Fiorel1Module(ModuleAPI& api) : BaseTrackerModule(api, 36, 100) {}
};
