#pragma once
// Joins the rack's three chains A, B and C (lanes 0 to 2 of the output stage's lane signal) into
// the stereo output: a gain and an equal-power pan per chain, the sum of all lanes, the output
// gain; and for the panel a level and a pitch-locked picture of each chain. The note frame passes
// through unchanged.

#include "modules/effects/MixerScope.h"
#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirModule.h"

#include <optional>
#include <string>
#include <vector>

struct SlotInfo;

namespace Mixer
{
class MixerModule : public VoderirModule
{
public:
    static constexpr int kChains = 3;
    static constexpr int kOutput = 3;             // the output gain's parameter and gain index
    static constexpr int kFirstPan = 4;           // pans of chains A, B, C: parameters 4 to 6
    static constexpr int kAmpSlot = 3;            // the rack slot that marks the amp layout
    static constexpr int kFirstChainSlot = 5, kLastChainSlot = 31;
    static constexpr const char* kBlockNames[4] = { "chainA", "chainB", "chainC", "output" };

    MixerModule(ModuleAPI& api, const LoadData& data);
    ~MixerModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // What parameter i's texture shows; none for parameter 7.
    std::optional<SteppedFace> Describe(int i, bool focused);
    // Where a fader sits for a level in decibels (0 at or below -100 dB).
    static float FaderPositionOfDB(float dB);

    // The scale of the fader area: tick levels, and labels with their levels.
    struct ScaleLabel
    {
        const char* text;
        float dB;
    };
    static constexpr float kTickDB[8] = { 6, 3, 0, -3, -6, -12, -24, -120 };
    static constexpr ScaleLabel kScaleLabels[6] = { { "+6", 6 },     { "+0", 0 },     { "-6", -6 },
                                                     { "-12", -12 }, { "-24", -24 }, { "-90", -90 } };
    // The column captions: "MASTER" over the output always, the chain captions only in the amp
    // layout; empty where nothing is written.
    std::string ColumnCaption(int column) const;

    bool HasAmpLayout() const { return ampLayout; }
    int GetSampleRate() const { return sampleRate; }
    const Scope& GetScope() const { return scope; }
    const std::vector<SlotInfo*>& GetChainSlots() const { return chainSlots; }
    float TargetLeft(int i) const { return targetLeft[i]; }
    float TargetRight(int i) const { return targetRight[i]; }

private:
    void ComputeTargets();
    void RebuildChainSlots();
    float PanelGainValue(int i) const;
    // Bounds inside column (0 to 3) of the fader area, as bounds of the panel.
    Bounds PanelBounds(int column, const Bounds& inColumn) const;

    int sampleRate = 0;
    Bounds faderArea { 0.1f, 0.13f, 0.8f, 0.4f };
    int scopePointCount = Scope::kPoints;
    float scopePoints[kChains + 1][Scope::kPoints] = {}; // the output column's stay 0
    Scope scope;
    float targetLeft[4] = {}, targetRight[4] = {};
    float previousLeft[4] = {}, previousRight[4] = {};
    std::vector<SlotInfo*> chainSlots;
    bool ampLayout = false;
    Texture* meterTexture = nullptr;
};
}
