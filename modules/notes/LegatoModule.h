#pragma once
// Makes a polyphonic note stream more legato. A new note within the stealing range of a sounding
// one takes the place of the quietest such note, which comes back when the new note ends while its
// own is still held; a note that ends is held a chosen number of milliseconds longer at its recent
// mean pitch, unless another note starts.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/SettingSelector.h"
#include "modules/notes/VoiceIdMap.h"

#include <atomic>

class LegatoModule : public VoderirModule
{
public:
    static constexpr int kSwitch = 0;
    static constexpr int kMaxLegatoVoices = 8;
    static constexpr int kRangeItems = 13, kExtensionItems = 101;

    struct LegatoRangeSelector : SettingSelector
    {
        explicit LegatoRangeSelector(LegatoModule& m);
    };
    struct DeferredMsSelector : SettingSelector
    {
        explicit DeferredMsSelector(LegatoModule& m);
    };

    LegatoModule(ModuleAPI& api, const LoadData& data);

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    PanelAppearance Apperance() override;

    // Frames a released note is held for an extension time: floor(ms / frame + 0.5), within int.
    static int ExtensionFrames(int extendingMs, float frameMs);

    int GetStealing() const { return stealing.load(std::memory_order_relaxed); }
    int GetExtending() const { return extending.load(std::memory_order_relaxed); }
    bool IsStealingActive() const { return stealingActive.load(std::memory_order_relaxed); }
    bool IsExtendingActive() const { return extendingActive.load(std::memory_order_relaxed); }
    LegatoRangeSelector& RangeSelector() { return rangeSelector; }
    DeferredMsSelector& ExtensionSelector() { return extensionSelector; }
    const VoderirFrame& LegatoFrame() const { return legato; }
    const VoderirFrame& ExtendedFrame() const { return extended; }
    const FrameVoiceIdMap& StealMap() const { return stealMap; }

private:
    void Steal(const VoderirFrame& input);
    void FollowInput(const VoderirFrame& input);
    void RemoveVoice(int id, bool restore, const VoderirFrame& input);
    void ExtendVoices(int h);
    Texture* Caption(const char* text);

    VoderirFrame legato;
    VoderirFrame extended;
    std::atomic<int> extending { 0 };
    std::atomic<int> stealing { 0 };
    std::atomic<bool> stealingActive { false };
    std::atomic<bool> extendingActive { false };
    LegatoRangeSelector rangeSelector { *this };
    DeferredMsSelector extensionSelector { *this };
    FrameVoiceIdMap stealMap;     // id of a voice that stole -> id of the voice it replaced
    FrameVoiceIdMap countdownMap; // extended-frame id -> frames of extension left
    Texture* rangeCaption = nullptr;
    Texture* extensionCaption = nullptr;
    Texture* rangeTexture = nullptr;
    Texture* extensionTexture = nullptr;
};
