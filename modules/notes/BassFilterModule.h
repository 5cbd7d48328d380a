#pragma once
// Reduces the note frame to a bass line: of the notes that start at or below the highest bass
// pitch it keeps the lowest newly started one and follows it on whole semitones until it ends or
// jumps by 3.5 semitones or more. The switch and the highest pitch only gate admission.

#include "modules/framework/VoderirFrame.h"
#include "modules/notes/SettingSelector.h"
#include "modules/notes/SwitchedFilterModule.h"

#include <atomic>

class BassFilterModule : public SwitchedFilterModule
{
public:
    static constexpr int kDefaultTo = 45;
    static constexpr int kPitchItems = 127;
    static constexpr float kFollowLimit = 3.5f;

    struct HighestBassPitchSelector : SettingSelector
    {
        explicit HighestBassPitchSelector(BassFilterModule& m);
    };

    BassFilterModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;

    int GetTo() const { return to.load(std::memory_order_relaxed); }
    int GetOutputCount() const { return outputCount.load(std::memory_order_relaxed); }
    HighestBassPitchSelector& Selector() { return selector; }
    const VoderirFrame& StateFrame() const { return state; }

private:
    void FollowVoices(const VoderirFrame& input);
    void Admit(const VoderirFrame& input, bool on);

    std::atomic<int> to { kDefaultTo };
    HighestBassPitchSelector selector { *this };
    Texture* selectorTexture = nullptr;
    VoderirFrame state;
    std::atomic<int> outputCount { 0 };
};
