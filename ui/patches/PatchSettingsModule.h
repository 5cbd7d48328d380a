#pragma once
// The rack's top panel ("Patch Settings", always rack slot 34): tempo and rows of the current
// patch, the patch display that opens the patch browser, the patch arrows, the transport switch,
// NEW, SAVE and SHARE, the plug-in scan prompt, the processing load and the frame rate. Cables on
// its parameters step patches, switch the transport and set the tempo.

#include "engine/PlayHeadInfo.h"
#include "modules/framework/PatchStepQueue.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <string>

class VoderirEngine;

class PatchSettingsModule : public VoderirModule
{
public:
    static constexpr int kBPM = 0, kPatchUp = 1, kPatchDown = 2, kPlay = 10;
    static constexpr int kMaxTempo = 300;
    static constexpr const char* kIntroduction = "INTRODUCTION";
    static constexpr const char* kHint = "Click NEW when you are ready to make a patch!";
    static constexpr const char* kScanPrompt = "Click here to scan for plugins";
    static constexpr const char* kArrowPath = "m18 9l-6-6l-6 6h12Zm0 6l-6 6l-6-6h12Z";

    class RowsSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit RowsSelector(PatchSettingsModule& m) : module(m) {}
        int GetNumItems() override { return 3; }
        std::string GetItemName(int i) override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        PatchSettingsModule& module;
    };

    class BPMSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit BPMSelector(PatchSettingsModule& m) : module(m) {}
        int GetNumItems() override { return kMaxTempo + 1; }
        std::string GetItemName(int i) override;
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override { return value; }

        int value = 120;

    private:
        PatchSettingsModule& module;
    };

    PatchSettingsModule(ModuleAPI& api, VoderirEngine& engine, const LoadData& data);
    ~PatchSettingsModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    void PostProcess(const VoderirFrame* result) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // The text the patch display shows for a current patch name.
    std::string DisplayText(const std::string& patchName);
    // The frame-rate line for the sprite server's statistics.
    static std::string FrameRateText(int first, int second, int third, bool hovered);
    // What the CPU lamp shows for a summed load.
    static uint32_t LoadColour(float load);

    RowsSelector& GetRowsSelector() { return rowsSelector; }
    BPMSelector& GetBPMSelector() { return bpmSelector; }
    PatchStepQueue& GetStepQueue() { return steps; }
    const std::string& GetDisplayLabel() const { return cachedLabel; }

private:
    void SetTempo(int bpm);
    void CopyPlayHead();
    void DrawPatchDisplay(const Sprite& area, MouseState& mouse, RenderComponent& page);
    void DrawFrameRate(const Sprite& area, MouseState& mouse, RenderComponent& page);
    bool Button(const Sprite& sprite, Texture* tex, MouseState& mouse);
    void StepEdge(int parameter, float& previous, int step);

    VoderirEngine& engine;
    RowsSelector rowsSelector { *this };
    BPMSelector bpmSelector { *this };
    PatchStepQueue steps { api };
    bool openList = false;
    // What the panel and the save show of the play head: copied after each block, and the tempo
    // also by the list page's choice, on another thread.
    std::atomic<int32_t> shownTempo { 120 };
    std::atomic<bool> shownPlaying { false };
    float previousUp = 0.0f, previousDown = 0.0f;
    int previousPlay = -1; // the Play switch in the last block, -1 before the first
    bool scanning = false;
    int knownPlugins = 0;
    std::string statusText = "Scanning for plugins...";
    std::string cachedLabel, cachedDisplay, cachedFrameRate;
    bool labelDrawn = false;

    Texture* background = nullptr;
    Texture* rowsTexture = nullptr;
    Texture* labelTexture = nullptr;
    Texture* cpuTexture = nullptr;
    Texture* frameRateTexture = nullptr;
    Texture* hintTexture = nullptr;
    Texture* settingsButton = nullptr;
    Texture* newButton = nullptr;
    Texture* saveButton = nullptr;
    Texture* shareButton = nullptr;
    Texture* upArrow = nullptr;
    Texture* downArrow = nullptr;
};
