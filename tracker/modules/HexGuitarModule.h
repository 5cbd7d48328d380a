#pragma once
// The hexaphonic guitar tracker: one audio lane per string. Each string has its own front end and
// final tracking stage; the six results are merged into one note frame of at most one voice per
// string. It works on the audio thread, in 256-sample hops gathered from the rack's frames; input
// that is not of the string-lane kind gives no frame, and the panel then offers the audio devices.
//
// Front ends and stages are built with the module (on the loading thread) for the engine's rate;
// a prepare restarts the stages in place, and rebuilds the front ends only for another rate.
#include "engine/SignalBuffer.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FinalTracker2Module.h"
#include "tracker/modules/StringVoiceMerge.h"

#include <atomic>
#include <memory>

class HexGuitarModule : public VoderirModule
{
public:
    static constexpr int kStrings = 6;
    static constexpr int kHop = 256;
    static constexpr int kLowestNote = 40;
    static constexpr int kHighestNote = 104;
    static constexpr float kFloorDB = -70.0f;
    enum Parameter { kNoiseGate = 0, kSwitch = 1, kInputGain = 2, kLowestNoteSelector = 3 };
    static constexpr const char* kNoInputText = "No HEX input!";
    static constexpr int kAudioDevicesPage = 4;

    // Names the lowest note; choosing one changes nothing else.
    class LowestNoteSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit LowestNoteSelector(HexGuitarModule* owner) : module(owner) {}
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override;

    private:
        HexGuitarModule* module;
    };

    explicit HexGuitarModule(ModuleAPI& api);
    ~HexGuitarModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    bool HasHexInput() const noexcept { return hexInput.load(std::memory_order_relaxed); }
    int GetSampleRateHz() const noexcept { return sampleRate; }
    int GetSelectedLowestNote() const noexcept { return selectedLowestNote; }
    int GetShownVoiceCount() const noexcept { return shownCount.load(std::memory_order_relaxed); }
    float GetShownPitch(int i) const noexcept { return shownPitches[i].load(std::memory_order_relaxed); }
    // Read on the audio thread between blocks.
    const VoderirFrame& OutputFrame() const noexcept { return outputFrame; }
    // The string a voice of the output frame was started on (-1 for none).
    int StringOfVoice(int index) const noexcept;
    FinalTracker2Module& Stage(int s) noexcept { return *stages[s]; }
    DFTModule& FrontEnd(int s) noexcept { return *frontEnds[s]; }
    int SamplesWaiting() const noexcept { return waiting; }
    LowestNoteSelector& GetLowestNoteSelector() noexcept { return lowestNoteSelector; }
    Texture* GetNoInputTexture() const noexcept { return noInputTexture; }

private:
    void TrackHop();
    void Show();

    int32_t lowestNote = kLowestNote;
    int32_t highestNote = kHighestNote;
    int32_t selectedLowestNote = kLowestNote;
    LowestNoteSelector lowestNoteSelector { this };
    int32_t sampleRate = 44100;
    VoderirFrame outputFrame;
    VoderirFrame stageFrame;
    SignalBuffer noSamples; // the stages read the front ends' spectra, not a buffer

    // Each lane's samples until a hop is due; at most one hop is due per frame of up to 256.
    float lanes[kStrings][2 * kHop] = {};
    int waiting = 0;

    std::unique_ptr<DFTModule> frontEnds[kStrings];
    std::unique_ptr<FinalTracker2Module> stages[kStrings];
    StringVoiceMerge merge;

    std::atomic<int> shownCount { 0 };
    std::atomic<int> shownAges[8];
    std::atomic<float> shownPitches[8];
    std::atomic<float> shownLevels[8];
    float inputLevel = 0.0f;
    float inBeam[64] = {};
    float noteBeams[6][8] = {};
    std::atomic<bool> hexInput { false };
    Texture* noInputTexture = nullptr;
};
