/*
 * Turns panel parameters into fields of the tone record and draws the faders and knob that edit
 * them. Drawing and editing go through the modulations table, while GetToneSettings reads the
 * separate processModulations table, and both limit values to 0..1 before using them. The two
 * fader modules also record the loudest voice of each frame they are handed, and their panels read
 * that copy back to place the caps. Constructors set defaults before they call RestoreState, and
 * drawing skips textures or tables that are null.
 */
#include "modules/effects/halvard/HalvardToneModules.h"

#include "engine/PlayHeadInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr Bounds kWhole { 0.0f, 0.0f, 1.0f, 1.0f };
constexpr Bounds kFaderArea { 0.0f, 0.35f, 1.0f, 0.44f };
constexpr float kFaderAreaWidth = 0.96f;

// A NaN is the one value that differs from itself. It has to be caught first because std::clamp
// would hand it back unchanged; infinities do clamp, to 0 or 1.
double Limited(double v, double fallback)
{
    if (!(v == v))
        return fallback;
    return std::clamp(v, 0.0, 1.0);
}
}

int LoudestVoiceCopy::LoudestIndex(const VoderirFrame& frame)
{
    int best = -1;
    float loudest = 0.0f;
    for (int i = 0, n = frame.voices.LiveCount(); i < n; ++i)
    {
        const float level = frame.voices.voices[i].Level();
        const float l = level > 1.0f ? level : 1.0f; // at least 1; a level that is no number counts as 1
        // The strict comparison keeps the earlier voice on a tie: levels 0.2, 3 and 3 give index
        // 1. Testing best first lets a voice at the floor of 1 be chosen at all.
        if (best < 0 || l > loudest)
        {
            best = i;
            loudest = l;
        }
    }
    return best;
}

void LoudestVoiceCopy::Record(const VoderirFrame* frame) noexcept
{
    const int i = frame != nullptr ? LoudestIndex(*frame) : -1;
    // Without a frame or a live voice a default voice is published, so the panel doesn't go on
    // showing one that has ended.
    latest.Publish(i >= 0 ? frame->voices.voices[i] : VoderirFrame::Voice());
}

VoderirFrame::Voice LoudestVoiceCopy::Read() const noexcept
{
    return latest.Read();
}

HalvardToneModule::HalvardToneModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1)
{
    if (modulations != nullptr)
        for (int i = 0; i < kDefaultedParameters; ++i)
            modulations[i].SetValue(0.5);
}

void HalvardToneModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    const Canvas2::Style& style = Style();
    if (headerTexture != nullptr)
        headerTexture->DrawText(kCaption, Bounds { 0.0f, 0.44f, 1.0f, 0.5f }, style.labelColor, 1, style.font);
    // meterBackground is still null in a module that creates none, as in the whammy, and the call
    // then does nothing.
    PaintMeterBackground(meterBackground);
}

void HalvardToneModule::SetSampleRate(bool, int rate, int)
{
    // Relaxed order is enough because the rate stands alone: no other data is published along with
    // it.
    sampleRate.store(rate, std::memory_order_relaxed);
}

double HalvardToneModule::ProcessValue(int parameter, double fallback) const
{
    if (processModulations == nullptr)
        return fallback;
    return Limited(processModulations[parameter].Value(), fallback);
}

float HalvardToneModule::FaderValue(int parameter) const
{
    return FaderValue(parameter, loudest.Read());
}

float HalvardToneModule::FaderValue(int parameter, const VoderirFrame::Voice& voice) const
{
    if (modulations == nullptr || parameter < 0 || parameter >= kTableSize)
        return 0.0f;
    // Age counts in steps of 128 samples, the first step being sample 0: age 0 or 1 gives 0, age 3
    // gives 256. Widening before the arithmetic and capping at INT_MAX / 128 keeps the product
    // within int, at most 2147483520.
    const long long samples = std::clamp((long long) voice.age - 1, 0LL, (long long) INT_MAX / 128) * 128;
    const float beat = float(api.GetPlayHead().beats);
    const float v = modulations[parameter].ValueForVoice(&voice, int(samples), float(sampleRate.load()), beat);
    // A modulation result that is NaN puts the cap at the bottom.
    return float(Limited(v, 0.0));
}

Bounds HalvardToneModule::CapBounds(float value)
{
    // The top edge moves only over the height the cap leaves free: value 0 puts it at 0.8, 0.5 at
    // 0.4 and 1 at 0, so the cap never leaves its column.
    return Bounds { 0.0f, (1.0f - kCapHeight) * (1.0f - std::clamp(value, 0.0f, 1.0f)), 1.0f, kCapHeight };
}

void HalvardToneModule::DrawFaderColumn(const Sprite& column, int parameter, const VoderirFrame::Voice& voice,
                                        MouseState& mouse)
{
    DrawSprite(column, meterBackground);
    if (modulations != nullptr)
    {
        // The slide spans the cap's travel, so a drag puts the cap under the pointer.
        const Sprite slide = column.SubSprite(Bounds { 0.0f, kCapHeight / 2.0f, 1.0f, 1.0f - kCapHeight });
        api.Slider(slide, slide, parameter, modulations[parameter], mouse);
    }
    // Drawn after the background so that the cap lies on top. Its place comes from the voice's
    // modulated value, whereas the slider edits the parameter itself.
    DrawSprite(MakeSprite(column, CapBounds(FaderValue(parameter, voice))), GetParameterTexture(parameter));
    api.RegisterWidget(0, parameter, column);
}

void HalvardToneModule::PaintMeterBackground(Texture* tex)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->DrawInsetPanel(0.0f, 0.0f, 1.0f, 1.0f);
    tex->DrawLightRectangle(Bounds { 0.45f, 0.1f, 0.1f, 0.8f }, 0.3f); // the fader's groove
}

void HalvardToneModule::PaintFaderFace(Texture* tex, bool focused, const char* letter)
{
    if (tex == nullptr)
        return;
    const Canvas2::Style& style = Style();
    tex->DrawMeterFace(0.0f, 0.0f, 0.0f, focused, style);
    if (letter != nullptr)
        tex->DrawText(letter, kWhole, style.labelColor, 1, style.font);
}

// Harmonics

namespace
{
// Intervals above the root with whole octaves dropped, which is why harmonics 2, 4 and 8 share a
// name, as do 3 and 6.
const char* const kHarmonicNames[HalvardHarmonicsModule::kNumGains] = { "Root", "Oct", "Fifth", "Oct",
                                                                        "Third", "Fifth", "b7th", "Oct" };
}

HalvardHarmonicsModule::HalvardHarmonicsModule(ModuleAPI& moduleApi, const LoadData& data)
    : HalvardToneModule(moduleApi)
{
    meterBackground = api.CreateTexture(1);
    labels = api.CreateTexture(1);
    RestoreState(data);
}

float HalvardHarmonicsModule::GainOf(double value)
{
    // The 0.1 offset keeps the gain above zero at the bottom of the fader. Unity falls at 0.45,
    // where 2 * 0.55 / 1.1 is 1, so the default of 0.5 boosts slightly.
    const double g = 2.0 * (value + 0.1) / 1.1;
    return float(g * g);
}

void HalvardHarmonicsModule::PaintBackground(const std::string& title)
{
    HalvardToneModule::PaintBackground(title);
    if (labels == nullptr)
        return;
    const Canvas2::Style& style = Style();
    labels->Clear();
    for (int i = 0; i < kNumGains; ++i)
    {
        const float x = float(i) / float(kNumGains), w = 1.0f / float(kNumGains);
        const std::string number = "H" + std::to_string(i + 1);
        labels->DrawText(number, Bounds { x, 0.0f, w, 0.5f }, style.labelColor, 1, style.font);
        labels->DrawText(kHarmonicNames[i], Bounds { x, 0.5f, w, 0.5f }, style.labelColor, 1, style.font);
    }
}

void HalvardHarmonicsModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawSprite(MakeSprite(parent, Bounds { 0.0f, 0.22f, 1.0f, 0.11f }), labels);
    const Sprite area = MakeSprite(parent, kFaderArea).ScaledWidth(kFaderAreaWidth);
    // Read once for the whole row, so that all the columns show the same voice even if a new one
    // is published meanwhile.
    const VoderirFrame::Voice voice = loudest.Read();
    // Columns start every 1/8 but are 1/9 wide, which leaves a gap of 1/72 between neighbours.
    for (int i = 0; i < kNumGains; ++i)
        DrawFaderColumn(area.SubSprite(Bounds { float(i) / float(kNumGains), 0.0f, 1.0f / 9.0f, 1.0f }),
                        kFirstGain + i, voice, mouse);
}

bool HalvardHarmonicsModule::Save(ByteBuffer&, FileTree*)
{
    // Reports success with nothing written; Load likewise ignores its data and leaves the
    // parameters alone.
    return true;
}

bool HalvardHarmonicsModule::Load(const LoadData&)
{
    return true;
}

bool HalvardHarmonicsModule::GetToneSettings(ToneSettings& out)
{
    // Fills harmonicGains[2] to [9] from parameters 1 to 8. A missing table or a NaN reads as 0.5,
    // a gain of about 1.19.
    for (int i = 0; i < kNumGains; ++i)
        out.harmonicGains[kFirstRecordGain + i] = GainOf(ProcessValue(kFirstGain + i, 0.5));
    return true;
}

const VoderirFrame* HalvardHarmonicsModule::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    // The frame is only observed for the panel; it and the audio pass on unchanged.
    loudest.Record(frame);
    return frame;
}

void HalvardHarmonicsModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i >= kFirstGain && i < kFirstGain + kNumGains)
        PaintFaderFace(tex, focused, nullptr);
    else
        PaintKnob(i, tex, focused, "...");
}

PanelAppearance HalvardHarmonicsModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 3.0f;
    return a;
}

// Bow MOD

HalvardRoamModule::OwnedTables::~OwnedTables()
{
    // Iterates by reference to the pointers themselves, so that the null is stored in the table
    // and not in a copy.
    for (RoamBufferTable& table : tables)
        for (RoamBuffer*& reference : table.references)
        {
            delete reference;
            reference = nullptr;
        }
}

HalvardRoamModule::HalvardRoamModule(ModuleAPI& moduleApi, const LoadData& data) : HalvardToneModule(moduleApi)
{
    tag = api.CreateTexture(1);
    meterBackground = api.CreateTexture(1);
    RestoreState(data);
}

HalvardRoamModule::~HalvardRoamModule() = default;

void HalvardRoamModule::PlaceBuffer(int table, int index, std::unique_ptr<RoamBuffer> buffer)
{
    if (table < 0 || table > 1 || index < 0 || index >= RoamBufferTable::kReferences)
        return;
    RoamBuffer*& reference = tables.tables[table].references[index];
    // The old buffer dies at once, and a record filled by GetToneSettings may still lead to it
    // through the table. Placement therefore has to be finished before the module is in use.
    delete reference;
    reference = buffer.release();
}

void HalvardRoamModule::PaintBackground(const std::string& title)
{
    HalvardToneModule::PaintBackground(title);
    if (tag == nullptr)
        return;
    tag->Clear();
    tag->DrawTag("SNEAK PEEK");
}

void HalvardRoamModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawSprite(MakeSprite(parent, Bounds { 0.05f, 0.83f, 0.9f, 0.11f }), tag);
    const Sprite area = MakeSprite(parent, kFaderArea).ScaledWidth(kFaderAreaWidth);
    const VoderirFrame::Voice voice = loudest.Read();
    // The columns cover 0.15 to 0.85 and so sit centred. Adding i to kAttack relies on attack,
    // sustain and release having consecutive indices.
    for (int i = 0; i < 3; ++i)
        DrawFaderColumn(area.SubSprite(Bounds { 0.15f + 0.25f * float(i), 0.0f, 0.2f, 1.0f }), kAttack + i, voice,
                        mouse);
}

void HalvardRoamModule::PostProcess(const VoderirFrame* result)
{
    loudest.Record(result);
}

bool HalvardRoamModule::GetToneSettings(ToneSettings& out)
{
    // The record borrows the table by pointer, so it must not be used after this module is
    // destroyed.
    out.source = &tables.tables[0];
    // Attack runs backwards, from 5100 at 0 down to 100 at 1, while release grows with its value.
    // At the default 0.5 the three fields are 1350, 1.0 and 2510.
    out.roamA = AttackOf(ProcessValue(kAttack, 0.5));
    out.roamB = SustainOf(ProcessValue(kSustain, 0.5));
    out.roamC = ReleaseOf(ProcessValue(kRelease, 0.5));
    return true;
}

void HalvardRoamModule::DrawParameter(int i, Texture* tex, bool focused)
{
    static const char* const letters[] = { "A", "S", "R" };
    if (i >= kAttack && i <= kRelease)
        PaintFaderFace(tex, focused, letters[i - kAttack]);
    else
        PaintKnob(i, tex, focused, "...");
}

// Whammy

HalvardWhammyModule::HalvardWhammyModule(ModuleAPI& moduleApi, const LoadData& data) : HalvardToneModule(moduleApi)
{
    // Replaces the shared default of 0.5, which would lower the pitch by half an octave. It
    // precedes RestoreState so as not to overwrite anything set there.
    if (modulations != nullptr)
        modulations[kPitch].SetValue(1.0);
    RestoreState(data);
    api.SetParameterFlags(0, kPitch, 3);
}

float HalvardWhammyModule::PitchRatioOf(double value)
{
    // The exponent runs from -1 to 0 for values in 0..1, so the pitch can only go down: 0.5 gives
    // about 0.707.
    return float(std::pow(2.0, value - 1.0));
}

void HalvardWhammyModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // The knob shows the parameter's plain value, not a voice's, since this module records no
    // voice.
    const float value = modulations != nullptr ? float(Limited(modulations[kPitch].Value(), 1.0)) : 1.0f;
    DrawKnob(parent, mouse, kPitch, Bounds { 0.0f, 0.4f, 1.0f, 0.33f }, value);
}

bool HalvardWhammyModule::Save(ByteBuffer&, FileTree*)
{
    return true;
}

bool HalvardWhammyModule::Load(const LoadData&)
{
    return true;
}

bool HalvardWhammyModule::GetToneSettings(ToneSettings& out)
{
    // At the play head's beat, so that a modulated pitch follows the transport.
    double v = 1.0;
    // Limited after evaluation, so modulation can't push the ratio outside 0.5 to 1. A missing
    // table or a NaN leaves the pitch unchanged.
    if (processModulations != nullptr)
        v = Limited(processModulations[kPitch].Evaluate(float(api.GetPlayHead().beats)), 1.0);
    out.pitchRatio = PitchRatioOf(v);
    return true;
}

void HalvardWhammyModule::DrawParameter(int i, Texture* tex, bool focused)
{
    // Other parameters paint nothing here, unlike in the fader modules, which give them a plain
    // knob.
    if (i == kPitch)
        PaintKnob(i, tex, focused, "WHAMMY");
}

PanelAppearance HalvardWhammyModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 1.5f;
    return a;
}
