#pragma once
#include <atomic>
// The convolution reverb module: a dry/wet knob over a ConvolverProcessor whose response is either
// generated from a 64-bit seed (room size, damping and reflection in its top bytes) or read from
// an audio file. Every response change builds a complete new processor off the audio thread and
// swaps it in; the audio step only copies the pointer.

#include "engine/AudioNoticeQueue.h"
#include "engine/AudioHandOver.h"
#include "modules/effects/convolution/ConvolverProcessor.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/TailReporter.h"
#include "modules/framework/VoderirModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ReverbModule : public VoderirModule
{
public:
    static constexpr int kDryWet = 0, kRoom = 2, kDamping = 3, kReflection = 4;

    ReverbModule(ModuleAPI& api, const LoadData& data);
    ~ReverbModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    std::string LoadResource(const std::string& path) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    void GenerateImpulseResponse(uint64_t newSeed);
    bool LoadImpulseResponse(const juce::File& file);
    void SetSeed(uint64_t newSeed);
    // What the GENERATE button does: drops the file and generates from the knobs and a fresh
    // random low part.
    void GenerateFromKnobs();
    void DrawImpulseResponse(Texture* texture);
    // Offline renders wait for every tail block instead of dropping late ones.
    void SetNonRealtime(bool offline);

    uint64_t GetSeed() const;
    juce::File GetResponseFile() const;
    int GetResponseRate() const { return responseRate; }
    // A copy of the current response (for tests and the display).
    juce::AudioBuffer<float> CopyResponse() const;
    std::shared_ptr<ConvolverProcessor> GetProcessor() const;
    std::vector<float> GetDisplayPoints() const;
    // How long the installed response rings, in seconds; any thread.
    double GetTailSeconds() const { return tailSeconds.load(std::memory_order_relaxed); }
    // Where tail blocks that came too late are reported (audio thread; null: not reported).
    void SetNoticeQueue(AudioNoticeQueue* queue) noexcept { notices = queue; }
    // Tail blocks dropped because they came too late, over every response this module ran.
    uint64_t LateTailBlocks() const noexcept { return lateTailBlocks.load(std::memory_order_relaxed); }

private:
    // What the audio step uses: the processor and the two-channel copy sized for it.
    struct Installed
    {
        std::shared_ptr<ConvolverProcessor> processor;
        juce::AudioBuffer<float> wet;
        uint64_t lateCounted = 0; // audio thread only
    };

    void InstallProcessor();
    void SetParameter(int i, double value);
    void SetResponseFile(const juce::File& file);
    bool HasResponseFile() const;
    void CountLateTailBlocks(Installed& current) noexcept;

    uint64_t seed = 0;
    juce::AudioBuffer<float> response;
    int responseRate = 44100;
    juce::File responseFile;
    int sampleRate = 0, blockSize = 0;
    Texture* generateButton = nullptr;
    Texture* displayTexture = nullptr;
    AudioHandOver<Installed> installed;
    juce::MidiBuffer midi;
    mutable std::mutex responseLock; // response changes come from the render and loading threads
    std::atomic<bool> nonRealtime { false };
    std::atomic<double> tailSeconds { 0.0 };
    // The file name, seed and plotted points: written by loading workers (file, seed) and the
    // panel (points), read by the panel and Save.
    mutable std::mutex stateLock;
    std::vector<float> displayPoints;         // x, y pairs of the plotted response
    std::atomic<bool> displayStale { false };  // a loaded response waits to be plotted
    AudioNoticeQueue* notices = nullptr;
    std::atomic<uint64_t> lateTailBlocks { 0 };
};

// The rack processor of a Reverb module (rows "Reverb", format "Reverb", "100_<n>").
class ReverbProcessor : public ModuleHostProcessor, public TailReporter
{
public:
    // With the engine's offline flag, the host's offline rendering reaches the convolvers, so
    // offline renders wait for their tails instead of dropping late ones.
    ReverbProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data,
                    const std::atomic<bool>* offlineFlag = nullptr, AudioNoticeQueue* notices = nullptr);
    ReverbModule& Module() { return *static_cast<ReverbModule*>(GetModule()); }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    double GetTailSeconds() const override;

private:
    const std::atomic<bool>* offlineFlag;
    bool offline = false;
};

// The factory rows' maker.
std::shared_ptr<Processor2> MakeReverbProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
