#pragma once
// An on-screen keyboard in the rack. The pointer plays one note at a time: the height on the key
// sets its level and brightness. The note joins the frame passing through as one voice, the keys
// of every output voice light up, and parameter 1 follows where on the keyboard the notes sound.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/DroppingEventQueue.h"

#include <atomic>
#include <cstdint>
#include <string>

class KeyboardModule : public VoderirModule
{
public:
    enum Type : int { keys = 0, mpe = 1 };
    static constexpr int kPosition = 1;
    static constexpr int kQueueSlots = 100;
    static constexpr int kMaxOutputVoicesBeforeKey = 7;

    struct KeyEvent
    {
        int32_t note = 0;
        float pitch = 0.0f;
        float level = 0.0f;      // 0..128; exactly 0 releases
        float brightness = 0.0f; // 0..1
    };
    using KeyQueue = DroppingEventQueue<KeyEvent, kQueueSlots>;

    class TypeSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit TypeSelector(KeyboardModule& owner) : module(owner) {}
        int GetNumItems() override { return 2; }
        std::string GetItemName(int i) override;
        int SelectedIndex() override { return module.GetType(); }
        void DoAction(int index) override;

    private:
        KeyboardModule& module;
    };

    KeyboardModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void PostProcess(const VoderirFrame* result) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    PanelAppearance Apperance() override;

    // The leftmost key's note for a frame whose range starts at lowestPitch.
    static int StartNoteFor(int lowestPitch);
    // Position in white-key widths of a semitone offset from the start note; 0 below it.
    static float KeyPosition(int offset);
    static float ExactKeyPosition(float offset);
    // Octaves shown on a panel of that size.
    static int OctavesFor(float width, float height);

    // Render thread: queues an event; a full queue drops its oldest.
    void PushKeyEvent(const KeyEvent& e) { queue.Push(e); }

    int GetType() const { return type.load(std::memory_order_relaxed); }
    void SetType(int t) { type.store(t == mpe ? mpe : keys, std::memory_order_relaxed); }
    int GetStartNote() const { return startNote.load(std::memory_order_relaxed); }
    int GetHeldKey() const { return heldKey; }
    const VoderirFrame& KeyFrame() const { return keyFrame; }
    const VoderirFrame& DisplayFrame() const { return display; }
    TypeSelector& GetTypeSelector() { return typeSelector; }

private:
    void TakeKeyEvents();
    // One key's pointer handling; true when the pointer is over it.
    bool HandleKey(const Sprite& key, const Sprite& panel, int note, MouseState& mouse, bool takesPress);
    void Release();

    std::atomic<int> type { mpe };
    std::atomic<int> startNote { 36 };
    TypeSelector typeSelector { *this };
    bool repaint = true;
    int heldKey = 0;
    Texture* blackKey = nullptr;
    Texture* whiteKey = nullptr;
    Texture* litBlackKey = nullptr;
    Texture* litWhiteKey = nullptr;
    Texture* noteMarker = nullptr;
    Texture* octaveShading = nullptr;
    Texture* selectorFace = nullptr;
    Texture* pitchDot = nullptr;
    VoderirFrame output;
    KeyQueue queue;
    VoderirFrame keyFrame;
    int keyNote = 0;
    float keyLevel = 0.0f;
    float keyBrightness = 0.0f;
    VoderirFrame display;
};
