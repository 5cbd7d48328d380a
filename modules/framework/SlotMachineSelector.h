#pragma once
// A rotary list: the items roll past like the reel of a slot machine and the one that comes to rest
// in the middle is chosen. Concrete selectors are nested types of the modules that own them.

#include "modules/framework/Scroller.h"
#include "render/Canvas2Style.h"

#include <string>

class ModuleAPI;
class Texture;
struct MouseState;

class VoderirModule::SlotMachineSelector
{
public:
    virtual void DrawBackground(Texture* tex, const Canvas2::Style& style);
    virtual void DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style);
    // 1 while the pointer is over the selector.
    virtual float Meter(const Sprite& parent, const MouseState& mouse);
    virtual ~SlotMachineSelector() = default;
    virtual int GetNumItems() = 0;
    // The only strings a selector makes, and only while it redraws its texture.
    virtual std::string GetItemName(int i) = 0;
    // True when a click was the selector's own action.
    virtual bool OnClicked();
    virtual void DoAction(int index);
    virtual int SelectedIndex();

    // sel >= 0 asks for that item to be shown; a negative sel keeps what SelectedIndex says.
    void DrawSelector(ModuleAPI& api, const Sprite& parent, Texture* tex, MouseState& mouse,
                      const Canvas2::Style& style, int selectedIndexRedrawIfNeeded);

    bool initialised = false;
    Scroller scroller;
    int32_t numVisibleItems = 1;
    int32_t currentlyDrawnIndex = -1;

protected:
    void DrawItems(Texture* tex, const Canvas2::Style& style, double position);
    bool IsMiddle(int i, float y) const;
};

class VoderirModule::DarkSlotMachineSelector : public VoderirModule::SlotMachineSelector
{
public:
    void DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style) override;
};

// Stands in where a module has no list to offer yet.
class VoderirModule::LayerSelector : public VoderirModule::SlotMachineSelector
{
public:
    int GetNumItems() override { return 2; }
    std::string GetItemName(int) override { return "?"; }
};
