#pragma once
// The rack processor that owns one module and the module's own API, and forwards the rack
// operations to the module. The render thread holds the processor's lock while it builds or draws
// the panel; the audio thread only tries it around the module's post-process step.

#include "modules/framework/ScriptedProcessor.h"

#include <juce_core/juce_core.h>

#include <utility>

class ModuleAPI;

class ModuleHostProcessor : public ScriptedProcessor
{
public:
    static constexpr int kNumPanelParameters = 24;

    // A built-in module's processor; the module is attached afterwards (SetModule or BuildModule).
    ModuleHostProcessor(ModuleAPI& hostApi, juce::String identifier, juce::String displayName, int hostId);
    ModuleHostProcessor(ModuleAPI& hostApi, juce::String name, int hostId);
    // An external module library: loads libraryFile and asks it for its module. A library that does
    // not open or has no "CreateVidoduModule" leaves a processor without a module.
    ModuleHostProcessor(ModuleAPI& hostApi, const juce::String& nameFile, const juce::String& libraryFile,
                        int hostId, const LoadData& loadData);
    ~ModuleHostProcessor() override;

    std::string LoadResource(const std::string& path) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    bool SaveState(ByteBuffer& writer, FileTree* resources) override;
    bool LoadState(const LoadData& data) override;
    bool IsSwitchedOff() override;
    int ReservedHook32() override { return 0; }
    bool AcceptsSpectralInput() override;
    bool GetToneSettings(ToneSettings& out) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override;
    int ReservedHook38() override { return ModuleHostProcessor::ReservedHook32(); }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    bool ReservedHook40() override;
    void InvalidatePanel() override;
    void DrawPanel(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                   RenderComponent& page) override;
    PanelAppearance GetAppearance(int columns) override;
    void SetSampleRate(double rate, int blockSize) override;
    bool ShouldProcess(bool switchedOff) override;
    int GetCategory() override;

    // The panel refresh of one drawn frame; redrawAll (the page asks for a full redraw) draws
    // every parameter.
    void RefreshPanel(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page,
                      bool redrawAll);

    // The panel title for an identifier: a path's file name without extension, a long text's end.
    static juce::String PanelTitle(const juce::String& identifier);

    juce::CriticalSection& GetLock() { return lock; }
    int GetBlocksProcessed() const { return blocksProcessed; }
    int GetLastFocusedParameter() const { return lastFocusedParameter; }

protected:
    // Builds the processor's module on its own module API and attaches it.
    template <typename Module, typename... Args>
    Module& BuildModule(Args&&... args)
    {
        auto* m = new Module(GetModuleAPI(), std::forward<Args>(args)...);
        SetModule(m);
        return *m;
    }

private:
    void DestroyModule();

    juce::CriticalSection lock;
    int32_t blocksProcessed = 0;
    int32_t lastFocusedParameter = -1;
};
