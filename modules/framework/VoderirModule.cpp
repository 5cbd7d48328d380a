/*
 * Supplies the base behaviour of a rack module: frames and audio pass through unchanged, nothing
 * is saved or loaded, and the panel is drawn through the ModuleAPI. PaintBackground fills the
 * header and body textures, which DrawControls later places on the page. Parameters are painted in
 * two steps: a Describe method turns the live modulation into a ParameterFace, and DrawFace puts
 * that face on a texture. The modulation tables come from the host and may be null, in which case
 * parameters count as unchanged and knobs get a plain label.
 */
#include "modules/framework/VoderirModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirFrame.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace
{
bool Differs(float a, float b)
{
    return !(a == b); // a NaN always counts as changed
}

// Unlike Differs, this treats 0.0 and -0.0 as different and two NaNs with the same bits as equal,
// so an unchanged NaN does not report a change for ever.
bool BitsDiffer(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) != 0;
}

// Rounds to a whole percent, halves away from zero: 0.456 gives "46" and 0.125 gives "13".
std::string PercentText(double value)
{
    return std::to_string(int(std::lround(value * 100.0)));
}
}

// The initialiser of modulations uses api, so api has to be declared before it in the class:
// members are initialised in declaration order.
VoderirModule::VoderirModule(ModuleAPI& moduleApi, int moduleCategory)
    : api(moduleApi), category(moduleCategory), modulations(api.GetRenderModulations(api.GetHost()))
{
    // Gives ParameterChanged a defined state to compare with before the first real copy is stored.
    for (auto& copy : storedCopies)
        copy = ModulationDesc(ModulationDesc::ZERO, nullptr);
    processModulations = api.GetProcessModulations(api.GetHost());
    headerTexture = api.CreateTexture(1);
    bodyTexture = api.CreateTexture(1);
    lamp = 0.0f;
    switchLamp = 0.0f;
    for (auto& t : parameterTextures)
        t = api.CreateTexture(1);
}

// For a module that only needs its panel textures: both modulation tables are null and no
// parameter textures are created. Code that reads modulations has to test for null because of this
// constructor.
VoderirModule::VoderirModule(ModuleAPI& moduleApi, int moduleCategory, PanelTexturesOnly)
    : api(moduleApi), category(moduleCategory), modulations(nullptr), processModulations(nullptr)
{
    for (auto& copy : storedCopies)
        copy = ModulationDesc(ModulationDesc::ZERO, nullptr);
    headerTexture = api.CreateTexture(1);
    bodyTexture = api.CreateTexture(1);
}

VoderirModule::~VoderirModule() = default;

// The tree has priority. The bytes are tried when there is no tree or when Load turns it down, so
// a Load that returns false should not leave a half-restored state behind. The result of
// LoadBinary is dropped, and the caller does not learn of a failure.
void VoderirModule::RestoreState(const LoadData& data)
{
    if (data.HasTree() && Load(data))
        return;
    if (data.HasBytes())
        LoadBinary(data.bytes->begin, data.bytes->Size());
}

void VoderirModule::PaintBackground(const std::string& title)
{
    api.InvalidateTextures();
    // Repainting replaces the panel rather than adding to it.
    for (Texture* t : { headerTexture, bodyTexture })
        if (t != nullptr)
            t->Clear();
    const Canvas2::Style& style = Style();
    const float g = style.backgroundColor;
    if (bodyTexture != nullptr)
        bodyTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, g);
    // Without a header texture the body is still painted, but the title and the glow are left out.
    if (headerTexture == nullptr)
        return;
    DrawCommandList& colour = headerTexture->GetList(0);
    if (style.flat)
        colour.SetColour(ColorGrey(g));
    else
    {
        // Lighter towards the top edge of the header.
        GradientFill fill;
        fill.count = 3;
        fill.x1 = 0.5f;
        fill.y1 = 0.0f;
        fill.x2 = 0.5f;
        fill.y2 = 0.5f;
        // With a background of 0.3 the greys run from 0.6 through about 0.4 to 0.3, so the
        // gradient ends in the plain background colour.
        fill.colors[0] = ColorGrey(2.0f * g);
        fill.colors[1] = ColorGrey(1.33f * g);
        fill.colors[2] = ColorGrey(g);
        fill.positions[1] = 12;
        fill.positions[2] = 50;
        colour.SetGradient(fill);
    }
    colour.RoundedRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.01f, 0.0f);
    headerTexture->GetList(2).LevelRectangle(0.0f, 0.0f, 1.0f, 0.5f, 0.6f); // the glow of the upper half
    colour.ColouredText(title.c_str(), 0.0f, 0.0f, 1.0f, 0.55f, ColorGrey(style.titleColor));
}

bool VoderirModule::DrawsItself(const Sprite&, MouseState&, const KeyRecords&)
{
    return false;
}

void VoderirModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords&,
                              RenderComponent& page)
{
    DrawControls(parent, mouse, page);
}

// Draws header and body, then the switch of parameter 7 if the module's appearance asks for one.
// Style 2 shows it permanently off and registers no widget; style 3 shows the live value and
// registers it.
void VoderirModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent&)
{
    // The pointer over this top strip lights header and body together.
    const float lit = mouse.Over(parent.ScaledHeightTop(0.1f)) ? 1.0f : 0.0f;
    DrawSprite(parent.ScaledHeightTop(0.22f), headerTexture, lit);
    if (headerTexture != nullptr)
        DrawSprite(parent.ScaledHeightBottom(0.79f), bodyTexture, lit);

    const int style = Apperance().switchStyle;
    if (style != 2 && style != 3)
        return;
    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.2f, 0.71f, 0.6f, 0.28f });
    if (style == 2)
    {
        DrawSwitch(switchSprite, parameterTextures[7], 7, 0.0f, ' ', mouse);
        return;
    }
    // Exactly 0.5 still counts as off, and so does a missing modulation table.
    const float on = modulations != nullptr && modulations[7].Value() > 0.5 ? 1.0f : 0.0f;
    DrawSwitch(switchSprite, parameterTextures[7], 7, on, ' ', mouse);
    api.RegisterWidget(api.GetHost(), 7, switchSprite);
    switchLamp = on;
}

void VoderirModule::PostProcess(const VoderirFrame*) {}

bool VoderirModule::Save(ByteBuffer&, FileTree*)
{
    return false;
}

bool VoderirModule::Load(const LoadData&)
{
    return false;
}

bool VoderirModule::LoadBinary(const uint8_t*, int)
{
    return false;
}

// For modules without resources. The caller gets a message rather than an empty string, so the
// result must not be taken for a loaded resource.
std::string VoderirModule::LoadResource(const std::string&)
{
    api.Assert(false, "LoadResource");
    return "Module dont take resources";
}

bool VoderirModule::IsSwitchedOff()
{
    return false;
}

void VoderirModule::SetSampleRate(bool, int, int) {}

int VoderirModule::ReservedHook12()
{
    api.Assert(false, "ReservedHook12");
    return 0;
}

bool VoderirModule::AcceptsSpectralInput()
{
    return false;
}

bool VoderirModule::GetToneSettings(ToneSettings&)
{
    return false;
}

// Hands back the caller's own pointer, null included; no frame is copied and ownership does not
// move.
const VoderirFrame* VoderirModule::ProcessFrame(const VoderirFrame* input)
{
    return input;
}

// Runs plain mono samples through ProcessAudio in place, in blocks of 256. Only whole blocks are
// processed: of 1000 samples the first 768 change and the last 232 stay as they were, and fewer
// than 256 are left alone entirely.
void VoderirModule::ProcessRawAudio(float* samples, int count)
{
    constexpr int block = 256;
    if (samples == nullptr || count < block)
        return;
    SignalBuffer buffer(block);
    // Kept on the heap because the 16 voice records alone take over 8 KB. The same frame, without
    // voices, serves all blocks, and the frame ProcessAudio returns is ignored.
    auto frame = std::make_unique<VoderirFrame>();
    for (int b = 0; b < count / block; ++b)
    {
        float* s = samples + b * block;
        // Asked for anew in each block, since ProcessAudio receives the buffer by reference and
        // may have changed it.
        MonoBlock* mono = buffer.AsMono();
        // Adding 0.0f turns a negative zero into a positive one and leaves other values unchanged.
        for (int i = 0; i < block; ++i)
            mono->samples[i] = 0.0f + s[i];
        ProcessAudio(buffer, frame.get());
        buffer.SumToMono(s);
    }
    buffer.Clear();
}

const VoderirFrame* VoderirModule::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    return frame;
}

void VoderirModule::Reset() {}

bool VoderirModule::ReservedHook19()
{
    return false;
}

bool VoderirModule::DrawDetail(const Sprite&, MouseState&)
{
    return false;
}

// Compares the live modulation with its stored copy. The copy is not refreshed here, so the answer
// stays true until the copy is updated. An index outside the table or a missing table counts as
// unchanged.
bool VoderirModule::ParameterChanged(int i)
{
    if (i < 0 || i >= kTableSize || modulations == nullptr)
        return false;
    const ModulationDesc& live = modulations[i];
    const ModulationDesc& stored = storedCopies[i];
    if (live.kind != stored.kind)
        return true;
    // For a controller only its number, mode and first flag count; differences in the levels and
    // times are not reported.
    if (live.kind == ModulationDesc::CONTROLLER)
        return live.controllerNumber != stored.controllerNumber || live.controllerMode != stored.controllerMode
               || live.controllerFlag[0] != stored.controllerFlag[0];
    return Differs(live.scale, stored.scale) || Differs(live.time1, stored.time1) || Differs(live.low, stored.low)
           || Differs(live.time2, stored.time2) || Differs(live.high, stored.high)
           || Differs(live.time3, stored.time3) || BitsDiffer(live.level3, stored.level3);
}

VoderirModule::ParameterFace VoderirModule::DescribeParameter(int i, bool focused)
{
    ParameterFace face;
    face.focused = focused;
    // Answered before the table is looked at, so the two switches get their face even when
    // modulations is null.
    if (i == 0 || i == 1)
    {
        face.kind = i == 0 ? ParameterFace::powerSwitch : ParameterFace::syncSwitch;
        face.caption = i == 0 ? " " : "S";
        return face;
    }
    if (i < 0 || i >= kTableSize || modulations == nullptr)
    {
        face.kind = ParameterFace::knobLabel;
        return face;
    }
    const ModulationDesc& d = modulations[i];
    // Only parameters 2 to 7 without a cable show a number; the others get a label without a
    // value.
    if (i > 7 || d.IsCable())
    {
        face.kind = ParameterFace::knobLabel;
        return face;
    }
    face.kind = ParameterFace::valueLabel;
    face.value = float(d.Value());
    face.highest = d.HighestValue();
    face.text = PercentText(d.Value());
    face.caption = face.text;
    return face;
}

// Differs from DescribeParameter in that the caption comes from the caller, the full scale is
// fixed at 1, and indices up to kNumParameters may show a value.
VoderirModule::ParameterFace VoderirModule::DescribeKnob(int i, bool focused, const std::string& caption)
{
    ParameterFace face;
    face.focused = focused;
    face.caption = caption;
    // Makes DrawFace pass the caption on for a knob label too; without the flag it passes null.
    face.captioned = true;
    face.kind = ParameterFace::knobLabel;
    if (i < 0 || i >= kNumParameters || modulations == nullptr || modulations[i].IsCable())
        return face;
    face.kind = ParameterFace::valueLabel;
    face.value = float(modulations[i].Value());
    face.highest = 1.0f;
    face.text = PercentText(modulations[i].Value());
    return face;
}

void VoderirModule::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawFace(tex, DescribeParameter(i, focused));
}

void VoderirModule::PaintKnob(int i, Texture* tex, bool focused, const std::string& caption)
{
    // Higher indices leave the texture untouched. A negative index goes on and gets the plain
    // label from DescribeKnob.
    if (i > 23)
        return;
    DrawFace(tex, DescribeKnob(i, focused, caption));
}

void VoderirModule::DrawFace(Texture* tex, const ParameterFace& face)
{
    if (tex == nullptr)
        return;
    const Canvas2::Style& style = Style();
    switch (face.kind)
    {
        case ParameterFace::powerSwitch:
        case ParameterFace::syncSwitch:
            // A switch shows a single character, so only the first of the caption is used, or a
            // space if it is empty.
            tex->DrawSwitch(face.caption.empty() ? ' ' : face.caption[0], false, face.focused, style);
            return;
        case ParameterFace::knobLabel:
            tex->DrawKnobLabel(face.focused ? 1 : 0, false, style, face.captioned ? face.caption.c_str() : nullptr);
            return;
        case ParameterFace::valueLabel:
            tex->DrawValueLabel(face.value, 0.0f, face.highest, face.focused, style, face.caption.c_str(),
                                face.text.c_str(), 0);
            return;
    }
}

const Canvas2::Style& VoderirModule::Style()
{
    return api.GetStyle();
}

PanelAppearance VoderirModule::Apperance()
{
    return PanelAppearance {};
}

bool VoderirModule::ShouldProcess(bool switchedOff)
{
    return !switchedOff;
}

Sprite VoderirModule::MakeSprite(const Sprite& parent, const Bounds& bounds, float aspect)
{
    return api.MakeSprite(parent, bounds, aspect);
}

void VoderirModule::DrawSprite(const Sprite& sprite, Texture* texture, float meter)
{
    api.DrawSprite(sprite, texture, 0.0f, meter);
}

void VoderirModule::SetColor(const CanvasColor& colour)
{
    api.SetColor(colour);
}

void VoderirModule::DrawLine(const Sprite& parent, const float* points, int count, float thickness)
{
    api.DrawLine(parent, points, count, thickness, 0.0f, 1.0f, false);
}

float VoderirModule::RND()
{
    // Each thread has its own generator, so calls need no lock. It is seeded once, on the thread's
    // first call, which therefore costs more than later ones.
    thread_local std::minstd_rand generator { std::random_device {}() };
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(generator);
}
