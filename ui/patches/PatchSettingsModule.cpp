/*
 * Draws the rack's top panel, carries out its clicks and lets cables drive tempo, transport and
 * patch steps. DrawFrame works once per frame and sends commands through api, while ProcessAudio
 * reads processModulations once per block and writes the engine's tempo or asks for a transport
 * change. PostProcess then copies the play head into two atomics, which are what the panel and
 * Save read. A tempo picked by hand goes through SetTempo, which updates the engine and that copy
 * together. Save and Load use the same key names, so a key changed in one must change in the
 * other.
 */
#include "ui/patches/PatchSettingsModule.h"

#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/StateInt.h"
#include "platform/SharedFloat.h"
#include "render/DrawCommandList.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/patches/SlotMachineSelectorView.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPreferencesPage = 1;
// The load lamp reads this many floats from the array GetCpuMeters returns, so the array must hold
// at least that many.
constexpr int kCpuMeters = 100;
// Our own gear: eight teeth round a hub, in a 24-unit box.
constexpr const char* kGearPath =
    "M23.0 12.0L22.8 14.1L19.4 15.1L18.7 16.4L19.8 19.8L18.1 21.1L15.1 19.4L13.6 19.8L12.0 23.0L9.9 22.8L8.9 19.4"
    "L7.6 18.7L4.2 19.8L2.9 18.1L4.6 15.1L4.2 13.6L1.0 12.0L1.2 9.9L4.6 8.9L5.3 7.6L4.2 4.2L5.9 2.9L8.9 4.6L10.4 4.2"
    "L12.0 1.0L14.1 1.2L15.1 4.6L16.4 5.3L19.8 4.2L21.1 5.9L19.4 8.9L19.8 10.4ZM16 12A4 4 0 1 0 8 12A4 4 0 1 0 16 12Z";

// Takes a long long so that a large number is limited before it is narrowed to int: 450 gives 300,
// -5 gives 0.
int ClampTempo(long long bpm) { return int(std::clamp<long long>(bpm, 0, PatchSettingsModule::kMaxTempo)); }
// Maps a tempo to the parameter's 0 to 1 range: 120 gives 0.4. ProcessAudio does the reverse for a
// cable.
float TempoValue(int bpm) { return std::clamp(float(bpm) / float(PatchSettingsModule::kMaxTempo), 0.0f, 1.0f); }
// Halves go up: 44 gives 40 and 45 gives 50.
int RoundTen(int v) { return int(std::floor(double(v) / 10.0 + 0.5)) * 10; }
}

std::string PatchSettingsModule::RowsSelector::GetItemName(int i)
{
    static const char* const names[] = { "1 ROW", "2 ROWS", "3 ROWS" };
    return i >= 0 && i < 3 ? names[i] : std::string {};
}

void PatchSettingsModule::RowsSelector::DoAction(int i)
{
    module.api.GetCurrentPatch().rackRows.store(i + 1);
}

// A count of 0 selects no entry. Counts above 3 show as "3 ROWS" but stay as they are until the
// user picks one.
int PatchSettingsModule::RowsSelector::SelectedIndex()
{
    const int rows = module.api.GetCurrentPatch().rackRows.load();
    return rows <= 0 ? -1 : std::min(rows, 3) - 1;
}

// The index is the tempo itself, which is why there are kMaxTempo + 1 items and SelectedIndex can
// return value directly.
std::string PatchSettingsModule::BPMSelector::GetItemName(int i) { return std::to_string(i) + " BPM"; }

// Only leaves a request: the page needed to open the list is not at hand here, so DrawFrame does
// it.
bool PatchSettingsModule::BPMSelector::OnClicked()
{
    module.openList = true;
    return true;
}

void PatchSettingsModule::BPMSelector::DoAction(int i)
{
    value = ClampTempo(i);
    module.SetTempo(value);
}

PatchSettingsModule::PatchSettingsModule(ModuleAPI& moduleApi, VoderirEngine& e, const LoadData& data)
    : VoderirModule(moduleApi, 2), engine(e)
{
    // Comes first so that the selector starts at the tempo in force and not at its default of 120.
    CopyPlayHead();
    bpmSelector.value = ClampTempo(shownTempo.load());
    background = api.CreateTexture(1);
    rowsTexture = api.CreateTexture(1);
    labelTexture = api.CreateTexture(1);
    cpuTexture = api.CreateTexture(1);
    frameRateTexture = api.CreateTexture(1);
    hintTexture = api.CreateTexture(1);
    settingsButton = api.CreateTexture(1);
    newButton = api.CreateButton("NEW", nullptr);
    saveButton = api.CreateButton("SAVE", nullptr);
    shareButton = api.CreateButton("SHARE", nullptr);
    upArrow = api.CreateIconButton(kArrowPath, 0.15f, -0.6f, 0.7f, 3.0f);
    downArrow = api.CreateIconButton(kArrowPath, 0.15f, -1.4f, 0.7f, 3.0f);
    if (settingsButton != nullptr)
    {
        DrawCommandList& list = settingsButton->GetList(0);
        list.SetColour(ColorGrey(Style().knobTextColor));
        list.SvgPath(kGearPath, 0.0f, 0.2f, 1.0f, 0.6f);
    }
    if (background != nullptr)
        background->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, Style().backgroundColor);
    for (int i = 0; i < 20; ++i)
        api.SetParameterFlags(0, i, 3);
    if (modulations != nullptr)
    {
        // Starting values only; they have to be set before RestoreState, or they would overwrite
        // what the saved data brings.
        modulations[kBPM].SetValue(TempoValue(bpmSelector.value));
        for (int i : { kPatchUp, kPatchDown, kPlay })
            modulations[i].SetValue(0.0);
    }
    RestoreState(data);
}

PatchSettingsModule::~PatchSettingsModule() = default;

// Stores the number as it is: both callers, the selector and Load, clamp it first.
void PatchSettingsModule::SetTempo(int bpm)
{
    engine.tempo.store(bpm);
    // The copy follows at once, so the selector is not pulled back before the next block.
    shownTempo.store(bpm);
}

// The two values are stored one after the other, so a reader on another thread can briefly see the
// new tempo with the old playing state. Code that needs them to match must not rely on this pair.
void PatchSettingsModule::CopyPlayHead()
{
    const PlayHeadInfo now = api.GetPlayHead();
    shownTempo.store(now.tempo);
    shownPlaying.store(now.playing != 0);
}

PanelAppearance PatchSettingsModule::Apperance()
{
    PanelAppearance a;
    a.width = 9.0f;
    a.colour = Color(0xFF000000);
    return a;
}

// Tempo and the two patch steps get no standard control. The tempo's texture belongs to
// bpmSelector, which DrawFrame hands it to, and the base drawing would paint over it.
void PatchSettingsModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i >= 0 && i <= 2)
        return;
    // Painted as off whatever the parameter holds, because DrawFrame passes the lamp's brightness
    // when it draws the switch.
    if (i == kPlay)
    {
        if (tex != nullptr)
        {
            tex->Clear();
            tex->DrawSwitch('>', false, focused, Style());
        }
        return;
    }
    VoderirModule::DrawParameter(i, tex, focused);
}

// Paints only what stays the same. The load and its colour are given when cpuTexture is drawn, so
// a changing load needs no repaint.
void PatchSettingsModule::PaintBackground(const std::string&)
{
    const Canvas2::Style& style = Style();
    if (cpuTexture != nullptr)
    {
        cpuTexture->Clear();
        cpuTexture->GetList(2).AngleRing(0.5f, 0.5f, 0.35f, 0.5f, 0);
        cpuTexture->DrawEllipse(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, style.backgroundColor - 0.05f, false);
        cpuTexture->DrawText("CPU", Bounds { 0.0f, 0.2f, 1.0f, 0.6f }, style.labelColor, 1, 0);
    }
    if (hintTexture != nullptr)
    {
        hintTexture->Clear();
        hintTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, style.backgroundColor - 0.05f);
        hintTexture->DrawText(kHint, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, style.labelColor, 2, 1);
    }
}

// Draws and tests in one call, so a button exists only in frames where this runs: a condition
// placed before the call hides it as well as disabling it. Click is asked only with the mouse over
// the sprite.
bool PatchSettingsModule::Button(const Sprite& sprite, Texture* tex, MouseState& mouse)
{
    const bool over = mouse.Over(sprite);
    DrawSprite(sprite, tex, over ? 1.0f : 0.0f);
    return over && mouse.Click();
}

// Shortens a path below the product's patch folder to the part after it, such as "Bass/Sub.patch";
// any other name is shown in full.
std::string PatchSettingsModule::DisplayText(const std::string& name)
{
    if (name.empty())
        return "Select Patch";
    std::string relative;
    if (GetRelativeDataPath("Patches/" + api.GetProductName(), name, relative))
        return relative;
    return name;
}

// The values 61, 118 and 33 give "120 FPS", or "120/60FPS b:30" when hovered: the second number
// leads in both forms. Rounding to tens also keeps small changes from altering the text, and
// DrawFrameRate repaints whenever the text differs.
std::string PatchSettingsModule::FrameRateText(int first, int second, int third, bool hovered)
{
    const int a = RoundTen(first), b = RoundTen(second), c = RoundTen(third);
    if (!hovered)
        return std::to_string(b) + " FPS";
    return std::to_string(b) + "/" + std::to_string(a) + "FPS " + "b:" + std::to_string(c);
}

// The limits are exclusive: exactly 0.75 still gets the middle colour and exactly 0.5 the lowest
// one.
uint32_t PatchSettingsModule::LoadColour(float load)
{
    if (load > 0.75f)
        return 0xFFA02020;
    if (load > 0.5f)
        return 0xFF909030;
    return 0xFF608D30;
}

void PatchSettingsModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page)
{
    // 1. Space switches the transport.
    for (int i = 0; i < keys.count && keys.keys != nullptr && modulations != nullptr; ++i)
        if (keys.keys[i].keyCode == ' ' && keys.keys[i].modifiers == 0)
            modulations[kPlay].SetValue(modulations[kPlay].Value() > 0.5 ? 0.0 : 1.0);

    // 2. Background in the colour of slot 5.
    if (SlotInfo* slot = api.GetSlotInfo(5))
        api.SetColor(slot->GetColour());
    DrawSprite(parent, background);

    // 3. Patch display.
    DrawPatchDisplay(parent.SliceX(0.333f, 0.333f), mouse, page);

    // 4. Settings.
    const Sprite leftColumn = parent.SliceY(0.1f, 0.8f).SliceX(0.01f, 0.07f);
    if (Button(leftColumn.Row(0, 2).ScaledHeightBottom(0.98f), settingsButton, mouse))
        if (View* preferences = page.OpenViewOfKind(kPreferencesPage, 0))
            page.OpenView(preferences);

    // 5. Rows.
    rowsSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.1f, 0.1f, 0.067f, 0.8f }), rowsTexture, mouse, Style(), -1);

    // 6. The tempo selector follows a tempo set elsewhere.
    if (const int shown = shownTempo.load(); shown != bpmSelector.value)
    {
        // Catches tempo changes made by the host, the engine or a cable. The selector's own choice
        // does not get here, since DoAction sets value and shownTempo to the same number.
        bpmSelector.value = ClampTempo(shown);
        bpmSelector.initialised = false;
    }

    // 7. Tempo.
    const Sprite tempo = MakeSprite(parent, Bounds { 0.18f, 0.1f, 0.067f, 0.8f });
    bpmSelector.DrawSelector(api, tempo, parameterTextures[kBPM], mouse, Style(), -1);
    api.RegisterWidget(0, kBPM, tempo);
    if (mouse.IsDragging(true) && mouse.DragOver(tempo))
        api.Disconnect(0, kBPM, 0);

    // 8. Transport: the lamp follows the transport, not the parameter.
    const Sprite play = MakeSprite(parent, Bounds { 0.25f, 0.0f, 0.1f, 1.0f });
    // Full while playing, half when stopped with the mouse over it, otherwise dark.
    const float lamp = shownPlaying.load() ? 1.0f : (mouse.Over(play) ? 0.5f : 0.0f);
    DrawSwitch(play, parameterTextures[kPlay], kPlay, lamp, '>', mouse);
    api.RegisterWidget(0, kPlay, play);

    // 9 to 12. NEW, the hint or SAVE, SHARE.
    const Sprite rightColumn = parent.SliceY(0.1f, 0.8f).SliceX(0.73f, 0.07f);
    const Sprite newSprite = rightColumn.Row(0, 2).ScaledHeightTop(0.98f);
    if (Button(newSprite, newButton, mouse))
        api.RunCommand(0, 2, "");
    const CurrentPatch& patch = api.GetCurrentPatch();
    // With the introduction loaded the hint takes the place of SAVE and SHARE; NEW, drawn above,
    // stays available.
    if (patch.currentPatchPath == kIntroduction)
        DrawSprite(parent.SliceY(0.5f, 0.5f).SliceX(0.73f, 0.2f), hintTexture, 1.0f);
    else
    {
        if (Button(rightColumn.Row(1, 2).ScaledHeightBottom(0.98f), saveButton, mouse))
            api.RunCommand(0, 4, "");
        // The marker is tested first, so a patch with a non-zero marker gets no SHARE button at
        // all. The slice starts at 1.02 of the NEW button's width, which puts it just to the right
        // of NEW.
        if (patch.marker == 0 && Button(newSprite.SliceX(1.02f, 0.98f), shareButton, mouse))
            api.RunCommand(0, 5, "");
    }

    // 13. Load lamp.
    float load = 0.0f;
    // Without meters the load stays 0. Values that are not finite are skipped, as a single NaN
    // would make the whole sum NaN and the clamp below would not remove it.
    if (const float* meters = api.GetCpuMeters())
        for (int i = 0; i < kCpuMeters; ++i)
            if (const float m = shared_float::Load(meters + i); std::isfinite(m))
                load += m;
    // The sum can pass 1: meters of 0.3 and 0.9 add up to 1.2 and show as a full lamp.
    load = std::clamp(load, 0.0f, 1.0f);
    const Sprite cpu = parent.SliceY(0.05f, 0.9f).FitAspectRight(1.0f).ScaledHeightTop(0.8f).FitAspect(1.0f);
    api.SetColor(LoadColour(load));
    DrawSprite(cpu, cpuTexture, load);

    // 14. The tempo list asked for by a click.
    if (openList)
    {
        // Reset before the list is opened, so one click opens one list and not another in each
        // following frame.
        openList = false;
        page.OpenView(new SlotMachineSelectorView(api, bpmSelector, true));
    }

    // 15. Frame rate.
    DrawFrameRate(parent.FitAspectRight(0.8f).SliceY(0.7f, 0.25f), mouse, page);
}

// Shows one of four things, in this order: the scan prompt, the scan's progress, a notice, the
// patch name. The prompt appears only with no scan running, no notice and no known plug-ins, so
// the order of the tests does not let it hide a notice. A running scan does hide one until it
// ends.
void PatchSettingsModule::DrawPatchDisplay(const Sprite& area, MouseState& mouse, RenderComponent& page)
{
    std::string progress;
    scanning = api.GetScanProgress(progress, knownPlugins);
    // An empty progress text keeps the last one, so the display does not go blank between two
    // reports.
    if (!progress.empty())
        statusText = progress;
    const std::string& name = api.GetCurrentPatch().currentPatchPath;
    // Why the rack is not the one the user had comes before the scan prompt: it is news.
    const std::string notice = api.GetCurrentPatch().notice.Get();
    const bool prompt = !scanning && notice.empty() && knownPlugins <= 0;
    const std::string label = prompt     ? std::string(kScanPrompt)
                              : scanning ? statusText
                              : !notice.empty() ? notice
                                                : (name.empty() ? "Select Patch" : name);
    // The texture is repainted only when the label changes, and labelDrawn forces the first
    // painting. Anything else that should alter the display must also change label, or it will not
    // be seen.
    if (!labelDrawn || label != cachedLabel)
    {
        labelDrawn = true;
        cachedLabel = label;
        if (labelTexture != nullptr)
        {
            const Canvas2::Style& style = Style();
            labelTexture->Clear();
            labelTexture->DrawDisplayPanel(style, false);
            const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
            if (prompt)
                labelTexture->DrawText(label, whole, style.labelColor, 1, 0);
            else if (scanning)
            {
                labelTexture->DrawText(statusText, Bounds { 0.0f, 0.0f, 1.0f, 0.6f }, style.labelColor, 2, 0);
                labelTexture->DrawText("Please wait...", Bounds { 0.0f, 0.5f, 1.0f, 0.5f }, style.labelColor, 2, 0);
            }
            else
            {
                // The comparison above uses the full name; only the painted text is shortened, so
                // DisplayText runs on a change and not in every frame.
                cachedDisplay = notice.empty() ? DisplayText(name) : notice;
                labelTexture->DrawText(cachedDisplay, whole, style.knobTextColor, 2, 0);
            }
        }
    }
    const Sprite display = area.SliceY(0.1f, 0.8f);
    const bool over = mouse.Over(display);
    DrawSprite(display, labelTexture, over ? 1.0f : 0.0f);
    // Uses the same prompt and scanning values that chose the label, so a click does what the
    // display says in this frame: start a scan, abort it, or open the browser. With a notice
    // showing and no scan running it opens the browser.
    if (over && mouse.Click())
    {
        if (prompt)
            api.ScanPlugins();
        else if (!scanning)
            page.OpenView(new PatchSelectorView(api, page));
        else
            api.AbortScan();
    }

    const Sprite arrows = area.SliceX(1.02f, 0.15f).SliceY(0.1f, 0.82f).FitAspectLeft(0.6f);
    const Sprite up = arrows.ScaledHeightTop(0.5f), down = arrows.ScaledHeightBottom(0.5f);
    // Command 3 takes a signed step here, where the patch browser gives it a patch name.
    if (Button(up, upArrow, mouse))
        api.RunCommand(0, 3, "-1");
    if (Button(down, downArrow, mouse))
        api.RunCommand(0, 3, "+1");
    if (mouse.IsDragging(true) && mouse.DragOver(up))
        api.Disconnect(0, kPatchUp, 0);
    if (mouse.IsDragging(true) && mouse.DragOver(down))
        api.Disconnect(0, kPatchDown, 0);
}

void PatchSettingsModule::DrawFrameRate(const Sprite& area, MouseState& mouse, RenderComponent& page)
{
    int first = 0, second = 0, third = 0;
    if (!page.GetStats(first, second, third))
        return;
    const std::string text = FrameRateText(first, second, third, mouse.Over(area));
    // The cached text starts empty and FrameRateText never returns an empty one, so the first
    // frame with statistics paints the texture.
    if (text != cachedFrameRate && frameRateTexture != nullptr)
    {
        cachedFrameRate = text;
        frameRateTexture->Clear();
        frameRateTexture->GetList(0).ColouredRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, ColorGrey(0.15f));
        frameRateTexture->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.5f);
        frameRateTexture->DrawText(text, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, Style().labelColor, 1, 0);
    }
    DrawSprite(area, frameRateTexture, 0.0f);
}

// Pushes one step when a cable's value rises past 0.5, however long it then stays high. Block
// values of 0.2, 0.7, 0.9, 0.4, 0.6 give two steps, at 0.7 and at 0.6. The caller keeps previous,
// one for each parameter.
void PatchSettingsModule::StepEdge(int parameter, float& previous, int step)
{
    const ModulationDesc& d = processModulations[parameter];
    const float v = float(d.Value());
    if (d.IsCable() && v > 0.5f && previous <= 0.5f)
        steps.PushStep(step);
    // Updated without a cable too, so the next block compares with a fresh value. A NaN is stored
    // as 0, because a comparison with NaN is false and the next rise would be missed.
    previous = std::isfinite(v) ? v : 0.0f;
}

// Reads the parameters once per block and hands the frame back unchanged; the signal buffer is not
// touched.
const VoderirFrame* PatchSettingsModule::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    if (processModulations == nullptr)
        return frame;
    // The switch asks for what it shows when it changes (and a start when it begins on): a
    // transport that the host, the engine or a key started is not stopped by a switch left off.
    const int play = processModulations[kPlay].Value() > 0.5 ? 1 : 0;
    // Asks only on a change and only if the transport is not already in the wanted state. In the
    // first block previousPlay is -1, so a switch that is off asks nothing and one that is on asks
    // for a start. If the host is already playing when the switch goes on, no request is sent, but
    // switching it off later stops the transport.
    if (play != previousPlay && (previousPlay >= 0 || play == 1) && (api.GetPlayHead().playing != 0) != (play == 1))
        api.RequestTransport(play == 1 ? 1 : 2);
    previousPlay = play;
    const ModulationDesc& bpm = processModulations[kBPM];
    if (bpm.IsCable())
    {
        // The evaluator reads a NaN source as 0 and infinity as 1: a broken source must not
        // stop or race the transport, so its value is looked at before that.
        const ModulationDesc* from = bpm.cableSource;
        const bool broken = from != nullptr && from->kind == ModulationDesc::ZERO && !std::isfinite(from->scale);
        const double v = bpm.Value();
        // A cable value of 0.4 becomes 120 BPM, rounded to the nearest whole number. For a broken
        // source nothing is stored, so the last tempo stays. The store happens only with a cable,
        // which leaves a tempo chosen by hand alone otherwise.
        if (!broken && std::isfinite(v))
            engine.tempo.store(ClampTempo((long long)std::floor(v * kMaxTempo + 0.5)));
    }
    StepEdge(kPatchUp, previousUp, +1);
    StepEdge(kPatchDown, previousDown, -1);
    return frame;
}

void PatchSettingsModule::PostProcess(const VoderirFrame*)
{
    CopyPlayHead();
}

// A parameter driven by a cable is written as that cable. Without one, the tempo is written as a
// plain number, while Play and the patch steps are left out because their momentary state is not
// part of the patch.
bool PatchSettingsModule::Save(ByteBuffer& writer, FileTree*)
{
    if (modulations != nullptr && modulations[kBPM].IsCable())
        WriteParameter(writer, "BPM", kBPM);
    else
        writer.AppendKeyInt("BPM : ", ClampTempo(shownTempo.load()), true);
    if (modulations != nullptr && modulations[kPlay].IsCable())
        WriteParameter(writer, "Play", kPlay);
    writer.AppendKeyInt("Rows : ", api.GetCurrentPatch().rackRows.load(), true);
    if (modulations != nullptr && modulations[kPatchUp].IsCable())
        WriteParameter(writer, "PatchUp", kPatchUp);
    if (modulations != nullptr && modulations[kPatchDown].IsCable())
        WriteParameter(writer, "PatchDown", kPatchDown);
    return true;
}

// Unknown entries are ignored and a missing one leaves its setting as it was. The return value is
// false only when there is no tree to read.
bool PatchSettingsModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
    {
        if (child == nullptr)
            continue;
        if (child->name == "BPM")
        {
            ReadParameter(*child, kBPM, plain);
            // Runs after ReadParameter, which may have found a cable; that must not be overwritten
            // by a number. A plain entry with a single child is taken as whole BPM, so 120 sets
            // the engine and the selector to 120 and the parameter to 0.4.
            if (modulations != nullptr && modulations[kBPM].kind == ModulationDesc::ZERO && child->GetNumChildren() == 1)
            {
                const int bpm = ClampTempo(notes::StateInt(*child));
                bpmSelector.value = bpm;
                bpmSelector.initialised = false;
                SetTempo(bpm);
                modulations[kBPM].SetValue(TempoValue(bpm));
            }
        }
        else if (child->name == "Play")
            ReadParameter(*child, kPlay, plain);
        else if (child->name == "Rows")
        {
            // The rack draws a line per row: a huge count would stall every frame.
            const int rows = notes::StateInt(*child);
            // A count outside 0 to 100 becomes 0, for which the selector shows no choice: 250
            // gives 0, while 5 is kept and shown as "3 ROWS".
            api.GetCurrentPatch().rackRows.store(rows >= 0 && rows <= 100 ? rows : 0);
        }
        else if (child->name == "PatchUp")
            ReadParameter(*child, kPatchUp, plain);
        else if (child->name == "PatchDown")
            ReadParameter(*child, kPatchDown, plain);
    }
    return true;
}
