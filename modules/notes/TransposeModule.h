#pragma once
// Shifts every note by octaves, semitones and cents. Each output voice follows one input voice
// under an id of its own; when the shifted whole note of an input voice changes (its note, a knob
// or the switch), the output voice ends and a new one starts on the new note.

#include "modules/effects/SteppedFace.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/VoiceIdMap.h"

#include <cmath>
#include <optional>
#include <string>

class TransposeModule : public VoderirModule
{
public:
    static constexpr int kSemitones = 1, kCents = 2, kOctaves = 3, kSwitch = 7;
    static constexpr int kMaxVoices = 8;

    // The shift of one knob: its range is lowest..-lowest in steps of one.
    struct Knob
    {
        int parameter;
        const char* key;
        const char* caption;
        int lowest;
        float defaultValue;
        int Steps() const { return 1 - 2 * lowest; }
        // floor(v x (steps - 1) + lowest + 0.5); a value that is no number reads as 0.
        int Shift(double v) const;
    };
    static const Knob kKnobs[3]; // semitones, cents, octaves

    TransposeModule(ModuleAPI& api, const LoadData& data);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // "+7", "0", "-1".
    static std::string ShiftText(int shift);
    std::optional<SteppedFace> Describe(int i, bool focused);

    const VoderirFrame& StateFrame() const { return state; }
    int GetOctaves() const { return octaves; }
    int GetSemitones() const { return semitones; }
    int GetCents() const { return cents; }

private:
    struct Shift
    {
        bool on;
        float amount;
        double Note(int n) const { return on ? std::floor(double(float(n) + amount + 0.5f)) : double(n); }
        float Pitch(float p) const { return on ? p + amount : p; }
        bool Sounds(const VoderirFrame::Voice&) const { return true; }
    };

    VoderirFrame state;
    FrameVoiceIdMap voiceMap; // state id -> input id
    int octaves = 0, semitones = 0, cents = 0;
};
