/*
 * Retunes notes by a ring of scale degrees around a key centre. Each degree's descriptor holds its
 * offset, with 0.5 for the even division, and in high its on flag. The panel and Load write
 * modulations; ProcessFrame copies processModulations into a RingMap for each frame, which
 * notes::FollowRemapped applies to the voices. In the microtonal mode processing, saving and the
 * drawing of the body go to the embedded module instead. ProcessFrame also publishes which degrees
 * the input plays in the atomic sounding flags.
 */
#include "modules/notes/RetuningModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/RemappedVoices.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Beyond this a pitch is no note of any instrument; it is not retuned.
constexpr double kFarthestPitch = 1.0e6;
// Dark text on the light disc of a degree marker.
constexpr float kLabelInk = 0.12f;

// The % operator keeps the sign of a, which would give a negative index for notes below the
// centre. With n = 12, -1 becomes (-1 + 12) % 12 = 11.
int PositiveMod(long long a, int n)
{
    return int(((a % n) + n) % n);
}
}

// Copies the degrees, so the tuning stays the same for all voices of a frame even if a descriptor
// changes meanwhile.
RetuningModule::RingMap::RingMap(const ModulationDesc* degrees, int notesInScale, int keyCentre)
    : n(std::clamp(notesInScale, kFewestNotes, kMostNotes)), k(keyCentre)
{
    for (int d = 0; d < n; ++d)
    {
        values[d] = degrees[d].Value();
        on[d] = degrees[d].high > 0.5f;
    }
}

// p counts scale steps, and the centre k is degree 0: the result is e whole spans plus degree d,
// shifted by its value. 0.5 shifts nothing, 0 and 1 shift by one step of kSpan / n down or up.
// With k = 40, n = 7 and p = 39, o is -1, e is -1 and d is 6, which gives 40 - kSpan / 7 for an
// unshifted degree.
double RetuningModule::RingMap::T(double p) const
{
    const double o = p - k;
    const double e = std::floor(o / n);
    const int d = PositiveMod((long long)(o - e * n), n);
    return k + kSpan * e + kSpan * d / n + (values[d] - 0.5) * 2.0 * kSpan / n;
}

double RetuningModule::RingMap::Retune(double x) const
{
    if (!(std::fabs(x) < kFarthestPitch))
        return NAN;
    const double c = std::trunc(x);
    const double f = x - c;
    return (1.0 - f) * T(c) + f * T(c + 1.0);
}

int RetuningModule::RingMap::Degree(double x) const
{
    if (!(std::fabs(x) < kFarthestPitch))
        return -1;
    return PositiveMod((long long)std::floor(x - k + 0.5), n);
}

// The inverse of the marker placement in DrawRing: the angle, clockwise from the top, becomes the
// degree's value and the distance from the middle its on flag.
void RetuningModule::RingDrag(float x, float y, int i, int n, double& value, bool& on)
{
    const double phi = std::atan2(double(y) - 0.5, double(x) - 0.5) + kPi / 2.0;
    const double o = kSpan * phi / (2.0 * kPi);
    const double u = kSpan * i / n;
    // The angle has a seam, so the turn nearest to the degree's home u is chosen. For degree 11 of
    // 12 with the pointer at the top, o = 0 lies 11 steps off but o + kSpan only one: step is 1
    // and the value 1.
    double best = o;
    for (double c : { o + kSpan, o - kSpan })
        if (std::fabs(c - u) < std::fabs(best - u))
            best = c;
    const double step = (best - u) / (kSpan / n);
    value = step > 1.0 ? 1.0 : (step < -1.0 ? 0.0 : 0.5 + step / 2.0);
    const double dx = double(x) - 0.5, dy = double(y) - 0.5;
    // The limit is a radius of about 0.32, between the 0.1 and 0.5 at which DrawRing puts degrees
    // that are off and on.
    on = !(dx * dx + dy * dy < 0.1);
}

std::string RetuningModule::RootSelector::GetItemName(int i)
{
    return PitchName(i + kLowestCentre, true);
}

void RetuningModule::RootSelector::DoAction(int i)
{
    if (i < 0 || i >= GetNumItems())
        return;
    module.keyCentre.store(i + kLowestCentre, std::memory_order_relaxed);
    module.RedrawDegrees();
}

void RetuningModule::NumNotesInScaleSelector::DoAction(int i)
{
    if (i < 0 || i >= GetNumItems())
        return;
    // Stored before the reset, because ResetDegrees draws the labels from the new count. The reset
    // discards all tunings: an offset is measured in steps, and the step width has just changed.
    module.notesInScale.store(i + kFewestNotes, std::memory_order_relaxed);
    module.ResetDegrees(true);
}

RetuningModule::RetuningModule(ModuleAPI& moduleApi, const LoadData& data)
    : VoderirModule(moduleApi, 2), microtonal(moduleApi, data)
{
    state.controllers.reserve(notes::controllerCapacity);
    buttonTexture = api.CreateButton("IMPORT .SCL/.KBM", nullptr);
    rootTexture = api.CreateTexture(1);
    countTexture = api.CreateTexture(1);
    ResetDegrees(true);
    RestoreState(data);
}

void RetuningModule::SetDegree(int i, double value, bool on)
{
    if (modulations == nullptr)
        return;
    // SetValue writes the on flag's field too: the value first, then the flag.
    modulations[i].SetValue(value);
    modulations[i].high = on ? 1.0f : 0.0f;
}

void RetuningModule::ResetDegrees(bool on)
{
    for (int i = 0; i < kDegrees; ++i)
    {
        if (modulations != nullptr)
            modulations[i] = ModulationDesc(ModulationDesc::ZERO);
        SetDegree(i, 0.5, on);
        api.SetParameterFlags(0, i, 3);
    }
    RedrawDegrees();
}

void RetuningModule::RedrawDegrees()
{
    for (int i = 0; i < kDegrees; ++i)
        if (parameterTextures[i] != nullptr)
            DrawParameter(i, parameterTextures[i], false);
}

bool RetuningModule::Save(ByteBuffer& writer, FileTree* resources)
{
    if (IsMicrotonal())
        return microtonal.Save(writer, resources);
    writer.AppendKeyInt("notesInScale : ", GetNotesInScale(), true);
    writer.AppendKeyInt("keyCenter : ", GetKeyCentre(), true);
    for (int i = 0; i < GetNotesInScale(); ++i)
        if (modulations != nullptr && modulations[i].high > 0.5f)
            WriteParameter(writer, "pc" + std::to_string(i), i);
    return true;
}

bool RetuningModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return true;
    const TreeTextNode& tree = *data.tree;
    if (tree.FindChild("file") != nullptr || tree.FindChild("cents 1") != nullptr)
        return microtonal.Load(data);
    if (tree.GetNumChildren() == 0)
        return true;
    // Off first, since Save leaves out the degrees that are off; each pc entry found below turns
    // its own back on.
    ResetDegrees(false);
    const int n = std::clamp(tree.GetInt("notesInScale", 12), kFewestNotes, kMostNotes);
    notesInScale.store(n, std::memory_order_relaxed);
    keyCentre.store(std::clamp(tree.GetInt("keyCenter", 40), kLowestCentre, kHighestCentre), std::memory_order_relaxed);
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (int j = 0; j < n; ++j)
        if (const TreeTextNode* child = tree.FindChild("pc" + std::to_string(j)))
            if (ReadParameter(*child, j, plain) && modulations != nullptr)
                modulations[j].high = 1.0f;
    // ResetDegrees drew the labels before the count, centre and values were read.
    RedrawDegrees();
    return true;
}

std::string RetuningModule::LoadResource(const std::string& path)
{
    return microtonal.LoadResource(path);
}

const VoderirFrame* RetuningModule::ProcessFrame(const VoderirFrame* input)
{
    if (IsMicrotonal())
        return microtonal.ProcessFrame(input);
    if (input == nullptr || processModulations == nullptr)
        return &state;
    const RingMap map(processModulations, GetNotesInScale(), GetKeyCentre());
    notes::FollowRemapped(*input, state, voiceMap, map, notes::RemapAdmission { kOldestTakenAge, false });
    // The flags come from the input notes, not from the output voices: with centre 40 and 7
    // degrees, note 38 marks (-2 + 7) % 7 = 5. All kDegrees are stored, which clears those a
    // smaller scale no longer uses.
    bool flags[kDegrees] = {};
    for (int i = 0, count = input->voices.LiveCount(); i < count; ++i)
        flags[PositiveMod((long long)input->voices.voices[i].note - map.k, map.n)] = true;
    for (int d = 0; d < kDegrees; ++d)
        sounding[size_t(d)].store(flags[d], std::memory_order_relaxed);
    return &state;
}

// An x marks a degree that is off. With 12 degrees the label is a note name, which leaves out the
// offset; otherwise it is the distance from the centre in rounded cents, offset included: degree 2
// of 7 at value 0.75 stands at 2.5 steps, kSpan * 250 / 7 cents.
std::string RetuningModule::DegreeLabel(int i) const
{
    if (modulations == nullptr || i < 0 || i >= kDegrees)
        return {};
    const ModulationDesc& d = modulations[i];
    if (d.high <= 0.5f)
        return "x";
    const int n = GetNotesInScale();
    if (n == 12)
        return PitchName(i + GetKeyCentre(), false);
    const double cents = ((d.Value() - 0.5) * 2.0 * kSpan / n + kSpan * (i % n) / n) * 100.0;
    return std::to_string((long long)std::floor(cents + 0.5));
}

void RetuningModule::DrawParameter(int i, Texture* tex, bool)
{
    if (tex == nullptr || i < 0 || i >= kDegrees)
        return;
    tex->Clear();
    const float grey = Style().labelColor;
    tex->DrawEllipse(Bounds { 0.1f, 0.1f, 0.8f, 0.8f }, 0.0f, grey - 0.05f, true);
    tex->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.1f);
    if (modulations != nullptr && modulations[i].kind == ModulationDesc::ZERO)
        tex->DrawText(DegreeLabel(i), Bounds { 0.0f, 0.2f, 1.0f, 0.6f }, kLabelInk, 1, 1);
}

void RetuningModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    // The embedded module draws its body in the microtonal mode: it is painted with the panel.
    microtonal.PaintBackground(title);
    selected = -1;
    if (bodyTexture == nullptr)
        return;
    const float grey = Style().labelColor;
    bodyTexture->DrawEllipse(Bounds { 0.07f, 0.08f, 0.86f, 0.8f }, 0.02f, grey - 0.05f, false);
    for (int i = 0; i < 12; ++i)
    {
        const double a = kPi / 6.0 * i;
        bodyTexture->DrawLine(0.5f, 0.48f, float(0.5 + 0.43 * std::cos(a)), float(0.48 + 0.4 * std::sin(a)), 0.01f,
                              grey - 0.025f);
    }
}

void RetuningModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    const Sprite button = MakeSprite(parent, Bounds { 0.62f, 0.13f, 0.36f, 0.08f });
    if (IsMicrotonal())
    {
        // The embedded module has no header of its own: the panel keeps the Retuning's title.
        DrawSprite(parent.ScaledHeightTop(0.22f), headerTexture, mouse.Over(parent.ScaledHeightTop(0.1f)) ? 1.0f : 0.0f);
        microtonal.DrawControls(parent, mouse, page);
    }
    else
        VoderirModule::DrawControls(parent, mouse, page);
    DrawSprite(button, buttonTexture, mouse.Over(button) ? 1.0f : 0.0f);
    if (mouse.Over(button) && mouse.Click())
        api.RunCommand(api.GetHost(), kBrowseCommand, kBrowsePattern);
    if (IsMicrotonal())
        return;
    rootSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.4f, 0.13f, 0.2f, 0.08f }), rootTexture, mouse,
                              Style(), -1);
    countSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.02f, 0.13f, 0.2f, 0.08f }), countTexture, mouse,
                               Style(), -1);
    DrawRing(parent, mouse);
}

void RetuningModule::DrawRing(const Sprite& parent, MouseState& mouse)
{
    if (modulations == nullptr)
        return;
    const Sprite area = MakeSprite(parent, Bounds { 0.07f, 0.28f, 0.86f, 0.62f });
    const int n = std::clamp(GetNotesInScale(), kFewestNotes, kMostNotes);
    if (mouse.pressed == 0)
        selected = -1;
    for (int i = 0; i < n; ++i)
    {
        // Called again after a drag, it reads the changed degree. With i = 3 of 12 at value 0.5,
        // theta is a quarter turn and the marker is centred on (1.0, 0.5), the right edge of the
        // area.
        auto markerAt = [&]() {
            const ModulationDesc& d = modulations[i];
            const double theta = 2.0 * kPi * (kSpan * i / n + (d.Value() - 0.5) * 2.0 * kSpan / n) / kSpan;
            const double radius = d.high > 0.5f ? 0.5 : 0.1;
            const float cx = float(0.5 + radius * std::sin(theta)), cy = float(0.5 - radius * std::cos(theta));
            return MakeSprite(area, Bounds { cx - 0.075f, cy - 0.075f, 0.15f, 0.15f });
        };
        Sprite marker = markerAt();
        if (mouse.justPressed != 0 && mouse.mute == 0 && mouse.Over(marker))
        {
            selected = i;
            // Cleared so that an overlapping marker later in the loop is not picked up by the same
            // press.
            mouse.justPressed = 0;
        }
        if (selected == i)
        {
            // Held for about a second: the degree's cable lets go.
            const int holdFrames = std::max(2, int(globalFPS.load(std::memory_order_relaxed)));
            // The equality makes this act at one moment of the hold, not on every later frame.
            if (mouse.pressed != 0 && mouse.timeHeld == holdFrames)
                api.Disconnect(0, i, 0);
            if (mouse.IsDragging(true) && mouse.dragRelease == 0)
            {
                api.Disconnect(0, i, 0);
                float x = 0.0f, y = 0.0f;
                mouse.DragRelative(area, x, y);
                double value = 0.5;
                bool on = true;
                RingDrag(x, y, i, n, value, on);
                SetDegree(i, value, on);
                DrawParameter(i, parameterTextures[i], true);
                marker = markerAt();
            }
        }
        const bool lit = selected == i || DegreeSounds(i) || mouse.Over(marker);
        DrawSprite(marker, parameterTextures[i], lit ? 1.0f : 0.0f);
        api.RegisterWidget(api.GetHost(), i, marker);
    }
}

PanelAppearance RetuningModule::Apperance()
{
    PanelAppearance a;
    a.width = 3.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
