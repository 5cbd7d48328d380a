/*
 * Shows a processor's parameters as knobs below its name. The constructor makes the textures and
 * paints the header and the back once. After that each Update draws both, asks the processor for
 * its parameter groups and sends the cells through DrawKnob, from DrawGroupedGrid when groups come
 * back and from DrawGrid otherwise. DrawKnob reads the value from the processor, lets the pointer
 * change it, writes a change back and repaints the knob's texture only when its face is out of
 * date.
 */
#include "ui/modulepages/GenericPluginView.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VSTHostProcessor.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A group list holds parameter indices with -1 between groups and -2 between rows: { 0, 1, -1,
    // 2, -2, 3 } is a row of two groups followed by a row with one knob.
    constexpr int groupBreak = -1;
    constexpr int rowBreak = -2;
    constexpr float separatorGrey = 0.15f;

    // The fields a knob's face depends on: the kind, its seven value fields, and a controller's
    // link fields.
    bool SameFace (const ModulationDesc& a, const ModulationDesc& b)
    {
        if (a.kind != b.kind || a.scale != b.scale || a.time1 != b.time1 || a.low != b.low || a.time2 != b.time2
            || a.high != b.high || a.time3 != b.time3 || a.level3 != b.level3)
            return false;
        // The kinds are equal here. Link fields count for controllers only, so leftovers in them
        // cause no repaint for other kinds.
        return a.kind != ModulationDesc::CONTROLLER
               || (a.controllerState == b.controllerState && a.controllerNumber == b.controllerNumber
                   && a.controllerMode == b.controllerMode);
    }
}

GenericPluginView::GenericPluginView (ModuleAPI& parent, int rackSlot, std::shared_ptr<VSTHostProcessor> shown)
    : PluginView (parent, rackSlot, std::move (shown)), knobDescriptors ((size_t) shownParameters),
      drawnDescriptors ((size_t) shownParameters)
{
    ModuleAPI& canvas = *GetCanvas();
    for (Texture*& knob : knobs)
        knob = canvas.CreateTexture (1);
    header = canvas.CreateTexture (1);
    back = canvas.CreateTexture (1);
    if (back != nullptr)
        back->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, canvas.GetStyle().backgroundColor);
    PaintHeader();
}

std::string GenericPluginView::ShownTypeName (const std::string& type)
{
    std::string name = type;
    const bool absolute = (! name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() > 1 && name[1] == ':');
    // An absolute path holds at least one of these separators, so the search succeeds:
    // "C:\fx\Echo.dll" becomes "Echo.dll". Any other name stays whole, inner slashes included.
    if (absolute)
        name = name.substr (name.find_last_of ("/\\:") + 1);
    // Lengths are in bytes: a 40-byte name keeps bytes 14 to 39, which with the four of "... "
    // makes 30, the limit.
    if ((int) name.size() > typeNameLimit)
    {
        // The last 26 bytes, moved on to the next whole character when they start inside one.
        size_t from = name.size() - typeNameTail;
        while (from < name.size() && ((unsigned char) name[from] & 0xC0u) == 0x80u)
            ++from;
        name = "... " + name.substr (from);
    }
    return name;
}

int GenericPluginView::GridColumns (int parameters)
{
    // Rounds up to whole columns of four: 9 parameters give (9 + 3) / 4 = 3, anything from 29 up
    // gives 8, and none still gives 1.
    return std::max (1, (std::clamp (parameters, 0, (int) shownParameters) + gridRows - 1) / gridRows);
}

float GenericPluginView::GridInset (float aspect, int columns)
{
    const float c = (float) columns;
    // Cells are square at an aspect of columns / 4. A wider area gives up half its spare width, a
    // quarter on each side: with 2 columns and aspect 2 the share is (1 - 2 / 8) * 0.25 = 0.1875,
    // and the grid keeps 0.625 of the width.
    return aspect > c / gridRows ? (1.0f - c / std::max (4.0f * aspect, c)) * 0.25f : 0.0f;
}

void GenericPluginView::PaintHeader()
{
    if (header == nullptr || processor == nullptr)
        return;
    const Canvas2::Style& style = GetCanvas()->GetStyle();
    header->Clear();
    const float grey = style.backgroundColor;
    if (style.flat)
    {
        header->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, grey);
        header->DrawLightRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0075f);
    }
    else
    {
        // Lighter towards the top edge, darker than the page at the bottom.
        GradientFill fill;
        fill.count = 3;
        fill.x1 = fill.x2 = 0.5f;
        fill.y1 = 0.0f;
        fill.y2 = 1.0f;
        fill.colors[0] = ColorGrey (2.0f * grey);
        fill.colors[1] = ColorGrey (1.33f * grey);
        fill.colors[2] = ColorGrey (grey - 0.05f);
        fill.positions[1] = 50;
        fill.positions[2] = 100;
        DrawCommandList& colour = header->GetList (0);
        colour.SetGradient (fill);
        colour.RoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.01f, 0.0f);
    }
    header->DrawLightRectangle ({ 0.0f, 0.0f, 1.0f, 0.5f }, style.flat ? 0.5f : 0.6f);
    header->DrawText (ShownTypeName (processor->GetName()), { 0.0f, 0.0f, 1.0f, 0.55f }, style.labelColor, 1, 1);
}

void GenericPluginView::DrawKnob (const Sprite& cell, int parameter, int textureIndex, MouseState& pointer)
{
    // Both indices can come from the processor's group list, so both are checked. The processor
    // itself must not be null, which Update tests before drawing a grid.
    if (textureIndex < 0 || textureIndex >= shownParameters || parameter < 0 || parameter >= processor->GetNumParameters())
        return;
    double low = 0.0, high = 1.0, step = 0.0;
    bool discrete = false;
    processor->GetParameterRange (parameter, low, high, step, discrete);
    // A discrete parameter gets no knob and leaves its cell empty.
    if (discrete)
        return;
    // A processor's range is outside input: a reversed or broken range still gives a knob.
    if (! std::isfinite (low) || ! std::isfinite (high))
        low = 0.0, high = 1.0;
    if (low > high)
        std::swap (low, high);
    double value = processor->GetParameter (parameter);
    // A NaN never equals the stored last value and would repaint the knob on every frame.
    if (! std::isfinite (value))
        value = low;

    ModuleAPI& canvas = *GetCanvas();
    const Sprite square = cell.FitAspect (1.0f).Scaled (0.96f);
    ModulationDesc* rendered = canvas.GetRenderModulations (canvas.GetHost());
    // A reference, so the writes below land in the render array itself when there is one and the
    // parameter is below 256; otherwise they go to the page's own descriptor for this texture.
    ModulationDesc& descriptor = rendered != nullptr && parameter < descriptorCount ? rendered[parameter]
                                                                                    : knobDescriptors[(size_t) textureIndex];
    // Set before Knob runs, so the knob works from the processor's present value even when
    // something else has changed it.
    descriptor.SetValue (value);
    if (canvas.Knob (square, parameter, descriptor, pointer))
    {
        value = std::clamp (descriptor.Value(), low, high);
        processor->SetParameter (parameter, value);
    }
    Texture* knob = knobs[textureIndex];
    if (knob == nullptr)
        return;
    canvas.DrawSprite (MakeTexturedSprite (square, knob, 0.0f, 0.0f, 1.0f, 1.0f), knob, 0.0f, (float) value);
    // A cable or a modulation changes the descriptor without moving the value: the face follows it.
    ModulationDesc& drawn = drawnDescriptors[(size_t) textureIndex];
    // Compared before the copy below overwrites it: drawn must still hold the previous frame's
    // descriptor here.
    const bool changed = ! SameFace (drawn, descriptor);
    drawn = descriptor;
    // The empty test covers the first drawing where lastValues started at 0 rather than at the
    // largest float.
    if (changed || lastValues[(size_t) textureIndex] != value || knob->IsEmpty())
    {
        knob->Clear();
        std::string caption = processor->GetParameterName (parameter);
        // The unsigned parameter keeps bytes above 127 from reaching toupper as negative numbers,
        // which it does not accept.
        std::transform (caption.begin(), caption.end(), caption.begin(), [] (unsigned char c) { return (char) std::toupper (c); });
        knob->DrawValueLabel ((float) value, 101.0f, 0.0f, false, canvas.GetStyle(), caption.c_str(), nullptr, 0);
    }
    lastValues[(size_t) textureIndex] = value;
}

void GenericPluginView::DrawGrid (const Sprite& area, MouseState& pointer)
{
    const int n = std::min (processor->GetNumParameters(), (int) shownParameters);
    const int columns = GridColumns (n);
    const float inset = GridInset (area.Aspect(), columns);
    UI::GridLayout grid (MakePlainSprite (area, inset, 0.0f, 1.0f - 2.0f * inset, 1.0f), columns, gridRows, 0.0f, 0.0f, true);
    // Parameter and texture index are the same number here, unlike in the grouped grid.
    for (int i = 0; i < n; ++i, grid.Next())
        DrawKnob (grid.CellSprite(), i, i, pointer);
}

void GenericPluginView::DrawGroupedGrid (const Sprite& area, const std::vector<int>& groups, MouseState& pointer)
{
    const int columns = GridColumns (processor->GetNumParameters());
    const float inset = GridInset (area.Aspect(), columns);
    const Sprite grid = MakePlainSprite (area, inset, 0.0f, 1.0f - 2.0f * inset, 1.0f);
    ModuleAPI& canvas = *GetCanvas();

    size_t rowStart = 0;
    int rowIndex = 0;
    while (rowStart < groups.size())
    {
        size_t rowEnd = rowStart;
        while (rowEnd < groups.size() && groups[rowEnd] != rowBreak)
            ++rowEnd;
        // The row with no break after it sits at the bottom, at 0.75, however few rows there are.
        // The others stack from the top at 0, 0.25 and 0.5, and from the fourth on they share
        // 0.75. A list that ends in a break has no such last row.
        const bool lastRow = rowEnd >= groups.size();
        const float top = lastRow ? 0.75f : std::min (rowIndex, gridRows - 1) / (float) gridRows;
        const Sprite band = MakePlainSprite (grid, 0.0f, top, 1.0f, 1.0f / gridRows);
        const int entries = (int) std::count_if (groups.begin() + (long) rowStart, groups.begin() + (long) rowEnd,
                                                 [] (int e) { return e >= 0; });
        float x = 0.0f;
        size_t groupStart = rowStart;
        // A row without knobs is skipped, since the width below divides by entries.
        while (entries > 0 && groupStart < rowEnd)
        {
            size_t groupEnd = groupStart;
            while (groupEnd < rowEnd && groups[groupEnd] != groupBreak)
                ++groupEnd;
            const int members = (int) (groupEnd - groupStart);
            // Groups share the row by knob count: in { 0, 1, -1, 2 } the first takes 2 / 3 of the
            // width and the second 1 / 3, so the knobs come out equally wide.
            const float width = (float) members / (float) entries;
            // The texture is picked by position in the whole list, breaks included: in { 0, 1, -1,
            // 2 } parameter 2 uses texture 3.
            for (int m = 0; m < members; ++m)
                DrawKnob (MakePlainSprite (band, x + width * (float) m / (float) members, 0.0f, width / (float) members, 1.0f),
                          groups[groupStart + (size_t) m], (int) (groupStart + (size_t) m), pointer);
            x += width;
            // The row's last group gets no line after it, and the test on x drops one that would
            // fall on the right edge.
            if (groupEnd < rowEnd && x < 1.0f)
            {
                const float line[] = { x, 0.05f, x, 0.95f };
                canvas.SetColor (ColorGrey (separatorGrey));
                canvas.DrawLine (band, line, 2, 1.0f, 0.0f, 0.0f, false);
            }
            groupStart = groupEnd + 1;
        }
        rowStart = rowEnd + 1;
        ++rowIndex;
    }
}

bool GenericPluginView::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    // The base's Update ends the first frame. The flag is put back afterwards, so IsFirstFrame
    // still answers true while this frame is drawn, and is cleared at the end.
    const bool first = IsFirstFrame();
    PluginView::Update (frame, pointer, keys);
    firstFrame = first;
    ModuleAPI& canvas = *GetCanvas();
    if (header != nullptr)
        canvas.DrawSprite (MakeTexturedSprite (frame, header, 0.0f, 0.0f, 1.0f, 0.22f));
    // Starts at 0.21, just above the header's lower edge at 0.22, so no gap shows between the two.
    if (back != nullptr && ! back->IsEmpty())
        canvas.DrawSprite (MakeTexturedSprite (frame, back, 0.0f, 0.21f, 1.0f, 0.79f));
    if (processor != nullptr)
    {
        std::vector<int> groups;
        processor->GroupParameters (gridRows, groups);
        // Begins halfway down the header, so the top row of knobs overlaps its lower half, below
        // the name.
        const Sprite area = MakePlainSprite (frame, 0.0f, 0.11f, 1.0f, 0.88f);
        if (groups.empty())
            DrawGrid (area, pointer);
        else
            DrawGroupedGrid (area, groups, pointer);
    }
    firstFrame = false;
    return true;
}
