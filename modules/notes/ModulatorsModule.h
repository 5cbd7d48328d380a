#pragma once
// Four general-purpose modulation sources other modules take by cable: strike, pressure,
// brightness, an envelope, a smooth random wobble, low-frequency waves, a mix and an inverter. Each
// is a descriptor in parameters 0..3 whose four inputs are its own values or, where a cable feeds
// sub-parameter 4 + 4m + k, that cable. Frames and audio pass through unchanged.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <cstdint>
#include <memory>
#include <string>

class ModulatorsModule : public VoderirModule
{
public:
    static constexpr int kModulators = 4;
    static constexpr int kItems = 11;
    static constexpr int kHistory = 64;

    static int SubParameter(int m, int k) { return 4 + 4 * m + k; }
    // The item of a kind, 0 for kinds the list does not offer.
    static int ItemOfKind(int kind);
    static int KindOfItem(int item);
    static const char* ItemText(int item);
    // The saved name of a kind ("Off" for any kind without one).
    static const char* SavedName(int kind);
    // The kind a saved name stands for, -1 for none.
    static int KindOfName(const std::string& name);
    // Value field k (0..3) and time field k (1..3) of a descriptor.
    static float& Field(ModulationDesc& d, int k);
    static float& Time(ModulationDesc& d, int k);

    class Selector : public VoderirModule::SlotMachineSelector
    {
    public:
        Selector(ModulatorsModule& owner, int modulator) : module(owner), index(modulator) {}
        int GetNumItems() override { return kItems; }
        std::string GetItemName(int i) override { return ItemText(i); }
        int SelectedIndex() override;
        void DoAction(int item) override;
        void DrawBackground(Texture* tex, const Canvas2::Style& style) override;
        void DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style) override;

    private:
        ModulatorsModule& module;
        int index;
    };

    // Opens the full-page list of kinds on a row's selector.
    static void OpenKindList(ModuleAPI& api, RenderComponent& page, Selector& selector);

    ModulatorsModule(ModuleAPI& api, const LoadData& data);
    ~ModulatorsModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void PostProcess(const VoderirFrame* result) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    bool ParameterChanged(int i) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // A fresh descriptor of the kind with its defaults (a wobble on this module's table).
    ModulationDesc Fresh(int kind) const;
    // Points every modulator's inputs at its sub-parameters again.
    void LinkChildren();
    const double* WobbleTable() const { return wobble.get(); }
    Selector& GetSelector(int m) { return *selectors[m]; }
    int GetDraggedHandle() const { return draggedHandle; }
    const float* History(int m) const { return histories[m]; }

    // Where handle k of modulator m stands across the graph (0..1), or a negative value when the
    // kind has no such handle.
    static float HandleX(const ModulationDesc& d, int k);
    static const char* HandleLabel(int kind, int k);

private:
    void ReadSection(const TreeTextNode& section, int m);
    void DrawRow(const Sprite& parent, MouseState& mouse, RenderComponent& page, int m);
    void DragHandle(const Sprite& graph, MouseState& mouse, int m, int k);
    Texture* LabelTexture(const char* label) const;

    double sampleRate = 0.0;
    int32_t draggedHandle = -1;
    Texture* labels[11] = {};
    Texture* rowTexture = nullptr;
    float elapsedMs = 0.0f;
    float histories[kModulators][kHistory] = {};
    VoderirFrame::Voice displayVoice;
    float selectorGrey = 0.4f;
    std::unique_ptr<double[]> wobble;
    ModulationDesc lastDrawn[kModulators];
    std::unique_ptr<Selector> selectors[kModulators];
    Texture* captions[kModulators] = {};
    float curves[kModulators][2 * kHistory] = {};
    float recent[kModulators][2 * kHistory] = {};
};
