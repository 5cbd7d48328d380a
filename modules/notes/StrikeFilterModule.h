#pragma once
// Passes only the notes that start with a strike of at least the threshold (a fraction of 128);
// weaker notes are held in the rejected frame. A note keeps its frame for its whole life.

#include "modules/notes/RoutingFilterModule.h"

class StrikeFilterModule : public RoutingFilterModule
{
public:
    static constexpr const char* kName = "Strike Filter";
    static constexpr int kThreshold = 2;

    StrikeFilterModule(ModuleAPI& api, const LoadData& data);

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    ParameterFace DescribeThreshold(bool focused) const;

    // The strongest strike among the last frame's input voices, over 128.
    float GetMeter() const { return meter.load(std::memory_order_relaxed); }

private:
    std::atomic<float> meter { 0.0f };
};
