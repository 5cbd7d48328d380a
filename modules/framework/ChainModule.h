#pragma once
// The module at the head of every chain of the rack: it switches the chain on and off, hands the
// note frame on (without voices when off), silences the chain's audio when off, names the
// modules that follow it and gives the chain its colour.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "render/CanvasColor.h"

#include <string>

class RackLayoutNode;
class VoderirEngine;

class ChainModule : public VoderirModule
{
public:
    static constexpr int kMaxChildren = 6;
    static constexpr int kEnable = 0;
    static constexpr int kInput = 8;
    // The page kinds asked of the page stack (RenderLoop::OpenViewOfKind) for the selector that
    // fills a member of this chain: the amp extension's tonal chain has its own. The value names
    // the chain's slot and the member: slot * 100 + member index.
    static constexpr int kHeaderSelectorPage = 5;
    static constexpr int kTonalSelectorPage = 6;

    ChainModule(ModuleAPI& api, VoderirEngine* unusedEngine, const LoadData& state);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool IsSwitchedOff() override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    bool AcceptsSpectralInput() override { return true; }
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // Asks the page stack for the selector page of member index of node and opens what it
    // answers (nothing while no such page is built).
    void OpenPluginBrowser(RackLayoutNode* node, int index, RenderComponent& page);

    // The panel title of a chain in slot, given the name of the module in rack slot 3.
    static std::string Title(int slot, const std::string& slot3Name);
    // What a child button shows for a slot record's name.
    static std::string ChildLabel(const std::string& name);
    // Sets every sample of a block to 0, whatever its kind.
    static void Silence(SignalBuffer& audio) noexcept;
    // The process-wide hue the next chain starts from (for tests that count chains).
    static float& HueCounter() noexcept;

    const CanvasColor& GetChainColour() const { return chainColour; }
    float GetHue() const { return hue; }
    int GetChildCount() const { return childCount; }
    int GetChildOffset() const { return childOffset; }
    const std::string& GetChildName(int i) const { return childNames[i]; }
    RackLayoutNode* GetLayoutNode() const { return layoutNode; }

private:
    void UpdateChildButtons();
    void DrawChildButtons(const Sprite& parent, MouseState& mouse, RenderComponent& page);
    void DrawColourWheel(const Sprite& parent, MouseState& mouse);

    VoderirFrame own;
    Texture* childTextures[kMaxChildren] = {};
    Texture* wheelTexture = nullptr;
    int32_t childCount = 4;
    std::string childNames[kMaxChildren];
    bool childOff[kMaxChildren] = {};
    bool secondFlags[kMaxChildren] = {};
    double sampleRate = 0.0;
    CanvasColor chainColour;
    RackLayoutNode* layoutNode = nullptr;
    int32_t childOffset = 1;
    float hue = 0.0f, saturation = 0.75f, value = 0.75f;
    bool pickerOpen = false;
};

class ChainProcessor : public ModuleHostProcessor
{
public:
    ChainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& state)
        : ModuleHostProcessor(hostApi, "Chain", hostId)
    {
        BuildModule<ChainModule>(nullptr, state);
    }
};
