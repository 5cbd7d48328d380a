#pragma once
// The instrument-description sampler: plays the layers an instrument description builds from its
// SFZ and EXS24 sources. A new voice plays, from every layer whose note range, strike range and
// articulation fit it, the region whose key centre lies nearest its note.
//
// Threads: the layers and their samples are built complete by the constructor and never change.
// The audio step never allocates, locks or waits: its 64 voice states are made with the module and
// found through a fixed id map; the previous frame is kept as its voice ids.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/VoiceIdMap.h"
#include "modules/samplers/SampleLoading.h"
#include "modules/samplers/SampleVoice.h"
#include "modules/samplers/formats/InstrumentDescription.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

class VelmSamplerModule : public VoderirModule
{
public:
    static constexpr int kPressure = 3, kBrightness = 4, kPitchOffset = 5;
    static constexpr int kVoiceStates = 64;
    static constexpr int kMaxDistance = 10; // semitones; a region this far or farther is not taken

    VelmSamplerModule(ModuleAPI& api, const juce::String& instrumentPath, juce::AudioFormatManager& formats);
    ~VelmSamplerModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    PanelAppearance Apperance() override;

    // Fills state with the region of every layer that fits the voice (at most the state's list).
    void ChooseZones(int note, float strike, bool legato, SamplerVoiceState& state) const;

    const std::vector<DescriptionLayer>& Layers() const { return layers; }
    bool DescriptionRead() const { return descriptionRead; }
    double GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int SoundingVoices() const { return voiceTable.Size(); }
    const SamplerVoiceState* FindVoiceState(int voiceId) const;
    // The k-th voice state in ascending id order.
    const SamplerVoiceState& VoiceStateAt(int k) const { return states[voiceTable.ValueAt(k)]; }
    Texture* PathTexture() const { return pathTexture; }

private:
    void ReadDescription();
    void LoadLayerSamples();
    void StartVoice(const VoderirFrame::Voice& voice);
    int FreeState();

    juce::String instrumentPath;
    juce::AudioFormatManager& formats;
    std::vector<DescriptionLayer> layers;
    SampleArrays samples; // every layer's sample data; regions point into it
    bool descriptionRead = false;
    std::atomic<double> sampleRate { 0.0 };
    juce::CriticalSection lock;

    int32_t previousIds[VoderirFrame::maxVoices] = {};
    int previousCount = 0;
    SamplerVoiceState states[kVoiceStates];
    bool used[kVoiceStates] = {};
    FixedVoiceIdMap<kVoiceStates> voiceTable; // voice id -> state, ascending ids
    int32_t removals[kVoiceStates + VoderirFrame::maxVoices] = {};

    Texture* firstTexture = nullptr;
    Texture* frameTexture = nullptr;
    Texture* pathTexture = nullptr;
    VoderirModule::LayerSelector layerSelector; // kept for the panel's layout; not drawn
};
