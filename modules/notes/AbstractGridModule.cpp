/*
 * Keeps P patterns of R rows by S steps and gives grid modules their shared transport reading,
 * state text and panel. Clicks change edited, which PostProcess copies whole for the audio side. A
 * pattern choice goes from parameter 1 through ReadTransport to requestedPattern, becomes the
 * current pattern in StartBar, and is sent back to the parameter by PostProcess. Within a block,
 * ReadTransport must come before EndFrame, since it detects movement by comparing with the
 * position that EndFrame stored for the block before. Root and mode changes take effect in
 * BeginFrame.
 */
#include "modules/notes/AbstractGridModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/AudioValueEdit.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/NoteAdmission.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace
{
const char* const kModeNames[] = { "MAJOR", "MINOR", "CHROMATIC", "DRUM MAP" };
const char* const kButtonLabels[] = { "0", "1", "2", "3" };

// Decimal integer text that may carry leading blanks, a sign and trailing characters; a text that
// is no number, or lies out of range, reads as 0.
int DecimalInt(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    // from_chars accepts neither blanks nor a plus sign, so both are stepped over first. "+12abc"
    // then reads as 12, and a number too large for int as 0.
    if (p < end && *p == '+')
        ++p;
    int value = 0;
    const auto result = std::from_chars(p, end, value);
    return result.ec == std::errc() ? value : 0;
}

void PaintFilled(Texture* t, CanvasColor colour)
{
    if (t == nullptr)
        return;
    t->Clear();
    t->GetList(0).ColouredRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, colour);
}

// The face of one cell within its column and row: a small gap all round.
Sprite Inset(const Sprite& cell)
{
    return cell.Scaled(0.8f);
}
}

template <int P, int R, int S>
std::string AbstractGridModule<P, R, S>::PitchSelector::GetItemName(int i)
{
    return i >= 0 && i < 12 ? PitchName(i, false) : "";
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::PitchSelector::DoAction(int index)
{
    module.SetRoot(index);
}

template <int P, int R, int S>
std::string AbstractGridModule<P, R, S>::ModeSelector::GetItemName(int i)
{
    // An index outside the modes shows the first name instead of reading past the table.
    return kModeNames[i >= 0 && i < numModes ? i : 0];
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::ModeSelector::DoAction(int index)
{
    module.SetMode(index);
}

template <int P, int R, int S>
AbstractGridModule<P, R, S>::AbstractGridModule(ModuleAPI& moduleApi, int maximum)
    : VoderirModule(moduleApi, 2), maximumCellValue(maximum)
{
    // Reserved while constructing, so that filling the list up to this capacity later does not
    // allocate.
    state.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
        modulations[kPattern].SetValue(0.0);
    pitchTexture = api.CreateTexture(1);
    modeTexture = api.CreateTexture(1);
    playLine = api.CreateTexture(1);
    highlight = api.CreateTexture(1);
    gridBackground = api.CreateTexture(1);
    cellOne = api.CreateTexture(1);
    cellHigher = api.CreateTexture(1);
    pointerMarker = api.CreateTexture(1);
    brightMarker = api.CreateTexture(1);
    for (int i = 0; i < P; ++i)
        buttons[i] = api.CreateButton(kButtonLabels[i % 4], nullptr);
    PaintTextures();
    api.SetParameterFlags(0, kSwitch, 3);
    api.SetParameterFlags(0, kPattern, 3);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::PaintTextures()
{
    PaintFilled(playLine, Color(0x80FFFFFF));
    // Greys: the panels' lit textures are drawn in the style's monochrome light.
    PaintFilled(cellOne, Color(0xFFA0A0A0));
    PaintFilled(cellHigher, Color(0xFFE8E8E8));
    PaintFilled(pointerMarker, Color(0xD0FFFFFF));
    PaintFilled(brightMarker, Color(0xFFFFFFFF));
    if (highlight != nullptr)
    {
        highlight->Clear();
        highlight->GetList(0).ColouredRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.08f, Color(0xFFFFFFFF));
    }
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::SetRoot(int pitchClass)
{
    // Out-of-range values are ignored and the old root stays. Nothing else happens here;
    // BeginFrame notices the change and clears the voices.
    if (pitchClass >= 0 && pitchClass < 12)
        root.exchange(pitchClass);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::SetMode(int m)
{
    if (m >= 0 && m < numModes)
        mode.exchange(m);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::ClickCell(int row, int step)
{
    if (row < 0 || row >= R || step < 0 || step >= S)
        return;
    uint8_t& cell = edited[CurrentPattern()][row][step];
    // Clicking counts up and wraps: with a maximum of 2 a cell goes 0, 1, 2, 0. A loaded value
    // above the maximum also returns to 0.
    cell = cell < maximumCellValue ? uint8_t(cell + 1) : uint8_t(0);
}

template <int P, int R, int S>
int AbstractGridModule<P, R, S>::PatternOfValue(double v)
{
    // Tested first because converting a NaN to int is undefined.
    if (!std::isfinite(v))
        return 0;
    // The four patterns lie at thirds of the parameter's range, and the value is rounded to the
    // nearest: 0.33 gives floor(1.49) = 1, and 0.5 gives floor(2.0) = 2. The clamp holds values
    // outside 0 to 1 at the first or last pattern.
    return int(std::clamp(std::floor(3.0 * v + 0.5), 0.0, double(P - 1)));
}

template <int P, int R, int S>
int AbstractGridModule<P, R, S>::StepOfSixteenths(double sixteenths)
{
    if (!std::isfinite(sixteenths))
        return -1;
    const double k = std::fmod(std::floor(sixteenths), double(S));
    // fmod keeps the sign of its input, so S is added before the second remainder: with 16 steps,
    // -1 becomes 15 and 17.9 becomes 1. Positions before the start thus still fall on a valid
    // step; -1 is returned only for a position that is not finite.
    return (int(k) + S) % S;
}

template <int P, int R, int S>
float AbstractGridModule<P, R, S>::FaceGrey(int step, int displayRow)
{
    // Every fourth step is marked, and in the 15-row grid also the top, middle and bottom rows,
    // which lie seven apart.
    const bool markedRow = R == 15 && (displayRow == 0 || displayRow == 7 || displayRow == 14);
    return step % 4 == 0 || markedRow ? kMarkedGrey : kPlainGrey;
}

// ---- State text ---------------------------------------------------------------------------------

namespace grid_state
{
// The switch and the pattern choice, beside the grid.
constexpr VoderirModule::ParameterKey kSavedParameters[] = { { "switch", 0 }, { "pattern", 1 } };
}

template <int P, int R, int S>
bool AbstractGridModule<P, R, S>::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameters(writer, grid_state::kSavedParameters, 2);
    const auto line = [&writer](const std::string& text) { writer.AppendKeyString(text.c_str(), "", true); };
    // Load expects this nesting: one list of P patterns, each a list of R rows, each a list of
    // step values. Commas go between neighbours but not after the last, and row 0 is written first
    // although the panel shows it at the bottom.
    line("grid : [ ");
    for (int p = 0; p < P; ++p)
    {
        line("[ ");
        for (int r = 0; r < R; ++r)
        {
            std::string row = "[";
            for (int k = 0; k < S; ++k)
                row += (k > 0 ? "," : "") + std::to_string(int(edited[p][r][k]));
            line(row + (r + 1 < R ? "]," : "]"));
        }
        line(p + 1 < P ? "]," : "]");
    }
    line("]");
    return true;
}

template <int P, int R, int S>
bool AbstractGridModule<P, R, S>::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    ReadParameters(*data.tree, grid_state::kSavedParameters, 2);
    for (const auto& child : data.tree->children)
    {
        if (child->name == "switch" || child->name == "pattern")
            continue; // a cable's block has more than one child
        if (child->GetNumChildren() != 1)
            return false;
        if (child->name != "grid")
            continue;
        const TreeTextNode& patterns = *child->children.front();
        if (patterns.GetNumChildren() != P)
            return false;
        for (int p = 0; p < P; ++p)
        {
            const TreeTextNode& rows = *patterns.children[size_t(p)];
            // An empty pattern is accepted and leaves the cells as they are; any other row count
            // than R ends the load.
            if (rows.GetNumChildren() == 0)
                continue;
            if (rows.GetNumChildren() != R)
                return false;
            for (int r = 0; r < R; ++r)
            {
                const TreeTextNode& values = *rows.children[size_t(r)];
                for (int k = 0; k < values.GetNumChildren(); ++k)
                {
                    // A row may be shorter than S, and its remaining cells keep their values; one
                    // value too many ends the load.
                    if (k == S)
                        return false;
                    // The low eight bits are kept: 256 is stored as 0 and -1 as 255. Text that is
                    // no number gives 0.
                    edited[p][r][k] = uint8_t(unsigned(DecimalInt(values.children[size_t(k)]->name)) & 0xFFu);
                }
            }
        }
    }
    return true;
}

// ---- Audio side ---------------------------------------------------------------------------------

template <int P, int R, int S>
bool AbstractGridModule<P, R, S>::IsSwitchedOff()
{
    // Without a parameter table the module counts as off.
    return modulations == nullptr || modulations[kSwitch].Value() == 0.0;
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::BeginFrame(const VoderirFrame& input)
{
    // Before the sample rate is known the input's own frame length stands in.
    frameMs = sampleRate > 0 ? 256.0f * 1000.0f / float(sampleRate) : input.durationInMs;
    state.CopyInfo(input);
    // Set after CopyInfo, so that this length stands whatever the input's information brought.
    state.durationInMs = frameMs;
    const int r = GetRoot(), m = GetMode();
    if (r != previousRoot || m != previousMode)
    {
        // Voices made under the old root or mode are dropped at once rather than carried into the
        // new one. The previous values are stored so that this happens once per change.
        state.voices.Clear();
        previousRoot = r;
        previousMode = m;
    }
}

template <int P, int R, int S>
typename AbstractGridModule<P, R, S>::Transport AbstractGridModule<P, R, S>::ReadTransport()
{
    requestedPattern.store(PatternOfValue(processModulations != nullptr ? processModulations[kPattern].Value() : 0.0),
                           std::memory_order_relaxed);
    const PlayHeadInfo head = api.GetPlayHead();
    Transport t {};
    t.playing = head.playing != 0;
    // Four sixteenths to a quarter note: beat 2.6 gives 10.4, whose floor is sixteenth 10.
    const double s = 4.0 * head.beats;
    // A position that is no number keeps the transport where it stood.
    t.sixteenth = std::isfinite(s) ? std::floor(s) : previousSixteenth;
    // StepOfSixteenths gives -1 for a position that is not finite; max turns it into step 0, so
    // the result can index the grid.
    t.step = std::max(StepOfSixteenths(t.sixteenth), 0);
    // S is added before the remainder so that step 0 is preceded by step 15 of 16, not by -1.
    t.previousStep = (t.step + S - 1) % S;
    // Starting or stopping counts as movement even when the sixteenth is the same. The stored
    // values are left alone here; until EndFrame updates them, a second call would report the same
    // movement again.
    t.moved = t.sixteenth != previousSixteenth || t.playing != previousPlaying;
    return t;
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::EndFrame(const Transport& t)
{
    previousSixteenth = t.sixteenth;
    previousPlaying = t.playing;
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::StartBar()
{
    // Read once into p, so that the pattern played and the pattern reported back are the same even
    // if a new request comes in between.
    const int p = RequestedPattern();
    currentPattern.store(p, std::memory_order_relaxed);
    writeBack.store(p, std::memory_order_relaxed);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::ChooseRows(int offset, float none)
{
    for (int j = 0; j < S; ++j)
    {
        float choice = none;
        for (int r = 0; r < R; ++r)
        {
            if (AudioCell(r, j) == 0)
                continue;
            // Rows are scanned upwards, and each filled cell replaces the choice until a draw
            // stops the scan. With rows 2 and 5 filled and an offset of 1, the result is 3 if the
            // draw at row 2 stops it, otherwise 6. A column without filled cells keeps none.
            choice = float(r + offset);
            if (random.Below(0.4))
                break;
        }
        rowChoice[j].store(choice, std::memory_order_relaxed);
    }
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::HandOverGrid()
{
    // Copies the three-dimensional array as one flat run, 4 * 15 * 16 = 960 cells in the larger
    // grid, so edited and audio must keep the same dimensions.
    std::copy(&edited[0][0][0], &edited[0][0][0] + P * R * S, &audio[0][0][0]);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::PostProcess(const VoderirFrame*)
{
    const PlayHeadInfo head = api.GetPlayHead();
    beats.store(head.beats, std::memory_order_relaxed);
    playing.store(head.playing != 0, std::memory_order_relaxed);
    // Copied after the block, so a click made on the panel reaches the audio side's grid between
    // blocks and not in the middle of one.
    HandOverGrid();
    // The pattern the bar start took goes to parameter 1 through the edit table's owner: the
    // audio side does not write that table. Only a change is posted; one that finds no room is
    // posted again after the next block, unless a newer one came meanwhile.
    const int p = writeBack.exchange(-1, std::memory_order_relaxed);
    int none = -1;
    // p / (P - 1) is the inverse of PatternOfValue: pattern 2 is posted as 2/3, which reads back
    // as floor(2.5) = 2. The compare against -1 is what keeps a newer pattern from being
    // overwritten by this one.
    if (p >= 0 && !PostValueChange(api, processModulations, kPattern, double(p) / double(P - 1)))
        writeBack.compare_exchange_strong(none, p, std::memory_order_relaxed);
}

// ---- Panel --------------------------------------------------------------------------------------

template <int P, int R, int S>
PanelAppearance AbstractGridModule<P, R, S>::Apperance()
{
    PanelAppearance a;
    a.width = 4.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (gridBackground == nullptr)
        return;
    gridBackground->Clear();
    const float w = 1.0f / float(S), h = 1.0f / float(R);
    for (int d = 0; d < R; ++d)
        for (int k = 0; k < S; ++k)
        {
            // A margin of 0.06 on either side of a face 0.88 wide fills the cell exactly.
            const Bounds face { (float(k) + 0.06f) * w, (float(d) + 0.06f) * h, 0.88f * w, 0.88f * h };
            gridBackground->DrawHeightRectangle(face, 0.1f, 0.2f, 0.2f, 0.0f, 0.5f);
            gridBackground->DrawRectangle(face, 0.1f, 0.0f, FaceGrey(k, d));
        }
}

template <int P, int R, int S>
Sprite AbstractGridModule<P, R, S>::GridArea(const Sprite& parent)
{
    return MakeSprite(parent, Bounds { 0.0f, 0.11f, 1.0f, R == 15 ? 0.66f : 0.33f });
}

template <int P, int R, int S>
Sprite AbstractGridModule<P, R, S>::CellSprite(const Sprite& area, int row, int step)
{
    // Row 0 is the lowest on the panel while y grows downwards: of 15 rows, row 0 is drawn at
    // display row 14. DrawControls applies the same flip to the pointer.
    const int displayRow = R - 1 - row;
    return MakeSprite(area, Bounds { float(step) / float(S), float(displayRow) / float(R), 1.0f / float(S),
                                     1.0f / float(R) });
}

template <int P, int R, int S>
int AbstractGridModule<P, R, S>::DisplayStep() const
{
    const double b = DisplayBeats();
    // Truncating moves towards zero, so a position just before the start, such as -0.1 beats,
    // shows step 0 rather than step 15.
    return StepOfSixteenths(std::trunc(4.0 * b));
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::DrawMarker(const Sprite& area, int row, int step, bool bright)
{
    DrawSprite(Inset(CellSprite(area, row, step)), bright ? brightMarker : pointerMarker);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite area = GridArea(parent);
    DrawSprite(area, gridBackground);

    // The grid shows the pattern that is playing, not the requested one, and ClickCell edits that
    // pattern too.
    const int pattern = CurrentPattern();
    float x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
    if (mouse.RelativeToSprite(area, x, y, dx, dy))
    {
        const int step = std::clamp(int(float(S) * x), 0, S - 1);
        // The clamp matters at the far edge, where y = 1 would give a row beyond the grid. The
        // click is applied before the cells are drawn, so the new value shows in the same frame.
        const int row = R - 1 - std::clamp(int(float(R) * y), 0, R - 1);
        DrawMarker(area, row, step, false);
        if (mouse.Click())
            ClickCell(row, step);
    }
    for (int r = 0; r < R; ++r)
        for (int k = 0; k < S; ++k)
            if (const uint8_t v = edited[pattern][r][k]; v != 0)
                DrawSprite(Inset(CellSprite(area, r, k)), v == 1 ? cellOne : cellHigher);

    DrawPatternButtons(parent, mouse);

    const double sixteenths = 4.0 * DisplayBeats();
    if (std::isfinite(sixteenths))
    {
        const double inBar = std::fmod(sixteenths, double(S));
        // A negative remainder is moved up by one bar: -2 sixteenths becomes 14, drawn at 0.875.
        // The line is 1/128 wide, and the min below keeps its right edge inside the grid.
        const float at = float((inBar < 0.0 ? inBar + S : inBar) / double(S));
        DrawSprite(MakeSprite(area, Bounds { std::min(at, 1.0f - 1.0f / 128.0f), 0.0f, 1.0f / 128.0f, 1.0f }),
                   playLine);
    }

    const Sprite power = MakeSprite(parent, kSwitchBounds);
    const bool on = modulations != nullptr && modulations[kSwitch].Value() > 0.0;
    DrawSwitch(power, parameterTextures[kSwitch], kSwitch, on ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kSwitch, power);
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::DrawPatternButtons(const Sprite& parent, MouseState& mouse)
{
    const int requested = RequestedPattern();
    const double b = DisplayBeats();
    // Changes every tenth of a beat, so the blink follows the tempo; when the position is not
    // finite the highlight just stays on.
    const bool blinkShown = !std::isfinite(b) || std::fmod(std::floor(10.0 * b + 0.5), 2.0) == 0.0;
    // A held button acts only after globalFPS frames, and after two at the least, even if that
    // value is still 0.
    const int holdFrames = std::max(2, int(globalFPS.load(std::memory_order_relaxed)));
    for (int i = 0; i < P; ++i)
    {
        // Buttons fill columns of two from the top: button 3 sits at x = 0.12, y = 0.89.
        const Sprite button = MakeSprite(parent, Bounds { 0.02f + 0.1f * float(i / 2), 0.8f + 0.09f * float(i % 2),
                                                          0.1f, 0.09f });
        DrawSprite(button, buttons[i]);
        const bool over = mouse.Over(button);
        if (over && mouse.mute == 0 && (mouse.Click() || (mouse.pressed != 0 && mouse.timeHeld >= holdFrames))
            && modulations != nullptr)
        {
            // The parameter is disconnected before its value is set, so that the choice made by
            // hand takes over from the cable.
            api.Disconnect(api.GetHost(), kPattern, 0);
            modulations[kPattern].SetValue(double(i) / double(P - 1));
        }
        if (i == requested)
        {
            // Steady when the request is already playing; otherwise it blinks until StartBar takes
            // the request.
            if (requested == CurrentPattern() || blinkShown)
                DrawSprite(button, highlight);
            api.RegisterWidget(api.GetHost(), kPattern, button);
        }
    }
}

template <int P, int R, int S>
void AbstractGridModule<P, R, S>::DrawSelectors(const Sprite& parent, MouseState& mouse)
{
    // DrawControls does not draw these selectors; a module that wants root and mode on its panel
    // calls this itself.
    pitchSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.7f, 0.8f, 0.25f, 0.07f }), pitchTexture, mouse,
                               Style(), -1);
    modeSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.7f, 0.88f, 0.25f, 0.07f }), modeTexture, mouse,
                              Style(), -1);
}

// The member templates are defined in this source file, so a grid of another size needs its own
// instantiation here. The factor 3.0 in PatternOfValue fits four patterns only.
template class AbstractGridModule<4, 15, 16>;
template class AbstractGridModule<4, 5, 16>;
