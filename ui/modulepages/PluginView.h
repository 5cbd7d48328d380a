#pragma once
// The base of the pages that show one rack processor full screen. The page keeps the processor
// alive while it is open, so a module removed from the rack meanwhile is freed only when its page
// closes.

#include "modules/framework/ModulationDesc.h"
#include "ui/View.h"

#include <array>
#include <memory>
#include <vector>

class PluginView : public View
{
public:
    static constexpr int shownParameters = 32;
    static constexpr int descriptorCount = 256;

    PluginView (ModuleAPI& parent, int slot, std::shared_ptr<VSTHostProcessor> processor);
    ~PluginView() override;

    VSTHostProcessor* GetProcessor() override { return processor.get(); }
    void OnClose() override {}
    // Keeps the frame's window and ends the first frame.
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;
    virtual void DrawHook();  // 15

    int GetSlot() const { return slot; }
    bool IsFirstFrame() const { return firstFrame; }

protected:
    const int slot;
    std::shared_ptr<VSTHostProcessor> processor;
    bool firstFrame = true;
    Sprite window;
    // What each parameter's widget showed when last drawn; the largest float forces the first drawing.
    std::array<double, shownParameters> lastValues;
    std::vector<ModulationDesc> drawnDescriptors;
};
