#pragma once
// Shapes the dynamics of the tracked notes: scales strike and pressure, weights them by pitch
// ("TONE"), compresses them with a power curve, holds the pressure so that it falls no faster than
// a chosen time, and scales the brightness and tilts each note's harmonic spectrum. Follows the
// input frame by voice id with a state frame of at most 8 notes.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"

#include <optional>

class DynamicsModule : public VoderirModule
{
public:
    static constexpr int kStrike = 0, kPressure = 1, kBrightness = 2, kCompress = 3, kHold = 4, kTone = 5;
    static constexpr int kMaxNotes = 8;

    DynamicsModule(ModuleAPI& api, const LoadData& data);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    // The face of a knob (0..5) or of the switch (7); nothing for the others.
    std::optional<ParameterFace> Describe(int i, bool focused);

    // The level after pitch weighting w (-1..1) and compression c at note n; 100 is full scale.
    static double LevelCurve(double level, double note, double w, double c);
    // The per-frame factor of a held level that falls to a tenth in holdMs.
    static double HoldFactor(double holdMs, double frameMs);

    const VoderirFrame& StateFrame() const { return state; }
    int GetSampleRate() const { return sampleRate; }

private:
    struct Settings
    {
        double strikeGain = 1.0, pressureGain = 1.0, brightness = 0.5, compression = 0.0, tone = 0.0, hold = 0.0;
    };
    Settings ReadSettings(float frameMs) const;
    void Follow(VoderirFrame::Voice& v, const VoderirFrame::Voice& in, const Settings& s, float ms, bool hold);
    void Admit(const VoderirFrame::Voice& in, const Settings& s, float ms);

    VoderirFrame state;
    int sampleRate = 0;
};
