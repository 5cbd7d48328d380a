#pragma once
// A note module's rotary list over one int setting: choosing item i sets the setting to i, and a
// setting outside the items (possible only through a loaded state) shows the nearest end item.
// The render thread writes the setting and the audio thread reads it, so it is a relaxed atomic.

#include "modules/framework/SlotMachineSelector.h"

#include <algorithm>
#include <atomic>
#include <string>

class SettingSelector : public VoderirModule::DarkSlotMachineSelector
{
public:
    using Namer = std::string (*)(int);

    // dark: the dark selector's items; activity: a flag that lights the lamp while set.
    SettingSelector(std::atomic<int>& owned, int count, Namer itemName, bool darkItems = true,
                    const std::atomic<bool>* activity = nullptr)
        : setting(owned), items(count), namer(itemName), dark(darkItems), active(activity)
    {
    }

    int GetNumItems() override { return items; }
    // "-" for any index but the items.
    std::string GetItemName(int i) override { return i >= 0 && i < items ? namer(i) : std::string("-"); }
    void DoAction(int i) override
    {
        if (i >= 0 && i < items)
            setting.store(i, std::memory_order_relaxed);
    }
    int SelectedIndex() override { return std::clamp(setting.load(std::memory_order_relaxed), 0, items - 1); }
    void DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style) override
    {
        if (dark)
            DarkSlotMachineSelector::DrawItem(i, y, tex, style);
        else
            SlotMachineSelector::DrawItem(i, y, tex, style);
    }
    float Meter(const Sprite& parent, const MouseState& mouse) override
    {
        if (active != nullptr && active->load(std::memory_order_relaxed))
            return 1.0f;
        return SlotMachineSelector::Meter(parent, mouse);
    }

private:
    std::atomic<int>& setting;
    int items;
    Namer namer;
    bool dark;
    const std::atomic<bool>* active;
};
