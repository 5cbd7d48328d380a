#pragma once
// A sustain pedal on the tracked notes. While its switch (parameter 0) is on, released notes keep
// sounding: held at a fixed pitch until the next note (infinite), fading over the release time
// (piano), or, for the freeze kind, the chord that sounded when the switch went on is held
// unchanged and nothing new enters until the switch goes off.

#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/ReleaseTime.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/VoiceIdMap.h"

#include <atomic>
#include <optional>
#include <string>

class SustainModule : public VoderirModule
{
public:
    enum Kind : int { infinite = 0, freeze = 1, piano = 2 };
    static constexpr int kSwitch = 0, kRelease = 3;
    // The kind as the audio side sees it: a parameter without a widget, so that a kind change and
    // the switch-off that comes with it reach the audio thread in one committed table.
    static constexpr int kKindParameter = 1;
    static constexpr float kDefaultRelease = 0.7f;
    static constexpr int kMaxHeld = 8;

    // The kind chooser on the panel: its items, the choice and the selected index.
    class Selector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit Selector(SustainModule& owner) : module(owner) {}
        int NumItems() const { return 3; }
        // Empty for any index but the three items.
        std::string ItemText(int i) const;
        // Switches the sustain off, then takes the item's kind.
        void Choose(int i);
        int SelectedIndex() override { return module.GetKind(); }
        int GetNumItems() override { return NumItems(); }
        std::string GetItemName(int i) override { return ItemText(i); }
        void DoAction(int index) override { Choose(index); }

    private:
        SustainModule& module;
    };

    SustainModule(ModuleAPI& api, const LoadData& data);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;

    // The release knob's text: the release time in seconds, its first decimal truncated ("4.8s").
    static std::string ReleaseText(float knob) { return ReleaseTimeText(knob); }
    // Release time in milliseconds of a knob value.
    static float ReleaseMs(float knob) { return ReleaseTimeMs(knob); }
    std::optional<SteppedFace> Describe(int i, bool focused);

    int GetKind() const { return kind.load(std::memory_order_relaxed); }
    // The kind the audio side runs: the one in the processing table.
    int GetProcessKind() const;
    Selector& GetSelector() { return selector; }
    float GetMeter() const { return meter.load(std::memory_order_relaxed); }
    const VoderirFrame& HeldFrame() const { return held; }
    const VoderirFrame& SustainFrame() const { return sustained; }
    int GetSampleRate() const { return sampleRate; }

private:
    void SetKind(int k);
    void SustainInfinitely(const VoderirFrame& input, bool on);
    void FollowHeld(const VoderirFrame& input, bool frozen, float release);
    void AdmitToHeld(const VoderirFrame& input);

    std::atomic<int> kind { infinite };
    VoderirFrame held;
    VoderirFrame sustained;
    FrameVoiceIdMap voiceMap; // input id -> sustain-frame id
    std::atomic<float> meter { 0.0f };
    int sampleRate = 0;
    Selector selector { *this };
    Texture* selectorTexture = nullptr;
};
