/*
 * Filters audio through a state-space ladder whose settings come from four table parameters. Raw
 * values pass through the static laws, which replace non-finite numbers and limit the range before
 * anything reaches the filter. SetSampleRate must have supplied a positive rate before
 * ProcessAudio does any filtering, because the cutoff angle divides by it. Saving and loading
 * share one table of keys, while drawing reads a different modulation table from the audio path.
 */
#include "modules/synths/WernerMoogModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/synths/LadderLanes.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;

double Limited(double v, double low, double high)
{
    // std::clamp alone would let NaN through. Infinity of either sign also gives the lower end,
    // not the nearer one.
    return std::isfinite(v) ? std::clamp(v, low, high) : low;
}

struct SavedParameter
{
    const char* key;
    int index;
};
// Save and Load both walk this table, so a key and its index stay paired; renaming a key would
// make patches that use the old one lose that value.
constexpr SavedParameter kSaved[] = { { "cutoff", WernerMoogModule::kCutoff },
                                      { "resonance", WernerMoogModule::kResonance },
                                      { "damping", WernerMoogModule::kDamping },
                                      { "drive", WernerMoogModule::kDrive } };

// The largest input magnitude taken in: far above any audio, low enough that 5 x and the
// oversampler's gain stay finite in single precision.
constexpr float kInputLimit = 1e6f;
}

WernerMoogModule::WernerMoogModule(ModuleAPI& moduleApi, const LoadData& data)
    : VoderirModule(moduleApi, 1), filter(std::make_unique<StateSpaceLadderFilter>())
{
    RestoreState(data);
}

WernerMoogModule::~WernerMoogModule() = default;

double WernerMoogModule::CutoffHz(double value)
{
    // Equal steps of the value are equal musical intervals: 0.5 gives 20 * sqrt(1000), about 632
    // Hz.
    return 20.0 * std::pow(1000.0, Limited(value, 0.0, 1.0));
}

double WernerMoogModule::Resonance(double value)
{
    return Limited(value, 0.0, 1.0);
}

double WernerMoogModule::Damping(double value)
{
    return Limited(value, 0.25, 1.25);
}

double WernerMoogModule::Drive(double value)
{
    // The inner power makes the drive rise quickly at the low end: it reaches 1 at a value of
    // about 0.12 and about 3.9 at 0.5.
    return 0.1 * std::pow(100.0, std::pow(Limited(value, 0.0, 1.0), 0.33));
}

double WernerMoogModule::Makeup(double drive)
{
    // Drives below 1 keep a makeup of 1; a drive of 10 gives about 5.6.
    return std::max(std::pow(drive, 0.75), 1.0);
}

double WernerMoogModule::Angle(double hz, int sampleRate)
{
    // The angle is pi * hz over the oversampled rate: 20 kHz at a 48 kHz base rate, oversampled
    // twice, gives about 0.65. The cap below takes over when a low base rate would push the angle
    // too high.
    const double w = hz / (double(1 << StateSpaceLadderFilter::kOversamplingIndex) * sampleRate) * kPi;
    return std::min(w, StateSpaceLadderFilter::kHighestW);
}

double WernerMoogModule::Parameter(int i) const
{
    // Without a table the zeros become 20 Hz, no resonance, damping 0.25 and drive 0.1 through the
    // laws.
    return processModulations != nullptr ? processModulations[i].Value() : 0.0;
}

void WernerMoogModule::PaintBackground(const std::string&) {}

void WernerMoogModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent&)
{
    // Resonance gets no knob, yet it is still saved, loaded and passed to the filter.
    DrawKnob(parent, mouse, kDrive, Bounds { 0.15f, 0.02f, 0.7f, 0.52f }, 1.0f);
    DrawKnob(parent, mouse, kCutoff, Bounds { 0.03f, 0.58f, 0.44f, 0.4f }, 1.0f);
    DrawKnob(parent, mouse, kDamping, Bounds { 0.53f, 0.58f, 0.44f, 0.4f }, 1.0f);
}

void WernerMoogModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    const double v = modulations != nullptr && i >= 0 && i < kTableSize ? modulations[i].Value() : 0.0;
    tex->DrawValueLabel(float(Limited(v, 0.0, 1.0)), 0.0f, 1.0f, focused, Style(), "...", nullptr, 0);
}

bool WernerMoogModule::Save(ByteBuffer& writer, FileTree*)
{
    for (const SavedParameter& p : kSaved)
        WriteParameter(writer, p.key, p.index);
    return true;
}

bool WernerMoogModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // Unknown children are ignored and a parameter without a child is not touched, so a tree that
    // matches nothing still counts as loaded.
    for (const auto& child : data.tree->children)
        for (const SavedParameter& p : kSaved)
            if (child->name == p.key)
                ReadParameter(*child, p.index, plain);
    return true;
}

void WernerMoogModule::SetSampleRate(bool, int sampleRate, int)
{
    // A refused rate leaves the previous rate and the filter's preparation in force.
    if (sampleRate <= 0)
        return;
    rate = sampleRate;
    filter->Prepare(float(sampleRate));
}

void WernerMoogModule::UpdateCoefficients()
{
    const double a = Damping(Parameter(kDamping));
    const double b = Resonance(Parameter(kResonance));
    const double w = Angle(CutoffHz(Parameter(kCutoff)), rate);
    filter->SetCoefficients(float(a), float(b), float(w));
    const double drive = Drive(Parameter(kDrive));
    filter->SetDrive(float(drive), float(Makeup(drive)));
}

const VoderirFrame* WernerMoogModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // Until a valid rate has arrived the filter is unprepared, so the audio passes through
    // unchanged.
    if (rate <= 0)
        return frame;
    // Done once before the samples, so the coefficients hold still for the whole block and
    // modulation moves them in block-sized steps.
    UpdateCoefficients();
    StateSpaceLadderFilter& f = *filter;
    FilterLadderLanes(audio, [&f](float x) {
        // The limit must come before the scaling, so that at most 5e6 in magnitude enters the
        // filter.
        return f.Process(kInputScale * std::clamp(x, -kInputLimit, kInputLimit)) / kInputScale;
    });
    return frame;
}
