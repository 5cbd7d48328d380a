/*
 * Turns the rows of a stored spectral model into sound, one frame at a time. The constructor sets
 * the key's defaults and the model, and CreateVoice places a voice in the storage it is given. A
 * voice's Render picks a model row from the note's age, blends two dynamic layers into one row of
 * levels, tilts and decays them, hands them to the partial groups and synthesises in steps of
 * kStep samples. Values that depend only on the frame's inputs are kept under keys and reused
 * while those inputs repeat. Voices share the module's model, the tables and the noise counter.
 */
#include "modules/synths/ROAM2Module.h"

#include "engine/SignalBlocks.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/synths/BuiltInInstrumentModels.h"
#include "render/MouseState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// Voices draw from this one counter, so two of them do not get the same numbers until its 32 bits
// wrap round. The noise of a note therefore depends on what has played before it in the process.
std::atomic<uint32_t> ROAM2Module::noiseCounter { 0 };

namespace roam_voice
{
using Voice = VoderirFrame::Voice;
constexpr int kPartials = InstrumentModel::kColumns;
constexpr float kTwoPiFloat = 6.28318530717958647f, kPiFloat = 3.14159265358979323f;
constexpr double kLn100 = 4.605170185988091; // ln(100)
constexpr float kLnLevelWobble = 0.1823216f;         // ln(1.2)
constexpr float kKnobColumnTop = 0.22f;                // as the base's knob column
constexpr int kMaxNoteDistance = 5;

struct KeySettings
{
    const char* key;
    const char* resource;
    bool piano;
};
const KeySettings kKeys[] = {
    { "Sax", "baritonesax.roam", false },
    { "Trombone", "basstrombone.roam", false },
    { "French Horn", "frenchhornsustain.roam", false },
    { "Clarinet", "clarinetsustain.roam", false },
    { "Bassoon", "bassoonsustain.roam", false },
    { "Cello", "numastrings.roam", false },
    { "E-Piano", "rhodes.roam", true },
    { "Piano", "steinway.roam", true },
};

// The gain of every level byte, and ln(max(k, 1)) for the spectral tilt.
struct Tables
{
    float gain[256];
    float logPartial[kPartials];
    float levelWobble[kPartials]; // ln(1.2) x sqrt(k)
    Tables()
    {
        // Bytes are steps of 0.4 dB with 250 at 0 dB: 255 is +2 dB, 200 is -20 dB and 0 is -100
        // dB. ReadLayerRow goes back to bytes on the same scale.
        for (int b = 0; b < 256; ++b)
            gain[b] = DBToGain(float(b - 250) / 2.5f, -100.0f);
        for (int k = 0; k < kPartials; ++k)
        {
            logPartial[k] = std::log(float(std::max(k, 1)));
            levelWobble[k] = kLnLevelWobble * std::sqrt(float(k));
        }
    }
};
const Tables& SharedTables()
{
    static const Tables tables;
    return tables;
}

float UnitValue(float x)
{
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; // NaN gives 0
}

// The highest harmonic that stays within 20 kHz: at 440 Hz, floor(45.45) = 45. A voice asks once,
// when it is made, so later bends do not move its limit.
int PartialLimitFor(const Voice& voice)
{
    const float pitch = voice.Pitch();
    if (voice.note < 0 || voice.note > 127 || !std::isfinite(pitch))
        return 0;
    return int(std::min(127.0, std::floor(20000.0 / PitchToHz(pitch))));
}

// The model row of a note's frame: one row per 256 samples from row 1, then the sustain part
// (rows 599 down to 100 and up again) once, then row 599 held; piano models hold 599 at once.
int ModelRow(int age, int n, bool piano)
{
    age = std::max(age, 0);
    // With n = 64 a row lasts 4 frames: ages 0 to 3 read row 1 and age 4 reads row 2. From n = 256
    // up, each frame moves on one row and age 0 reads row 0. n must be above 0, which Render
    // checks first.
    int i = n <= 255 ? age / (256 / n) + 1 : age;
    if (i >= 600)
    {
        // For example, 600 gives 599, 1099 and 1100 both give 100, and 1599 gives 599 again, so
        // neither turn jumps.
        if (piano || i >= 1600)
            i = 599;
        else if (i <= 1099)
            i = 1199 - i;
        else
            i = i - 1000;
    }
    return std::clamp(i, 0, InstrumentModel::kRows - 1);
}
}

using namespace roam_voice;

ROAM2Module::ROAM2Module(ModuleAPI& moduleApi, const std::string& key, const LoadData&)
    : ROAM2Module(moduleApi, key, nullptr)
{
}

ROAM2Module::ROAM2Module(ModuleAPI& moduleApi, const std::string& key, std::shared_ptr<const InstrumentModel> given)
    : BaseMOD(moduleApi, false, sizeof(ROAMVoice))
{
    static_assert(alignof(ROAMVoice) <= kVoiceAlignment);
    // The first call builds the tables, so doing it here keeps that work out of the voices'
    // Render.
    SharedTables();
    if (modulations != nullptr)
    {
        modulations[kSpread].SetValue(0.2);
        modulations[kRelease].SetValue(0.1);
    }
    // This follows the two defaults above because "Piano" overwrites them.
    ApplyKey(key);
    // A null model asks for the built-in one. An unknown key gets an empty model instead of null,
    // as NearestNote and GetModel dereference the pointer unchecked.
    if (given == nullptr)
    {
        const char* resource = ModelResourceFor(key);
        given = resource != nullptr ? BuiltInInstrumentModel(resource) : std::make_shared<const InstrumentModel>();
    }
    model = std::move(given);
}

const char* ROAM2Module::ModelResourceFor(const std::string& key)
{
    for (const KeySettings& k : kKeys)
        if (key == k.key)
            return k.resource;
    return nullptr;
}

void ROAM2Module::ApplyKey(const std::string& key)
{
    for (const KeySettings& k : kKeys)
        if (key == k.key)
            pianoBehaviour = k.piano;
    if (key == "Piano")
    {
        if (modulations != nullptr)
        {
            modulations[kSpread].SetValue(0.1);
            modulations[kRelease].SetValue(0.5);
        }
        bendRange = 0; // every change of semitone starts the note again
    }
}

// The voice is built in place and keeps a reference to this module, so the module must outlive it.
BaseMOD::GeneratorVoice* ROAM2Module::CreateVoice(const Voice& voice, void* storage)
{
    return new (storage) ROAMVoice(*this, voice);
}

int ROAM2Module::NearestNote(int bank, int note) const
{
    if (note < 0 || note > 127)
        return -1;
    // The search widens one semitone at a time and tries the lower side first: with 58 and 62
    // stored, note 60 finds 58.
    for (int distance = 0; distance <= kMaxNoteDistance; ++distance)
        for (int candidate : { note - distance, note + distance })
            if (candidate >= 20 && model->Find(bank, candidate) != nullptr)
                return candidate;
    return -1;
}

PanelAppearance ROAM2Module::Apperance()
{
    return VoderirModule::Apperance();
}

VoderirModule::ParameterFace ROAM2Module::DescribeParameter(int i, bool focused)
{
    if (i == kSwitch || i == 1)
        return VoderirModule::DescribeParameter(i, focused);
    ParameterFace face = BaseMOD::DescribeParameter(i, focused);
    if (i < 0 || i >= kNumParameters || (i >= kStrike && i <= kGlide))
        return face;
    face.caption = i == kSpread ? "SPREAD" : i == kRelease ? "RELEASE" : "";
    face.text.clear();
    return face;
}

void ROAM2Module::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawFace(tex, DescribeParameter(i, focused));
}

void ROAM2Module::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    BaseMOD::DrawControls(parent, mouse, page);
    // SPREAD and RELEASE share the top place that STRIKE leaves free; the power switch takes
    // the bottom one, GLIDE's.
    const float height = (1.0f - kKnobColumnTop) / 4.0f;
    const int knobs[2] = { kSpread, kRelease };
    const float meterOf[2] = { 0.0f, GetMeters().released };
    for (int k = 0; k < 2; ++k)
    {
        const int p = knobs[k];
        const Sprite knob = api.MakeSprite(parent, Bounds { 0.5f * float(k), kKnobColumnTop, 0.5f, height }, 0.0f);
        if (modulations != nullptr)
            api.Knob(knob, p, modulations[p], mouse);
        if (Texture* t = parameterTextures[p])
            api.DrawSprite(knob, t, 0.0f, meterOf[k]);
        api.RegisterWidget(api.GetHost(), p, knob);
    }
    // Height is 0.195, so the switch starts at 0.805 and reaches the end of the column.
    const Sprite power = api.MakeSprite(parent, Bounds { 0.0f, kKnobColumnTop + 3.0f * height, 1.0f, height }, 0.0f);
    DrawSwitch(power, parameterTextures[kSwitch], kSwitch, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kSwitch, power);
}

ROAM2Module::ROAMVoice::ROAMVoice(const ROAM2Module& owner, const Voice& voice)
    : module(owner), partialLimit(PartialLimitFor(voice))
{
}

// Below pressure 0.5 banks 0 and 1 are blended, from 0.5 up banks 1 and 2; where bank 1 has no
// note near enough, the remaining outer bank replaces it. Pressure 0.25 gives w = 0.5 and each
// layer a gain of 0.707. If only one side is found it is copied at full level, and with neither
// the row stays zero.
void ROAM2Module::ROAMVoice::ReadLayerRow(int row, float pressure)
{
    // The row depends on the note and not on its bend, so a bent note can reuse it. INT_MIN marks
    // a pitch that is not finite.
    const int note = std::isfinite(copy.Pitch()) ? copy.note : INT_MIN;
    if (row == layerKey.row && note == layerKey.note && pressure == layerKey.pressure)
        return;
    layerKey = { row, note, pressure };
    std::fill(std::begin(layerRow), std::end(layerRow), uint8_t(0));
    if (note == INT_MIN)
        return;
    auto nearest = [&](int bank) { return module.NearestNote(bank, note); };
    int lowerBank = -1, upperBank = -1, lower = -1, upper = -1;
    float w = 0.0f;
    if (pressure < 0.5f)
    {
        lowerBank = 0;
        lower = nearest(0);
        upperBank = 1;
        upper = nearest(1);
        if (upper < 0)
        {
            upperBank = 2;
            upper = nearest(2);
        }
        w = 2.0f * pressure;
    }
    else
    {
        lowerBank = 1;
        lower = nearest(1);
        if (lower < 0)
        {
            lowerBank = 0;
            lower = nearest(0);
        }
        upperBank = 2;
        upper = nearest(2);
        w = 2.0f * pressure - 1.0f;
    }
    const InstrumentModel& m = module.GetModel();
    // Find cannot give null here, since NearestNote returns only notes it has found in that same
    // bank. The row offset relies on ModelRow's clamp.
    const uint8_t* low = lower >= 0 ? m.Find(lowerBank, lower)->amplitude.data() + size_t(row) * kPartials : nullptr;
    const uint8_t* high = upper >= 0 ? m.Find(upperBank, upper)->amplitude.data() + size_t(row) * kPartials : nullptr;
    if (low != nullptr && high != nullptr)
    {
        // The equal-power crossfade of the two layers' levels.
        const float* gain = SharedTables().gain;
        const float gl = std::sin((1.0f - w) * kPiFloat * 0.5f), gu = std::sin(w * kPiFloat * 0.5f);
        for (int k = 0; k < kPartials; ++k)
        {
            const float g = gain[low[k]] * gl + gain[high[k]] * gu;
            const float b = GainToDB(g, -100.0f) * 2.5f + 250.0f;
            // The nearest whole number, halves up: for 0..255 the same as std::lround (the sum
            // in double is exact).
            layerRow[k] = b < 0.0f ? 0 : b > 255.0f ? 255 : uint8_t(int(double(b) + 0.5));
        }
    }
    else if (low != nullptr || high != nullptr)
        std::copy(low != nullptr ? low : high, (low != nullptr ? low : high) + kPartials, layerRow);
}

void ROAM2Module::ROAMVoice::SetCoefficients(float f, float spread, const float* a)
{
    // Levels are copied even when the keys below match, because they also change with pressure,
    // brightness, model row and release.
    for (int gi = 0; gi < kGroups; ++gi)
        for (int ch = 0; ch < 2; ++ch)
            std::copy(a + kLanes * gi, a + kLanes * gi + kLanes, groups[gi].level[ch]);
    if (f == frequencyKey && spread == spreadKey)
        return;
    frequencyKey = f;
    spreadKey = spread;
    // At spread 0 both b and g are 1 and their complements 0, so the random walks hold their
    // values and take in no new noise.
    const float v = spread * spread;
    const float b = std::exp(-kTwoPiFloat * 0.06f * v);
    const float* wobble = SharedTables().levelWobble;
    for (int gi = 0; gi < kGroups; ++gi)
    {
        Group& group = groups[gi];
        group.b = b;
        group.bComplement = 1.0f - b;
        for (int j = 0; j < kLanes; ++j)
        {
            const int k = kLanes * gi + j;
            // q is in cycles per sample, capped at 0.99. c shrinks as q times k grows, so higher
            // partials follow a new level faster; partial 0 has c = 1 and never takes one in.
            const float q = std::min(0.99f, f * float(k));
            const float g = std::exp(-kTwoPiFloat * v * q), c = std::exp(-kPiFloat * q * float(k));
            for (int ch = 0; ch < 2; ++ch)
            {
                group.frequency[ch][j] = q;
                group.wobble[ch][j] = wobble[k];
                group.g[ch][j] = g;
                group.gComplement[ch][j] = 1.0f - g;
                group.c[ch][j] = c;
                group.cComplement[ch][j] = 1.0f - c;
            }
        }
    }
}

void ROAM2Module::ROAMVoice::Render(const Voice* voice, const StereoBlock&, StereoBlock& output, const float* level,
                                    const float*, int n)
{
    n = std::min(n, kMaxSignalSamples);
    if (n <= 0)
        return;
    if (voice != nullptr)
        copy = *voice;
    else
    {
        // Without a voice the note has ended. The last copy stays in use and its age runs on, so
        // the model row keeps moving through the release.
        ++releaseFrames;
        if (copy.age < INT_MAX)
            ++copy.age;
    }
    const double r = module.GetSampleRate();
    if (!(r > 0.0))
        return;

    const ModulationDesc* table = module.GetProcessModulations();
    const float beat = module.GetBeatPosition();
    // The frame's start in samples: age 3 with n = 64 gives 128. The product is made in 64 bits so
    // that a long note stops at INT_MAX instead of overflowing.
    const int position = int(std::min<int64_t>(INT_MAX, int64_t(std::max(copy.age - 1, 0)) * n));
    auto value = [&](int p) {
        return table != nullptr ? UnitValue(table[p].ValueForVoice(&copy, position, float(r), beat)) : 0.0f;
    };
    const float pressure = value(kPressure), brightness = value(kBrightness), spread = value(kSpread),
                release = value(kRelease);
    float f = float(PitchToHz(copy.Pitch()) / r);
    if (!std::isfinite(f))
        f = 0.0f;

    modelRow = ModelRow(copy.age, n, module.HasPianoBehaviour());
    ReadLayerRow(modelRow, pressure);

    const Tables& tables = SharedTables();
    float* a = levels;
    float before = 0.0f, after = 0.0f;
    const float tilt = brightness - 0.5f;
    // Brightness 0.5 leaves the spectrum as it is; 1 multiplies partial k by sqrt(k), so partial 4
    // doubles, and 0 halves it. The negated comparison also lets the initial NaN key through.
    if (!(tilt == tiltKey))
    {
        tiltKey = tilt;
        for (int k = 0; k < kPartials; ++k)
            tiltFactors[k] = std::exp(tilt * tables.logPartial[k]);
    }
    for (int k = 0; k < kPartials; ++k)
    {
        const float g = tables.gain[layerRow[k]];
        before += g;
        a[k] = g * tiltFactors[k];
        after += a[k];
    }
    // This takes back part of the tilt's change in loudness: if the levels summed to 1 before and
    // 4 after, balance is 0.5 and the sum ends at 2. The lower bound avoids dividing by zero.
    const float balance = std::sqrt(before / kPartials) / std::max(0.0001f, std::sqrt(after / kPartials));
    for (int k = 0; k < kPartials; ++k)
        a[k] *= balance;

    if (releaseFrames > 0)
    {
        // Every partial falls 40 dB in 10 x release x r / n + 1 of its own cycles.
        const double period = r / PitchToHz(copy.note);
        // With release 0.5, r = 48000 and n = 256 the fall takes 938.5 cycles, about 2.1 s for
        // partial 1 at 440 Hz and half that for partial 2.
        const double periods = double(releaseFrames) * n / period;
        const double lnDecay = -kLn100 / (10.0 * release * r / n + 1.0);
        int highest = 0;
        for (int k = 1; k < kPartials; ++k)
        {
            a[k] *= float(std::exp(lnDecay * k * periods));
            if (a[k] > 0.001f)
                highest = k;
        }
        // The limit only ever falls, so groups whose partials have faded to 0.001 or less drop out
        // of the work below.
        partialLimit = std::min(partialLimit, highest);
    }

    const int steps = n / kStep;
    if (steps > 0)
        SetCoefficients(f, spread, a);
    for (int s = 0; s < steps; ++s)
    {
        // The order matters: StartStep turns the last target into the new start and clears the
        // target, UpdateGroups sets the target again, and SynthesiseStep ramps from one to the
        // other.
        roam_partials::StartStep(groups, kGroups);
        // Whole groups are run: limit 45 gives 12 groups, partials 0 to 47, and limit 0 still
        // gives one.
        const int count = std::min(kGroups, (partialLimit + 4) / 4);
        if (count > 0)
        {
            // One fetch for the step's groups: on one thread the same numbers as one per group.
            const uint32_t counter = noiseCounter.fetch_add(64u * uint32_t(count), std::memory_order_relaxed);
            roam_partials::UpdateGroups(groups, count, counter);
        }
        roam_partials::SynthesiseStep(groups, std::max(1, count), output.left + kStep * s, output.right + kStep * s);
    }
    for (int i = 0, end = std::min(int(output.count), n); i < end; ++i)
    {
        output.left[i] *= level[i];
        output.right[i] *= level[i];
    }
}
