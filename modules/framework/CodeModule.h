#pragma once
// The "Code" module. As a note module it keeps released notes sounding: in "PIANO-TYPE" they fade
// over the release time, in "HOLD CHORD" they are held while the switch is on (and no new notes
// come in); with the switch off released notes end at once. Its panel carries a small editor over
// a tree-text document read from the data folder ("Skins/ZIVU/Vadeviv.skin").

#include "modules/framework/CodeModuleEditor.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <atomic>
#include <memory>
#include <string>

class CodeModule : public VoderirModule
{
public:
    enum Mode : int32_t { pianoType = 0, holdChord = 1 };
    static constexpr int kRelease = 3, kSwitch = 7;
    static constexpr float kDefaultRelease = 0.7f;
    static constexpr int kMaxHeld = 8;
    static constexpr const char* kDocumentFolder = "Skins";
    static constexpr const char* kDocumentFile = "ZIVU/Vadeviv.skin";

    class Selector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit Selector(CodeModule& owner) : module(owner) {}
        int GetNumItems() override { return 2; }
        // Empty for any index but the two items.
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override { return module.GetMode(); }

    private:
        CodeModule& module;
    };

    CodeModule(ModuleAPI& api, const LoadData& data);

    void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    int GetMode() const { return mode.load(std::memory_order_relaxed); }
    void SetMode(int m) { mode.store(m == pianoType ? pianoType : holdChord, std::memory_order_relaxed); }
    float GetMeter() const { return meter.load(std::memory_order_relaxed); }
    double GetSampleRate() const { return sampleRate; }
    const VoderirFrame& HeldFrame() const { return held; }
    CodeModuleEditor& Editor() { return editor; }
    Selector& GetSelector() { return selector; }

private:
    static std::unique_ptr<TreeTextNode> ReadDocument();
    void FollowHeld(const VoderirFrame& input, float hold);
    void TakeNewNotes(const VoderirFrame& input);

    std::atomic<int32_t> mode { holdChord };
    VoderirFrame held;
    std::atomic<float> meter { 0.0f };
    double sampleRate = 0.0;
    CodeModuleEditor editor;
    Selector selector { *this };
    Texture* selectorTexture = nullptr;
};
