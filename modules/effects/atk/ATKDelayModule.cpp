/*
 * Echoes each channel through its own comb line and keeps the knobs in two forms: the modulations
 * table, which the panel shows and Save writes, and atomics, from which ApplySettings sets the
 * lines. SetParameter clamps values on their way to the atomics. Load fills only the table, so
 * loaded values reach the lines when BuildUnits next runs and passes the table through
 * SetParameter. Dry/wet has no atomic; ProcessAudio reads it from the processing table each block.
 */
#include "modules/effects/atk/ATKDelayModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "dsp/FixedCombLine.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/atk/ATKMonoDelay.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kDryWetFlags = 4;

// 0..1; NaN reads as 0.
double Unit(double x)
{
    // The comparison is false for NaN, which sends it to the 0 branch; std::min alone would not
    // settle it.
    return x > 0.0 ? std::min(x, 1.0) : 0.0;
}
}

ATKDelayModule::ATKDelayModule(ModuleAPI& moduleApi, const LoadData& data) : ATKEffect(moduleApi)
{
    if (modulations != nullptr)
    {
        modulations[kDelayTime].SetValue(0.5);
        modulations[kFeedback].SetValue(0.25);
        modulations[kDryWet].SetValue(1.0);
        modulations[kSlapback].SetValue(0.0);
    }
    api.SetParameterFlags(0, kDryWet, kDryWetFlags);
    // Restoring comes after the defaults, which would otherwise overwrite the saved values.
    RestoreState(data);
}

void ATKDelayModule::BuildUnits(int rate)
{
    right.reset();
    left.reset();
    sampleRate = rate;
    if (IsUsableRate(rate))
    {
        for (auto* unit : { &left, &right })
        {
            auto delay = std::make_unique<ATKMonoDelay>();
            delay->SetSampleRate(rate);
            // This must follow SetSampleRate, which creates the line and sets its blend to 0.
            delay->GetLine()->SetBlend(1.0f);
            *unit = std::move(delay);
        }
    }
    // This runs even when the rate is unusable and no units exist, so the atomics match the table
    // in either case.
    if (modulations != nullptr)
        for (int i = 0; i < NumParameters(); ++i)
            SetParameter(i, modulations[i].Value());
    ApplySettings();
}

void ATKDelayModule::SetParameter(int index, double x)
{
    switch (index)
    {
        case kDelayTime:
        {
            // The clamped time also goes back to the knob, so a knob turned to 0 reads 50MS, the
            // delay actually used.
            const double t = std::max(Unit(x), kShortestTime);
            if (modulations != nullptr)
                modulations[kDelayTime].SetValue(t);
            delayTime.store(t);
            break;
        }
        case kFeedback:
        {
            // Feedback has two limits: a knob at 1.0 is stored as 0.999, while the line receives
            // at most 0.9.
            const double f = std::min(Unit(x), kLargestStoredFeedback);
            if (modulations != nullptr)
                modulations[kFeedback].SetValue(f);
            feedback.store(std::min(float(f), kLargestFeedback));
            break;
        }
        // The table takes the value as given; ProcessAudio limits it to 0..1 when it mixes.
        case kDryWet:
            if (modulations != nullptr)
                modulations[kDryWet].SetValue(x);
            break;
        case kSlapback:
            if (modulations != nullptr)
                modulations[kSlapback].SetValue(x);
            slapback.store(float(Unit(x)));
            break;
        default:
            break;
    }
}

FixedCombLine* ATKDelayModule::GetLine(int channel) const
{
    const ATKMonoUnit* unit = channel == 0 ? left.get() : right.get();
    // The cast relies on BuildUnits filling both units with ATKMonoDelay objects. Any channel
    // other than 0 means the right one.
    return unit != nullptr ? static_cast<const ATKMonoDelay*>(unit)->GetLine() : nullptr;
}

void ATKDelayModule::ApplySettings() noexcept
{
    // The time is truncated to whole samples: 0.5 s at 48000 Hz is 24000. SetParameter holds it to
    // 1 s at most, so it stays within the line's one second plus 100 samples.
    const int d = int(delayTime.load() * double(sampleRate));
    const float f = feedback.load();
    const float a = slapback.load();
    for (int channel = 0; channel < 2; ++channel)
        if (FixedCombLine* line = GetLine(channel))
        {
            line->SetDelay(d);
            line->SetFeedback(f);
            line->SetFeedforward(a);
        }
}

const VoderirFrame* ATKDelayModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    ApplySettings();
    // Reading the processing table lets a modulated mix take effect without a knob move. With no
    // table the output is fully wet.
    const float w = processModulations != nullptr ? float(Unit(processModulations[kDryWet].Value())) : 1.0f;
    ProcessDryWet(audio, 1.0f - w, w);
    return frame;
}

bool ATKDelayModule::Save(ByteBuffer& writer, FileTree*)
{
    // Dry/wet goes through WriteParameter because it may be a cable; the other three are written
    // as plain numbers, or as 0 without a table.
    WriteParameter(writer, "drywet", kDryWet);
    const double none = 0.0;
    writer.AppendKeyFloat("delaytime : ", modulations != nullptr ? modulations[kDelayTime].Value() : none, true);
    writer.AppendKeyFloat("feedback : ", modulations != nullptr ? modulations[kFeedback].Value() : none, true);
    writer.AppendKeyFloat("slapback : ", modulations != nullptr ? modulations[kSlapback].Value() : none, true);
    return true;
}

bool ATKDelayModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    for (const auto& child : data.tree->children)
    {
        // A key with no value reads as 0, and a number outside 0..1 is clamped, so "feedback : 2"
        // loads as 1.
        const auto number = [&] { return child->children.empty() ? 0.0 : Unit(child->children.front()->AsFloat()); };
        int i = -1;
        if (child->name == "delaytime")
            i = kDelayTime;
        else if (child->name == "feedback")
            i = kFeedback;
        else if (child->name == "slapback")
            i = kSlapback;
        else if (child->name == "drywet")
            ReadParameter(*child, kDryWet, ModulationDesc(ModulationDesc::ZERO));
        // Dry/wet leaves i at -1, as do unknown names, so neither is overwritten here. Keys that
        // are absent keep their current values.
        if (i >= 0 && modulations != nullptr)
            modulations[i].SetValue(number());
    }
    return true;
}

std::string ATKDelayModule::TimeText(double seconds)
{
    // Rounding comes before the choice of unit, so 0.9996 s becomes 1000 ms and reads "1.0SEC"
    // rather than "1000MS". Unit caps the time at one second, which makes that the longest text.
    const int ms = int(std::lround(Unit(seconds) * 1000.0));
    char text[24];
    if (ms <= 999)
        std::snprintf(text, sizeof(text), "%dMS", ms);
    else
        std::snprintf(text, sizeof(text), "%d.%dSEC", ms / 1000, (ms - 1000) / 100);
    return text;
}

void ATKDelayModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    static constexpr KnobPlace places[] = {
        { kDelayTime, { 0.2f, 0.38f, 0.6f, 0.28f } },
        { kFeedback, { 0.025f, 0.11f, 0.45f, 0.22f } },
        { kDryWet, { 0.2f, 0.71f, 0.6f, 0.28f } },
        { kSlapback, { 0.525f, 0.11f, 0.45f, 0.22f } },
    };
    DrawKnobs(parent, mouse, places, 4, kDryWet);
}

SteppedFace ATKDelayModule::Describe(int i, bool focused)
{
    // The index is checked before the table is read, so an unknown parameter reaches the default
    // case and gets an empty face.
    const float value = modulations != nullptr && i >= 0 && i < kNumParameters ? float(modulations[i].Value()) : 0.0f;
    switch (i)
    {
        case kDelayTime: return KnobFace(i, focused, "DELAY TIME", 1.0f, TimeText(value));
        case kFeedback: return KnobFace(i, focused, "FEEDBACK", value, {});
        case kSlapback: return KnobFace(i, focused, "SLAPBACK", value, {});
        case kDryWet: return DryWetFace(i, focused);
        default: return {};
    }
}
