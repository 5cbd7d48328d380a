/*
 * Draws the rack of one patch and turns the pointer into module moves, cable connections and
 * scrolling. Update runs each frame under the player lock: it copies the chain tree, works out the
 * band, has a layout measure and then place the modules, and draws lines and cables on top.
 * Placing comes before the drag and cable steps because they look up the widgets that the pages
 * have just registered. The pointer goes to the pages first, then to module drags, cable drags and
 * scrolling, with mouse.mute telling whether it is taken.
 */
#include "ui/rack/ModulesView.h"

#include "app/StrandelInterface.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"
#include "ui/MainComponent.h"
#include "ui/rack/CableWidgets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Widgets with this flag are the places a dragged module can be dropped on; their host is the
    // chain's slot index and their parameter the position in it.
    constexpr int dropPositionKind = 8;
    // Slots whose pages this view frames itself: 34 above the rows, 32 and 33 side by side below
    // them.
    constexpr int controlSlots[] = { 32, 33, 34 };

    bool EndsWith (const std::string& text, const std::string& end)
    {
        // The size test comes first because the unsigned subtraction would wrap for a text shorter
        // than the ending.
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    // A widget's centre as fractions of the band; none for a band without area.
    FloatPoint CentreIn (const Sprite& band, const Sprite& s)
    {
        if (band.ww <= 0.0f || band.hh <= 0.0f)
            return {};
        // A sprite 40 wide at x 180 in a band 400 wide at 100 gives (180 + 20 - 100) / 400 = 0.25.
        // The band is one row high, so y passes 1 for widgets in lower rows.
        return { (s.xx + 0.5f * s.ww - band.xx) / band.ww, (s.yy + 0.5f * s.hh - band.yy) / band.hh };
    }

    // The host here is a slot index, not a host id. Null means that no such widget was registered
    // this frame.
    const WidgetRecord* FindWidget (const std::vector<WidgetRecord>& widgets, int host, int parameter)
    {
        for (const WidgetRecord& w : widgets)
            if (w.host == host && w.parameter == parameter)
                return &w;
        return nullptr;
    }

    Texture* MakeLitTexture (ModuleAPI& canvas) { return canvas.CreateTexture (SecretTexture::lit); }

    // A lit texture filled with the gradient; null when the texture pool is spent.
    Texture* MakeShadeTexture (ModuleAPI& canvas, const GradientFill& fill)
    {
        Texture* texture = MakeLitTexture (canvas);
        if (texture != nullptr)
        {
            DrawCommandList& list = texture->GetList (0);
            list.SetGradient (fill);
            list.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        }
        return texture;
    }
}

// One frame's geometry and the values the steps share.
struct ModulesView::FrameGeometry
{
    Sprite window;
    Sprite band;        // scrolled, as wide as the content
    Sprite unscrolled;  // the frame's width
    int rowsNow = 1;
    bool showHeader = true;
    float y0 = 0.0f;
    float lightX = 0.5f;
};

ModulesView::ModulesView (ModuleAPI& rackCanvas, MainComponent& component, bool, float scaleFactor)
    : View (rackCanvas, 1), pages (component), chainLayout (rackCanvas), twoRowsLayout (rackCanvas), scale (scaleFactor)
{
    horizontal.numVisibleItems = 1;
    horizontal.snap = false;
    horizontal.nudgeUponClick = false;
    // Negative positions move the rack left. These limits only hold until Update knows the content
    // width and sets its own.
    horizontal.SetLimits (-1.0, 0.0);
    horizontal.position = std::clamp (horizontal.position, -1.0, 0.0);

    ModuleAPI& canvas = *GetCanvas();
    bandTexture = MakeLitTexture (canvas);
    dimOverlay = MakeLitTexture (canvas);
    // The overlay may stay null, in which case modules of a switched-off chain are drawn without
    // dimming.
    if (dimOverlay != nullptr)
        dimOverlay->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0x80000000));
    // The row lines darken downwards; the sign that the rack goes on darkens towards the edge and
    // has a light arrowhead pointing out of it.
    GradientFill down;
    down.count = 3;
    down.x1 = 0.5f, down.y1 = 0.0f, down.x2 = 0.5f, down.y2 = 1.0f;
    down.colors[0] = Color (0x00000000);
    down.colors[1] = Color (0x30000000);
    down.colors[2] = Color (0x60000000);
    down.positions[1] = 50;
    down.positions[2] = 100;
    rowLine = MakeShadeTexture (canvas, down);
    GradientFill across;
    across.count = 2;
    across.x1 = 0.0f, across.y1 = 0.5f, across.x2 = 1.0f, across.y2 = 0.5f;
    across.colors[0] = Color (0x00000000);
    across.colors[1] = Color (0xa0000000);
    across.positions[1] = 100;
    moreRight = MakeShadeTexture (canvas, across);
    if (moreRight != nullptr)
        moreRight->GetList (0).Triangle (0.35f, 0.46f, 0.85f, 0.5f, 0.35f, 0.54f, Color (0xe0d0d0d0));
}

// The layouts go first with their pages, then the cables and control pages; the canvas, with the
// textures of its pool, goes last with the View base.
ModulesView::~ModulesView() = default;

void ModulesView::OnClose() {}

bool ModulesView::BlocksPointer() const { return false; }

const ModulationCable* ModulesView::GetCable (int slot, int parameter) const
{
    // The table is flat, so a parameter out of range would otherwise read a cable of a
    // neighbouring slot.
    if (slot < 0 || slot >= cableSlots || parameter < 0 || parameter >= cableParameters)
        return nullptr;
    return cables[(size_t) (slot * cableParameters + parameter)].get();
}

bool ModulesView::MatchesPatch()
{
    const CurrentPatch& patch = GetCanvas()->GetCurrentPatch();
    // The first call records the patch and later calls only compare, so a view stays tied to the
    // patch it first saw.
    if (! patchKnown)
    {
        patchKnown = true;
        patchName = patch.currentPatchPath;
        patchSerial = patch.patchSerial;
        rows = patch.rackRows;
        return true;
    }
    return patch.rackRows == rows && patch.currentPatchPath == patchName && patch.patchSerial == patchSerial;
}

void ModulesView::CreateControlPages()
{
    for (int slot : controlSlots)
    {
        const SlotInfo* info = GetCanvas()->GetSlotInfo (slot);
        // Runs every frame, so a slot filled later still gets its page; a host id of 0 marks an
        // empty slot, and the count keeps a page from being made twice.
        if (info == nullptr || info->hostId.load() == 0 || controlPages.count (slot) != 0)
            continue;
        if (View* made = pages.OpenViewOfKind (3, slot))
            controlPages.insert_or_assign (slot, OwnedView (made));
    }
}

void ModulesView::DrawControlPages (const FrameGeometry& f, MouseState& mouse, std::vector<KeyEvent>& keys)
{
    ModuleAPI& canvas = *GetCanvas();
    const float rowsNow = (float) f.rowsNow;
    // Taken from the unscrolled band, so these pages stay put when the rack scrolls sideways.
    const Sprite below = f.unscrolled.SliceY (rowsNow, 0.3f);
    for (int slot : controlSlots)
    {
        const auto found = controlPages.find (slot);
        if (found == controlPages.end())
            continue;
        Sprite cell;
        if (slot == 34)
        {
            // Cut from the window and not from the band, so this page keeps its place while the
            // panel pushes the rows down.
            cell = f.window.ScaledHeightTop (f.y0);
            AppendLight (canvas, f.window, 0.5f, -0.3f / rowsNow, 1.0f, 0.075f);
        }
        else
        {
            cell = below;
            // Slot 32 takes the left third of the window and slot 33 the next two thirds.
            cell.xx = f.window.xx + (slot == 33 ? 0.33f : 0.0f) * f.window.ww;
            cell.ww = (slot == 33 ? 0.66f : 0.33f) * f.window.ww;
            if (slot == 33)
                AppendLight (canvas, f.window, 0.3f, std::pow (1.2f, 1.0f / rowsNow), 1.0f, 0.35f / rowsNow);
        }
        View& page = *found->second;
        page.Frame (cell, mouse, keys);
        if (ModuleAPI* drawn = page.GetCanvas())
            CopyCanvasOutput (*drawn, canvas);
    }
}

void ModulesView::DrawRowLines (const FrameGeometry& f)
{
    if (rowLine == nullptr)
        return;
    ModuleAPI& canvas = *GetCanvas();
    // This line sits on the top edge of the first row and is drawn for any number of rows.
    canvas.DrawSprite (f.unscrolled.SliceY (-0.02f, 0.02f), rowLine, 0.0f, 0.0f);
    if (f.rowsNow >= 4)
        return;
    // The last pass draws the bottom edge: two rows get lines ending at 1 and 2 row heights.
    for (int r = 1; r <= f.rowsNow; ++r)
        canvas.DrawSprite (f.unscrolled.SliceY ((float) r - 0.02f, 0.02f), rowLine, 0.0f, 0.0f);
}

void ModulesView::DrawMoreToTheRight (const FrameGeometry& f)
{
    // Only while scrolling left would bring more of the rack into the window.
    if (moreRight == nullptr || ! (horizontal.position > horizontal.low) || f.window.ww <= 0.0f)
        return;
    Sprite edge = f.unscrolled;
    edge.ww = std::min (moreRightWidth * f.window.ww, f.window.ww);
    // Anchored to the window's right edge, since the band itself may end far outside it.
    edge.xx = f.window.xx + f.window.ww - edge.ww;
    edge.hh = f.unscrolled.hh * (float) f.rowsNow;
    GetCanvas()->DrawSprite (edge, moreRight, 0.0f, 0.0f);
}

// Notes the place under the pointer while a module is dragged and makes the move in the first
// frame without a drag. Needs the widgets of this frame in the canvas.
void ModulesView::DragModules (MouseState& mouse, const SlotMap& slots)
{
    ModuleAPI& canvas = *GetCanvas();
    int host = 0;
    Sprite dragged;
    if (canvas.GetDraggedModule (host, dragged) && mouse.IsDragging (true))
    {
        // Cleared every frame, so a pointer that has left all places no longer has a target. The
        // loop does not stop at a match, so the last matching widget wins.
        dropChain = dropPosition = 0;
        for (const WidgetRecord& w : canvas.GetWidgets())
        {
            // A position outside the table of a chain, or of a slot that holds nothing, is no place.
            if (w.parameterFlags != dropPositionKind || w.parameter < 0 || w.parameter > 99 || ! mouse.DragOver (w.sprite))
                continue;
            // The widget knows its chain by slot index, while the move needs the host id, so the
            // filled slots are searched for it.
            const auto chain = std::find_if (slots.begin(), slots.end(), [&] (const auto& entry) {
                return entry.second->slotIndex.load() == w.host;
            });
            if (chain == slots.end())
                continue;
            draggedHost = host;
            dropChain = chain->second->hostId.load();
            dropPosition = w.parameter;
            // The dragged picture snaps to the place it would drop on.
            dragged.xx = w.sprite.xx;
            dragged.yy = w.sprite.yy;
        }
        canvas.DrawSprite (dragged, dragged.texture, 0.0f, 1.0f);
        return;
    }
    if (mouse.IsDragging (true))
        return;
    // Released away from all places after having been over one; a drag that never met a place
    // leaves draggedHost at 0 and asks for nothing.
    if (draggedHost != 0 && dropChain == 0)
        canvas.MovePlugin (draggedHost, nullptr, ModuleAPI::movePluginCheck);
    if (dropChain != 0)
    {
        // The move names a node of the live tree, not of this frame's copy.
        RackLayoutNode* live = canvas.GetChainTree();
        // Looks for the node that holds the chain's own module, then for the child at the drop
        // position. A null at either step means no move.
        RackLayoutNode* chain = live != nullptr ? RackLayoutNode::FindParentOf (live, dropChain) : nullptr;
        if (RackLayoutNode* target = chain != nullptr ? chain->ChildAt (dropPosition, true) : nullptr)
            canvas.MovePlugin (draggedHost, target, ModuleAPI::movePluginCheck);
    }
    // Clearing all three makes a drop count once; the next frame without a drag finds nothing to
    // do.
    draggedHost = dropChain = dropPosition = 0;
}

// Matches the ropes to the modulation tables: a parameter that is no longer a cable loses its
// rope, and a new one gets a rope between its two widgets.
void ModulesView::UpdateCables (const FrameGeometry& f)
{
    ModuleAPI& canvas = *GetCanvas();
    const std::vector<WidgetRecord>& widgets = canvas.GetWidgets();
    for (int s = 0; s < cabledSlots; ++s)
    {
        const ModulationDesc* table = canvas.GetRenderModulations (s);
        for (int k = 0; k < cableParameters; ++k)
        {
            auto& cable = cables[(size_t) (s * cableParameters + k)];
            if (table == nullptr || table[k].kind != ModulationDesc::CABLE)
            {
                cable.reset();
                continue;
            }
            const CableSource from = canvas.FindCableSource (table[k]);
            const WidgetRecord* source = FindWidget (widgets, from.host, from.parameter);
            const WidgetRecord* target = FindWidget (widgets, s, k);
            // A cable whose ends are not drawn this frame keeps its rope where it was.
            if (source == nullptr || target == nullptr)
                continue;
            // Widget sprites already include the scrolling, so their centres are measured against
            // the unscrolled band, the same one DrawCables draws in.
            const FloatPoint a = CentreIn (f.unscrolled, source->sprite), b = CentreIn (f.unscrolled, target->sprite);
            if (cable == nullptr)
                cable = std::make_unique<ModulationCable> (a, b);
            // Only the ends are set on a rope that already exists; its inner points follow through
            // Simulate, which makes it swing when a widget moves.
            cable->points[0] = a;
            cable->points[ModulationCable::numPoints - 1] = b;
        }
    }
}

void ModulesView::DrawCables (const FrameGeometry& f)
{
    ModuleAPI& canvas = *GetCanvas();
    canvas.SetColor (cableColour);
    Sprite band = f.unscrolled;
    band.texture = bandTexture;
    for (auto& cable : cables)
    {
        if (cable == nullptr)
            continue;
        // One step per drawn frame, also for ropes whose widgets are out of view, so a frame
        // skipped for a busy lock does not advance them.
        cable->Simulate();
        canvas.DrawLine (band, &cable->points[0].x, ModulationCable::numPoints, 0.01f / (float) f.rowsNow, 1.0f, 0.0f,
                         false);
    }
}

// Returns true while a cable is being dragged, which keeps Update from scrolling with the same
// movement.
bool ModulesView::DragCable (const FrameGeometry& f, MouseState& mouse)
{
    ModuleAPI& canvas = *GetCanvas();
    const std::vector<WidgetRecord>& widgets = canvas.GetWidgets();
    if (! mouse.IsDragging (true))
        return false;
    // The source is sought only while none is held, so it stays the same for the rest of the drag
    // wherever the pointer goes. A host of -1 means none.
    if (sourceHost == -1)
        if (const WidgetRecord* start = FindCableSourceWidget (widgets, mouse))
            sourceHost = start->host, sourceParameter = start->parameter, sourceKind = start->parameterFlags;
    if (sourceHost == -1)
        return false;

    mouse.mute = 1;
    const WidgetRecord* target = FindCableTargetWidget (widgets, mouse, sourceKind);
    // Kinds 4 and 7 accept their own kind, so a release on the starting widget would otherwise
    // connect it to itself.
    const bool onSource = target != nullptr && target->host == sourceHost && target->parameter == sourceParameter;
    if (target != nullptr && mouse.dragRelease != 0 && ! onSource)
        canvas.Connect (sourceHost, sourceParameter, target->host, target->parameter);

    // If the source widget is not registered this frame, the line keeps its last starting point.
    if (const WidgetRecord* source = FindWidget (widgets, sourceHost, sourceParameter))
        draggedCable[0] = CentreIn (f.unscrolled, source->sprite);
    // Over a fitting widget the free end snaps to its centre; elsewhere it follows the pointer.
    if (target != nullptr)
        draggedCable[1] = CentreIn (f.unscrolled, target->sprite);
    else
    {
        Sprite point;
        point.xx = (float) (mouse.mx + mouse.dx);
        point.yy = (float) (mouse.my + mouse.dy);
        draggedCable[1] = CentreIn (f.unscrolled, point);
    }
    Sprite over = f.unscrolled;
    over.texture = nullptr;
    canvas.SetColor (0xffffffffu);
    canvas.DrawLine (over, &draggedCable[0].x, 2, 0.01f / (float) f.rowsNow, 1.0f, 0.0f, false);
    return true;
}

void ModulesView::ScrollWithPointer (const FrameGeometry& f, MouseState& mouse)
{
    VoderirModule::Scroller& top = pages.GetTopPanel();
    // With the panel in its lower half of travel a drag scrolls the rack; beyond that, sideways
    // wheel movement scrubs instead. It counts only when stronger than the vertical: 3 against -2
    // passes 3, but 1 against 2 passes 0.
    if (top.GetPosition() < 0.5)
        horizontal.DragHorizontal (mouse, false, f.unscrolled.ScaledHeightTop ((float) f.rowsNow));
    else
        GetCanvas()->SetScrub (std::fabs (mouse.wx) > std::fabs (mouse.wy) ? mouse.wx : 0.0, true);
    // The vertical wheel belongs to the module pages, not to the panel.
    const float wheel = mouse.wy;
    mouse.wy = 0.0f;
    top.Drag (mouse, false, f.band.ScaledHeightTop ((float) f.rowsNow), false);
    // Put back so that later readers of the pointer still see the wheel movement.
    mouse.wy = wheel;
}

bool ModulesView::Update (const Sprite& window, MouseState& mouse, std::vector<KeyEvent>& keys)
{
    ModuleAPI& canvas = *GetCanvas();
    // Never waited for: the audio thread must not find the lock held by a waiting page, and a busy
    // lock only costs this frame's drawing.
    juce::CriticalSection* playerLock = canvas.GetPlayerLock();
    if (playerLock == nullptr)
        return true;
    // Held until Update returns, so it covers the tree copy, the slot pointers and the module
    // pages run below.
    const juce::CriticalSection::ScopedTryLockType hold (*playerLock);
    if (! hold.isLocked())
        return true;

    // Checked under the lock and before any page runs, because the pages belong to the patch
    // recorded earlier.
    if (! MatchesPatch())
        return false;
    // The cables leave their colour behind; every frame draws as the first one did.
    canvas.SetColor (0xff000000u);
    // The whole frame works on this copy. Without a live tree the old copy is emptied, or the
    // previous modules would be placed again.
    if (const RackLayoutNode* live = canvas.GetChainTree())
        tree.CopyFrom (*live);
    else
        tree.ClearChildren();

    VoderirModule::Scroller& top = pages.GetTopPanel();
    const float windowHeight = canvas.GetWindowSprite().hh;
    for (const KeyEvent& key : keys)
        if (key.textCharacter == 't')
            top.Scroll ((top.GetPosition() <= 0.5 ? 0.25 : -0.25) * windowHeight, window);

    FrameGeometry f;
    f.window = window;
    const bool mini = EndsWith (patchName, " MINI");
    f.showHeader = ! mini && patchName != "INTRODUCTION";
    // At least 1, since the row count is used as a divisor below.
    f.rowsNow = mini ? 1 : std::max (rows, 1);

    // While the panel is past halfway, a click on the strip at the window's bottom scrolls it
    // back, and the rest of this frame is left undrawn.
    if (top.GetPosition() > 0.5 && mouse.Over (window.ScaledHeightBottom (0.1f / (float) f.rowsNow)) && mouse.Click())
    {
        top.Scroll (-0.25 * windowHeight, window);
        return true;
    }

    const float panel = (float) top.GetPosition();
    float a, factor;
    if (f.rowsNow < 4)
    {
        // Two rows give a = 0.4, y0 = 0.08 and factor = 0.12: a strip above, two rows and a strip
        // below fill the window exactly.
        a = 1.0f / ((float) f.rowsNow + 0.5f);
        f.y0 = 0.2f * a;
        factor = 0.3f * a;
    }
    else
    {
        // From four rows on, a full row height is kept above and below: four rows are each a sixth
        // of the window high.
        a = 1.0f / (2.0f + (float) f.rowsNow);
        f.y0 = a;
        factor = a;
    }
    // With two rows the band's top runs from 0.08 at panel 0 to 0.88 + 0.08 = 0.96 at panel 1.
    f.band = MakePlainSprite (window, 0.0f, panel * (1.0f - factor) + f.y0, 1.0f, a);
    f.band.texture = bandTexture;
    // Copied before the width and x of the band change below; cables, lines and control pages rely
    // on the window-wide version.
    f.unscrolled = f.band;

    CreateControlPages();

    SlotMap slots;
    canvas.GetSlotInfos (slots);
    ChainLayout& layout = f.rowsNow == 2 ? twoRowsLayout : chainLayout;
    float widths[3] = {};
    int row = 0;
    layout.Measure (tree, widths[0], widths[1], widths[2], row, slots, f.rowsNow, scale, f.showHeader, 0);
    // Adds a closing margin as wide as a chain header to the row where measuring ended; the clamp
    // is there because only three widths exist.
    if (f.showHeader)
        widths[std::clamp (row, 0, 2)] += scale / 6.0f;
    const float content = std::max ({ widths[0], widths[1], widths[2] });

    // Turns row heights into pixels with the same height-to-aspect ratio the layouts use for their
    // cells, so the placed modules fill the band.
    const float contentPixels = f.band.hh / unitAspect * content;
    f.band.ww = contentPixels;
    // Content of 600 in a window of 1000 leaves 0.4, so both limits become 0.2 and the rack is
    // centred. Content of 1500 gives -0.5, and the position may run from -0.5 to 0.
    const double spare = window.ww > 0.0f ? (window.ww - contentPixels) / window.ww : 0.0;
    if (spare > 0.0)
        horizontal.SetLimits (spare / 2.0, spare / 2.0);
    else
        horizontal.SetLimits (spare, 0.0);
    // Must follow the new limits: content that shrank since the last frame can leave the old
    // position outside them.
    horizontal.position = std::clamp (horizontal.position, horizontal.low, horizontal.high);
    top.SetLimits (0.0, 1.0);
    f.band.xx = window.ww * (float) horizontal.position;

    const Canvas2::Style& style = pages.GetStyle();
    // In the flat style the light follows the pointer, from 0.475 at the left edge to 0.625 at the
    // right.
    f.lightX = style.flat && window.ww > 0.0f ? 0.475f + 0.15f * (float) (mouse.mx + mouse.dx) / window.ww : 0.5f;
    AppendLight (canvas, window, f.lightX, -0.5f, 1.0f, 0.075f);

    DrawControlPages (f, mouse, keys);
    // An empty rack still shows its control pages, but has no cells to place and no band width to
    // divide by.
    if (content == 0.0f)
        return true;

    AppendLight (canvas, window, f.lightX, window.hh > 0.0f ? (f.band.yy - 0.2f * f.band.hh) / window.hh : 0.0f, 1.0f,
                 0.075f);
    // The layout's canvas collects output, so the previous frame's sprites have to go before Place
    // adds new ones.
    layout.GetCanvas()->ClearDrawList();
    // Place starts its own sums from zero because it counts in fractions of the band's width, not
    // in row heights like Measure.
    float placed[3] = {};
    int placedRow = 0;
    layout.Place (window, tree, f.band, placed[0], placed[1], placed[2], placedRow, slots, pages, mouse, keys, f.rowsNow,
                  scale, unitAspect, f.showHeader, dimOverlay, style.dark ? 0.98f : 0.985f, 0);
    // From here on the canvas holds the modules' widgets, which the drag and cable steps below
    // search.
    CopyCanvasOutput (*layout.GetCanvas(), canvas);

    DrawRowLines (f);
    DrawMoreToTheRight (f);
    // Tested only after the pages have run, as they are handed the same pointer first.
    if (mouse.mute == 0)
        DragModules (mouse, slots);
    UpdateCables (f);
    DrawCables (f);

    // A taken pointer drops any cable drag in progress, so it cannot resume later from an old
    // source.
    if (mouse.mute != 0)
        sourceHost = sourceParameter = -1;
    else if (! DragCable (f, mouse))
    {
        // Forgetting the source here lets the next drag pick a new one.
        sourceHost = sourceParameter = -1;
        ScrollWithPointer (f, mouse);
    }

    canvas.CommitModulations();
    return true;
}
