/*
 * Chooses between the two page classes by one flag and hands back a newly allocated page as a
 * View.
 */
#include "scanner/PluginSelectorPages.h"

#include "scanner/PluginSelectorView.h"

View* MakePluginSelectorPage(bool tonal, ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int index)
{
    if (tonal)
        return new TonalPluginSelectorView(api, owner, node, index);
    return new HeaderPluginSelectorView(api, owner, node, index);
}
