#pragma once
// Passes only the notes that start within a note range (both ends included); the others are held
// in the rejected frame. A note keeps its frame for its whole life, bends and all.

#include "modules/notes/RoutingFilterModule.h"
#include "modules/notes/SettingSelector.h"

class PitchFilterModule : public RoutingFilterModule
{
public:
    static constexpr const char* kName = "Pitch Filter";
    static constexpr int kDefaultFrom = 40;
    static constexpr int kDefaultTo = 64;
    static constexpr int kPitchItems = 127;

    struct PitchSelector : SettingSelector
    {
        explicit PitchSelector(std::atomic<int>& bound);
    };

    PitchFilterModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;

    int GetFrom() const { return from.load(std::memory_order_relaxed); }
    int GetTo() const { return to.load(std::memory_order_relaxed); }
    PitchSelector& LowPitchSelector() { return lowSelector; }
    PitchSelector& HighPitchSelector() { return highSelector; }

private:
    std::atomic<int> from { kDefaultFrom };
    std::atomic<int> to { kDefaultTo };
    PitchSelector lowSelector { from };
    PitchSelector highSelector { to };
    Texture* lowTexture = nullptr;
    Texture* highTexture = nullptr;
};
