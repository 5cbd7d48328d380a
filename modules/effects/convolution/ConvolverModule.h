#pragma once
// "Cabinet": a speaker-cabinet simulation that convolves the chain's audio, fully wet, with a
// short impulse response generated from a 64-bit seed or read from a ".wav" file. Every response
// change builds and prepares a complete processor off the audio thread, on its own copy of the
// response, and swaps it in; the audio step only copies the pointer and takes over its seed.

#include "engine/AudioHandOver.h"
#include "modules/effects/convolution/CabinetImpulseResponse.h"
#include "modules/effects/convolution/ConvolverProcessor.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/VoderirModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ConvolverModule : public VoderirModule
{
public:
    static constexpr int64_t kDefaultSeed = 7208130393260858084; // 0x64086C6701029AE4
    static constexpr double kMaxFileSeconds = 5.0;
    static constexpr double kSearchSeconds = 1.0;

    ConvolverModule(ModuleAPI& api, const LoadData& data);
    ConvolverModule(ModuleAPI& api, const juce::File& file);
    ConvolverModule(ModuleAPI& api, int64_t seed);
    ~ConvolverModule() override;

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    std::string LoadResource(const std::string& path) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    // The seed as a signed decimal when it is not 0, else the response file's path, else empty.
    juce::String GetCabinetName() const;
    void DrawSpectrum(const char* caption, Texture* texture, const float* spectrum);

    // What the three buttons do (the panel calls them on a click).
    void PressRandom();
    void PressSimilar(double seconds = kSearchSeconds);
    void PressSetAsReference();

    // The seed of the response that is playing (0 for a file), as the audio step took it over.
    int64_t GetSeed() const { return seed.load(std::memory_order_acquire); }
    juce::File GetResponseFile() const;
    juce::AudioBuffer<float> CopyResponse() const;
    int GetResponseRate() const;
    std::shared_ptr<ConvolverProcessor> GetProcessor() const;
    juce::String GetChosenReference() const { return chosenReference; }
    const float* GetCurrentSpectrum() const { return currentSpectrum; }
    const float* GetReferenceSpectrum() const { return referenceSpectrum; }
    Texture* GetCurrentDisplay() const { return currentDisplay; }
    Texture* GetReferenceDisplay() const { return referenceDisplay; }

    // Offline renders wait for every tail block of a long file response instead of dropping late ones.
    void SetNonRealtime(bool offline);

    // Replaces the response with a generated or searched one and installs a processor for it.
    void InstallResponse(juce::AudioBuffer<float> next, int rate, int64_t nextSeed);

private:
    // What the audio step uses: the processor, the response copy it was prepared from, its seed.
    struct Installed
    {
        juce::AudioBuffer<float> response;
        std::shared_ptr<ConvolverProcessor> processor;
        int64_t seed = 0;
        int rate = 0, block = 0;
        uint64_t serial = 0;
    };

    void Construct();
    // Builds and prepares a processor on a copy of the response and swaps it in (installLock held).
    void InstallCopyOfResponse();
    bool ReadFile(const juce::File& file);
    void SetResponseFile(const juce::File& file);

    std::atomic<int> sampleRate { 0 }, blockSize { 0 };
    std::atomic<int64_t> seed { 0 };
    int64_t drawnSeed = -1;       // render thread
    juce::String referenceText;   // render thread
    juce::String chosenReference; // render thread (and the constructors)

    mutable std::mutex responseLock; // the response, its rate, its seed and file; never the audio step's
    juce::AudioBuffer<float> response;
    int responseRate = 0;
    int64_t responseSeed = 0;
    juce::File responseFile;

    std::mutex installLock; // one replacement at a time
    AudioHandOver<Installed> installed;
    std::atomic<uint64_t> serials { 0 };
    std::atomic<bool> nonRealtime { false };
    uint64_t takenSerial = 0; // audio thread
    juce::MidiBuffer midi;

    float currentSpectrum[cabinet::kSpectrumBins] = {};
    float referenceSpectrum[cabinet::kSpectrumBins] = {};
    Texture* similarButton = nullptr;
    Texture* randomButton = nullptr;
    Texture* referenceButton = nullptr;
    Texture* currentDisplay = nullptr;
    Texture* referenceDisplay = nullptr;
};

// Searches for budget seconds around the reference's spectrum and installs the closest cabinet;
// returns its seed.
int64_t FindSimilarCabinet(ConvolverModule& module, const juce::String& reference, double seconds);

// The rack processor of a Cabinet: from a patch's state, from a file, or from a seed.
class CabinetProcessor : public ModuleHostProcessor
{
public:
    // With the engine's offline flag, the host's offline rendering reaches the convolvers.
    CabinetProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data, const std::atomic<bool>* offlineFlag = nullptr);
    CabinetProcessor(ModuleAPI& hostApi, int hostId, const juce::File& file, const std::atomic<bool>* offlineFlag = nullptr);
    CabinetProcessor(ModuleAPI& hostApi, int hostId, int64_t seed, const std::atomic<bool>* offlineFlag = nullptr);
    ConvolverModule& Module() { return *static_cast<ConvolverModule*>(GetModule()); }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

private:
    const std::atomic<bool>* offlineFlag;
    bool offline = false;
};
