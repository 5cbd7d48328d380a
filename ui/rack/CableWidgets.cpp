/*
 * Decides which widget a cable drag starts from and which one it may end on. Both searches run the
 * same smallest-area scan and differ only in the test a widget must pass.
 */
#include "ui/rack/CableWidgets.h"

#include "render/MouseState.h"

namespace
{
    template <typename Fits>
    const WidgetRecord* Smallest (const std::vector<WidgetRecord>& widgets, Fits&& fits)
    {
        // Null until a first widget fits, so the starting area of 0 is never compared against.
        const WidgetRecord* best = nullptr;
        int bestArea = 0;
        for (const WidgetRecord& w : widgets)
        {
            if (! fits (w))
                continue;
            const int area = (int) (w.sprite.ww * w.sprite.hh);
            if (best == nullptr || area < bestArea)
                best = &w, bestArea = area;
        }
        return best;
    }
}

bool IsCableSourceKind (int kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 5 || kind == 7; }

bool AcceptsCable (int sourceKind, int targetKind)
{
    // Kind 0 leaves here because it also counts as a source kind, and the last rule would
    // otherwise let it into 6 and 7.
    if (sourceKind == 0)
        return targetKind == 1;
    const bool intoThreeOrFour = (sourceKind == 2 || sourceKind == 4) && (targetKind == 3 || targetKind == 4);
    // Source 4 thus reaches 3, 4, 6 and 7, while source 5 reaches only 6 and 7.
    const bool intoSixOrSeven = IsCableSourceKind (sourceKind) && (targetKind == 6 || targetKind == 7);
    return intoThreeOrFour || intoSixOrSeven;
}

const WidgetRecord* FindCableSourceWidget (const std::vector<WidgetRecord>& widgets, const MouseState& mouse)
{
    return Smallest (widgets, [&] (const WidgetRecord& w) { return IsCableSourceKind (w.parameterFlags) && mouse.Over (w.sprite); });
}

const WidgetRecord* FindCableTargetWidget (const std::vector<WidgetRecord>& widgets, const MouseState& mouse,
                                           int sourceKind)
{
    return Smallest (widgets, [&] (const WidgetRecord& w) {
        return AcceptsCable (sourceKind, w.parameterFlags) && mouse.DragOver (w.sprite);
    });
}
