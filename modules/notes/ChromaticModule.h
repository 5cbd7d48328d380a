#pragma once
// Turns bent notes into re-struck semitones: each input note gets a state note on a whole
// semitone, and a note that moves further than the allowed bend from its semitone ends and starts
// again on the new one. Two selectors choose the allowed bend and whether a re-struck note keeps
// the strike its input note began with. Nothing is saved: a reloaded module starts at the first items.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/SettingSelector.h"
#include "modules/notes/VoiceIdMap.h"

#include <atomic>

class ChromaticModule : public VoderirModule
{
public:
    static constexpr int kBendItems = 5, kStrikeItems = 2;
    enum StrikeMode : int { reevaluateStrike = 0, preserveStrike = 1 };

    struct MaxBendRangeSelector : SettingSelector
    {
        explicit MaxBendRangeSelector(ChromaticModule& m);
    };
    struct StrikeSelector : SettingSelector
    {
        explicit StrikeSelector(ChromaticModule& m);
    };

    ChromaticModule(ModuleAPI& api, const LoadData& data);

    // The two selectors as "bends" and "strike" lines; values out of range are clamped, a line
    // that is no number is ignored.
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    PanelAppearance Apperance() override;

    int GetMaxBend() const { return maxBend.load(std::memory_order_relaxed); }
    int GetStrikeMode() const { return strikeMode.load(std::memory_order_relaxed); }
    MaxBendRangeSelector& BendSelector() { return bendSelector; }
    StrikeSelector& GetStrikeSelector() { return strikeSelector; }
    const VoderirFrame& StateFrame() const { return state; }
    int GetSampleRate() const { return sampleRate; }

private:
    VoderirFrame state;
    VoiceIdMap voiceMap; // input id -> state id
    std::atomic<int> maxBend { 0 };
    std::atomic<int> strikeMode { reevaluateStrike };
    int sampleRate = 0;
    Texture* bendTexture = nullptr;
    Texture* strikeTexture = nullptr;
    MaxBendRangeSelector bendSelector { *this };
    StrikeSelector strikeSelector { *this };
};
