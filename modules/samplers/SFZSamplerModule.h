#pragma once
// The SFZ sampler: plays the tracked notes from a recorded instrument (an SFZ text or a
// consolidated CAF file) in up to three layers, each holding one of the instrument's groups.
//
// Threads: groups are read and resampled on the panel or loading thread without the module's lock,
// then swapped in under it; only that swap and a clear take it. The panel and saves read the layers'
// groups through a hand-over of their own, never the lock. The audio step only tries the lock (a
// block it cannot take is silent)
// and never allocates or frees: its 64 voice states are made with the module, and every group that
// leaves a layer waits on a retire list until no voice state shares it any more.

#include "engine/AudioHandOver.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/VoiceIdMap.h"
#include "modules/samplers/SampleLoading.h"
#include "modules/samplers/SampleVoice.h"
#include "modules/samplers/formats/SFZRegionInfo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

class SFZSamplerModule : public VoderirModule
{
public:
    static constexpr int kSwitch = 0, kStrike = 2, kPressure = 3, kBrightness = 4, kGlide = 5, kGain = 9;
    static constexpr int kLayers = 3;
    static constexpr int kVoiceStates = 64;

    // A group with its samples loaded at the output rate; shared by its layer and its voices.
    struct Group
    {
        std::string label;
        std::vector<SFZRegionInfo> regions;
        SampleArrays samples;
    };

    class GroupSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        GroupSelector(SFZSamplerModule& owner, int layerIndex) : module(owner), layer(layerIndex) {}
        void DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style) override;
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        SFZSamplerModule& module;
        int layer;
    };

    struct SamplerLayer;

    class StrikeTriggerSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        explicit StrikeTriggerSelector(SamplerLayer& owner) : layer(owner) {}
        int GetNumItems() override { return 10; }
        std::string GetItemName(int i) override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        SamplerLayer& layer;
    };

    struct SamplerLayer
    {
        ModuleAPI* api = nullptr;
        SFZSamplerModule* module = nullptr;
        int index = 0;
        std::unique_ptr<GroupSelector> groupSelector;
        std::unique_ptr<StrikeTriggerSelector> strikeSelector;
        Texture* groupTexture = nullptr;
        Texture* strikeTexture = nullptr;
        Texture* blackKeyTexture = nullptr;
        Texture* whiteKeyTexture = nullptr;
        std::atomic<int32_t> strikeLow { 1 }; // set by the panel and the state, read by the audio step
        int32_t strikeHigh = 127, noteLow = 1, noteHigh = 127, brightnessLow = 1, brightnessHigh = 127;
    };

    SFZSamplerModule(ModuleAPI& api, const juce::File& instrument, const LoadData& data,
                     juce::AudioFormatManager& formats);
    ~SFZSamplerModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool IsSwitchedOff() override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // Installs instrument group i in the layer; false (the layer's group kept, the voices stopped)
    // when a sample cannot be read.
    bool LoadGroup(int layer, int group, float sampleRate);
    // Empties the layer; its sounding voices play on until they end.
    void ClearLayer(int layer);
    void LoadLayer(int layer, const TreeTextNode& section);

    // The region for a voice and the layer it came from (-1 and null: none).
    int ChooseRegion(const VoderirFrame::Voice& voice, const SFZRegionInfo*& region) const;
    ParameterFace DescribeFace(int i, bool focused);

    const std::vector<SFZGroupInfo>& InstrumentGroups() const { return instrumentGroups; }
    // Any thread but the audio thread; takes no lock the audio step tries.
    std::shared_ptr<const Group> LayerGroup(int layer) const;
    SamplerLayer& Layer(int i) { return layers[i]; }
    double GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    float GetVoiceMeter(int k) const { return voiceMeters[k].load(std::memory_order_relaxed); }
    int GetOpenListRequest() const { return openListRequest.load(); }
    // Voice states in use, and the released one with the lowest level (for tests).
    int SoundingVoices() const { return voiceTable.Size(); }
    const SamplerVoiceState* FindVoiceState(int voiceId) const;
    // The k-th voice state in ascending id order.
    const SamplerVoiceState& VoiceStateAt(int k) const { return slots[voiceTable.ValueAt(k)].state; }
    int RetiredGroups() const;
    Texture* SeparatorTexture() const { return separatorTexture; }
    Texture* LabelTexture() const { return labelTexture; }

private:
    struct VoiceSlot
    {
        SamplerVoiceState state;
        std::shared_ptr<const Group> group;
        bool used = false;
    };

    void StartVoice(const VoderirFrame::Voice& voice, float beat);
    int FreeSlot();
    void FreeVoice(int32_t id);
    void EmptyVoiceTable();
    // Under the lock: a group leaving a layer waits here while voices may still share it.
    void Retire(std::shared_ptr<const Group> group);
    // Frees retired groups no voice shares; never called on the audio thread.
    void PruneRetired();
    void UpdateMeters(const VoderirFrame::VoiceVector& voices, int n, float beat);
    void DrawZoneMap(const Sprite& parent, int layer);

    juce::File instrumentFile;
    std::atomic<double> sampleRate { 0.0 };
    juce::CriticalSection lock;
    juce::AudioFormatManager& formats;
    std::atomic<int> openListRequest { -1 };
    std::vector<SFZGroupInfo> instrumentGroups;
    std::shared_ptr<const Group> groupSlots[kLayers]; // under the lock
    AudioHandOver<const Group> shownGroups[kLayers];   // the same groups, for panels and saves
    std::vector<std::shared_ptr<const Group>> retired;

    int32_t previousIds[VoderirFrame::maxVoices] = {};
    int previousCount = 0;
    VoiceSlot slots[kVoiceStates];
    FixedVoiceIdMap<kVoiceStates> voiceTable; // voice id -> slot, ascending ids
    int32_t removals[kVoiceStates + VoderirFrame::maxVoices] = {};
    std::atomic<float> voiceMeters[4] = {};

    SamplerLayer layers[kLayers];
    Texture* separatorTexture = nullptr;
    Texture* labelTexture = nullptr;
};
