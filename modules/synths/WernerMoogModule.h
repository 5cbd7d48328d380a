#pragma once
// "ZAVE Filter": the oversampled state-space ladder with cutoff, resonance, damping and drive,
// read from the module's processing table at every block. The panel has three knobs on its own
// surface (drive large above, cutoff and damping below), no header, body or power switch; the four
// parameters are saved with the patch.

#include "modules/framework/VoderirModule.h"
#include "modules/synths/StateSpaceLadderFilter.h"

#include <memory>

class WernerMoogModule : public VoderirModule
{
public:
    static constexpr int kCutoff = 0, kResonance = 2, kDamping = 4, kDrive = 6;
    static constexpr float kInputScale = 5.0f; // the filter runs on 5 x, its output is divided back

    WernerMoogModule(ModuleAPI& api, const LoadData& data);
    ~WernerMoogModule() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // The parameter laws; a value that is no number counts as its range's lower end.
    static double CutoffHz(double value);   // 20 Hz x 1000^p: 20 Hz to 20 kHz
    static double Resonance(double value);  // 0..1
    static double Damping(double value);    // 0.25..1.25
    static double Drive(double value);      // 0.1 x 100^(p^0.33): 0.1 to 10
    static double Makeup(double drive);     // max(drive^0.75, 1)
    // The prewarp angle for a cutoff at a base rate, the filter running twice oversampled.
    static double Angle(double hz, int rate);

    const StateSpaceLadderFilter& GetFilter() const { return *filter; }
    int GetRate() const { return rate; }

private:
    void UpdateCoefficients();
    double Parameter(int i) const;

    int rate = 0;
    std::unique_ptr<StateSpaceLadderFilter> filter;
};
