#include "ui/modulepages/VidoduPluginView.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "ui/MainComponent.h"

VidoduPluginView::VidoduPluginView (ModuleAPI& parent, MainComponent& component, int rackSlot,
                                    std::shared_ptr<VSTHostProcessor> shown)
    : PluginView (parent, rackSlot, std::move (shown)), pages (component)
{
}

bool VidoduPluginView::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    auto* host = dynamic_cast<ModuleHostProcessor*> (processor.get());
    if (host == nullptr || ! host->prepared)
        return true;
    if (panelFirstFrame)
    {
        host->InvalidatePanel();  // every widget of the panel is drawn afresh
        panelFirstFrame = false;
    }
    PluginView::Update (frame, pointer, keys);

    ModuleAPI& canvas = *GetCanvas();
    ModuleAPI& moduleApi = host->GetModuleAPI();
    moduleApi.SetColor (canvas.GetColor());
    // The lock spans the copy as well, so the lists are read as the module drew them.
    const juce::ScopedLock held (host->GetLock());
    host->DrawPanel (frame, pointer, KeyRecords { keys.data(), (int) keys.size() }, pages);
    for (const Sprite& s : moduleApi.GetDrawList())
        canvas.AddRawSprite (s);
    for (const WidgetRecord& w : moduleApi.GetWidgets())
        canvas.AddWidget (w);
    return true;
}
