#pragma once
#include "engine/AudioHandOver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ModuleAPI;
class SignalBuffer;
class VoderirEngine;
class VSTHostProcessor;
struct LoadData;
struct ToneSettings;
struct VoderirFrame;

namespace juce { class PluginDescription; }

// One rack slot: shares ownership of the slot's processor, forwards the audio thread's calls to
// it, replaces it without blocking the audio thread, and owns the editor window of a hosted
// plug-in. A processor is prepared on the installing thread when the engine's frame rate and
// length are known, else by the engine's Prepare; only failing both does its first call prepare
// it on the audio thread (counted, with a notice).
class PluginManager
{
public:
    // Builds the processor for a description (the module factory); null with an error text on
    // failure. Nothing is installed until the program sets one.
    using ProcessorFactory = std::function<VSTHostProcessor*(ModuleAPI* api, VoderirEngine& engine,
                                                             const juce::PluginDescription& description,
                                                             const LoadData* loadData, int hostId,
                                                             std::string& error)>;
    static void SetProcessorFactory(ProcessorFactory factory);

    // Makes the window for a slot in place of the built-in ones.
    class ShowWindowFactory
    {
    public:
        virtual ~ShowWindowFactory() = default;
        virtual juce::DocumentWindow* MakeWindow(PluginManager& slot) = 0;
    };

    class VSTPluginWindow;

    PluginManager() = default;
    ~PluginManager();

    void SetEngine(VoderirEngine* e) noexcept { engine = e; }

    // Command threads.
    std::string Load(ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& description,
                     const LoadData* loadData, int hostId);
    // Installs processor (may be empty), prepared first when the engine's frame rate is known;
    // the one it replaces goes to the engine's retired list.
    std::shared_ptr<VSTHostProcessor> Install(std::shared_ptr<VSTHostProcessor> processor);
    // Drops the slot's processor without retiring it (the player's destruction).
    void ReleaseProcessor() { processor.Publish(nullptr); processor.FreeRetired(); }
    // Hands the replaced processors that no block can still reach to the engine's retired list
    // (writer threads; the player's housekeeping calls it every tick).
    void ReleaseRetired();
    std::string LoadState(const LoadData& loadData);
    std::string LoadResource(const std::string& path);
    bool IsLoading() const noexcept { return loading.load() != 0; }
    // Prepares the installed processor for the engine's frame rate and length if it is not yet
    // (the engine's Prepare, while no block runs).
    void PrepareInstalled();

    // Audio thread. A frame that a processor returns lives inside it, so the slot's reading lasts
    // until the end of the block (ReleaseBlockHolds): a replacement during the block cannot free a
    // frame that later steps of the same block still read.
    const VoderirFrame* ProcessFrame(int sampleRate, int blockSize, const VoderirFrame* frame);
    const VoderirFrame* ProcessAudio(SignalBuffer& buffer, int sampleRate, const VoderirFrame* frame);
    bool GetToneSettings(ToneSettings* out);
    bool AcceptsSpectralInput();
    void ReleaseBlockHolds() noexcept;
    // Whether the installed processor is a hexaphonic module, which reads string lanes.
    bool TakesStringLanes() const noexcept { return stringLanes.load(std::memory_order_relaxed); }

    // Any thread: this call's own reference to the processor (empty for a free slot).
    std::shared_ptr<VSTHostProcessor> GetProcessor() const { return processor.Get(); }
    bool IsEmpty() const noexcept { return processor.IsEmpty(); }

    // Message thread.
    void ShowWindow(float aspect, bool large, bool larger, ShowWindowFactory* factory = nullptr);
    // Deletes the editor window on the message thread; from any other thread (a host saving its
    // state, a command thread) it only asks, and the message thread's housekeeping closes it
    // (CloseRequestedWindow).
    void CloseWindow();
    void CloseRequestedWindow();
    juce::DocumentWindow* GetWindow() const noexcept { return window; }
    juce::Point<int> GetWindowPosition() const noexcept { return { windowX, windowY }; }
    float GetAspect() const noexcept { return aspect; }

    // The size and top-left of a fitted window on a user area of width × height.
    static juce::Rectangle<int> FittedWindowBounds(int width, int height, float aspect, bool large, bool larger);

    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

private:
    void PrepareForEngine(VSTHostProcessor& p);
    void Prepare(VSTHostProcessor& p, int sampleRate, int blockSize);
    VSTHostProcessor* ReadForBlock() noexcept;
    void Retire(std::shared_ptr<VSTHostProcessor> old);

    AudioHandOver<VSTHostProcessor> processor;
    VoderirEngine* engine = nullptr;
    juce::DocumentWindow* window = nullptr;
    float aspect = 0.0f;
    int32_t windowX = 100, windowY = 100;
    std::atomic<uint8_t> loading { 0 };
    std::atomic<uint8_t> closeRequested { 0 };
    bool readingForBlock = false; // audio thread only
    std::atomic<bool> stringLanes { false };
};

// The editor window of a hosted plug-in: borderless, white, and it remembers where it was.
class PluginManager::VSTPluginWindow : public juce::DocumentWindow
{
public:
    VSTPluginWindow(PluginManager& owner, int buttons);
    ~VSTPluginWindow() override;

    void closeButtonPressed() override {} // windows close only when the player deletes them
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

private:
    PluginManager& owner;
};
