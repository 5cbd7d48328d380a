#pragma once
// The base of the Delay, Flanger and Chorus: up to two mono units (left or mono, right) rebuilt
// for every sample rate, a small numbered parameter interface over the knobs, the binary
// parameter record and the dry/wet mix of the units with the input.
//
// Threads: units are built in SetSampleRate, on the thread that installs the module, never while
// its audio step runs. SetParameter may come from the panel (render thread): effects keep what it
// sets as whole values (atomics) and their audio step applies them to the units at block start.

#include "modules/effects/SteppedFace.h"
#include "modules/effects/atk/ATKMonoUnit.h"
#include "modules/framework/VoderirModule.h"

#include <cstdint>
#include <memory>
#include <string>

class ATKEffect : public VoderirModule
{
public:
    static constexpr int kCategory = 1;
    static constexpr int kScratch = 256; // the largest block a signal buffer carries
    static constexpr int kHighestRate = 384000;

    explicit ATKEffect(ModuleAPI& api);
    ~ATKEffect() override;

    bool LoadBinary(const uint8_t* bytes, int size) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;

    virtual int ModuleId() = 0;
    virtual void BuildUnits(int rate) = 0;
    virtual int NumParameters() = 0;
    virtual void SetParameter(int index, double value) = 0;
    // In place: stereo through both units, mono through the left unit, other kinds unchanged.
    virtual void ProcessDryWet(SignalBuffer& buffer, float dry, float wet);

    // The face of one of the effect's own parameters.
    virtual SteppedFace Describe(int i, bool focused) = 0;
    // Own parameters by Describe, the rest up to 7 blank, higher ones as the base draws them.
    void DrawParameter(int i, Texture* tex, bool focused) override;

    int GetSampleRate() const { return sampleRate; }
    ATKMonoUnit* GetLeftUnit() const { return left.get(); }
    ATKMonoUnit* GetRightUnit() const { return right.get(); }

    // Rates the units are built for; at any other the effect builds none and passes its input.
    static bool IsUsableRate(int rate) { return rate > 0 && rate <= kHighestRate; }
    // A block's sample count as far as the scratch arrays reach.
    static int BlockCount(int32_t count);
    // Non-finite samples become 0: one NaN would circulate in a feedback line for good.
    static void ScrubNonFinite(float* samples, int count) noexcept;

protected:
    // The knobs' saved state (SaveParameters writes it) read back, each knob read also set
    // through SetParameter. A block without them leaves the effect at its initial settings.
    bool LoadKnobs(const LoadData& data, const ParameterKey* saved, int count);
    // A knob driven by a cable or a modulation: its value on the processing table this block (in
    // 0..1), so the effect follows it without a knob move. False for a plain knob.
    bool ReadModulated(int i, float& x) const noexcept;

    struct KnobPlace
    {
        int parameter;
        Bounds bounds;
    };
    // One knob per place, in order: a knob change goes to SetParameter at once; the dry/wet knob's
    // face glows with its value and it alone is registered for cables.
    void DrawKnobs(const Sprite& parent, MouseState& mouse, const KnobPlace* places, int count, int dryWet);
    // A knob label with the value over 0..highest, a caption and an optional value text.
    SteppedFace KnobFace(int i, bool focused, const char* caption, float highest, const std::string& text);
    // "DRY / WET": the plain caption while a cable drives it, else the value over the base range.
    SteppedFace DryWetFace(int i, bool focused);

    int sampleRate = 0;
    std::unique_ptr<ATKMonoUnit> left;
    std::unique_ptr<ATKMonoUnit> right;
};
