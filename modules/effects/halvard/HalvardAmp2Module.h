#pragma once
// "Halvard AMP": splits the guitar into its tonal part, the harmonics of the notes the tracker
// reports, and its transient part, the residue without them. The transient part leaves on the
// left channel, the tonal part on the right, so that later modules can treat them apart. One
// splitter renderer follows each sounding note; renderers come from a pool made at construction.
// A preview: the panel says so, and the module has no parameters of its own.

#include "modules/effects/halvard/SplitterVoiceRenderer.h"
#include "modules/framework/VoderirModule.h"

#include <memory>

class HalvardAmp2Module : public VoderirModule
{
public:
    static constexpr int kPoolSize = 128;
    static constexpr int kNotes = 128;
    static constexpr int kSplitBlock = SplitterVoiceRenderer::kBlock;
    static constexpr uint32_t kDrawColour = 0xFFA09032;
    static constexpr const char* kStatus = "NOT WORKING YET!";
    static constexpr const char* kMaker = "VELMORA";
    static constexpr int kAboutLines = 8;
    static const char* const kAbout[kAboutLines];

    explicit HalvardAmp2Module(ModuleAPI& api);
    ~HalvardAmp2Module() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // The live renderers in creation order (a renderer that took over a note keeps its place).
    int LiveRenderers() const { return liveCount; }
    const SplitterVoiceRenderer& RendererAt(int i) const { return *live[i]; }
    const SplitterSettings& Settings() const { return settings; }

private:
    void Split(float* left, float* right, const VoderirFrame& frame, int count);
    void MatchVoices(const VoderirFrame& frame);
    SplitterVoiceRenderer* Take();

    SplitterSettings settings;
    Texture* status = nullptr;
    std::unique_ptr<SplitterVoiceRenderer[]> pool;
    SplitterVoiceRenderer* live[kPoolSize] = {};
    SplitterVoiceRenderer* spare[kPoolSize] = {};
    int liveCount = 0, spareCount = 0;
    float input[kSplitBlock] = {};
    double residual[kSplitBlock] = {};
    double tonal[kSplitBlock] = {};
};
