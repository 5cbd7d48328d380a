/*
 * Holds what the processor pages share: the processor, the frame's window, the first-frame flag
 * and the values last drawn.
 */
#include "ui/modulepages/PluginView.h"

#include "modules/framework/VSTHostProcessor.h"

#include <algorithm>
#include <cfloat>

PluginView::PluginView (ModuleAPI& parent, int rackSlot, std::shared_ptr<VSTHostProcessor> shown)
    : View (parent, 1), slot (rackSlot), processor (std::move (shown)), drawnDescriptors ((size_t) descriptorCount)
{
    lastValues.fill (0.0);
    // With 5 parameters, entries 0 to 4 start at the largest float and 5 to 31 stay 0.
    const int drawn = processor != nullptr ? std::min (processor->GetNumParameters(), shownParameters) : 0;
    std::fill_n (lastValues.begin(), std::max (drawn, 0), (double) FLT_MAX);
}

PluginView::~PluginView() = default;

bool PluginView::Update (const Sprite& frame, MouseState&, std::vector<KeyEvent>&)
{
    window = frame;
    firstFrame = false;
    return true;
}

void PluginView::DrawHook() {}
