#pragma once
#include "modules/framework/PanelAppearance.h"

#include <atomic>
#include <cstdint>
#include <string>

// The player's record of one rack slot. hostId is the module id given when a module is placed
// there (0 while the slot is empty); active is 1 while a module is being loaded into it.
struct SlotInfo
{
    std::atomic<int32_t> slotIndex { 0 };
    std::atomic<int32_t> hostId { 0 };
    std::string name;
    std::atomic<uint8_t> active { 0 };
    PanelAppearance appearance = Cleared();

    // The appearance of an empty slot: no width, opaque black, plain switch.
    static PanelAppearance Cleared() noexcept
    {
        PanelAppearance a;
        a.width = 0.0f;
        a.variant = 0;
        a.colour = PanelAppearance::OpaqueBlack();
        a.switchStyle = 0;
        return a;
    }

    // The colour as 0xAARRGGBB.
    uint32_t GetColour() const noexcept
    {
        return uint32_t(appearance.colour.a) << 24 | uint32_t(appearance.colour.r) << 16
               | uint32_t(appearance.colour.g) << 8 | uint32_t(appearance.colour.b);
    }
    void SetColour(uint32_t argb) noexcept
    {
        appearance.colour.a = uint8_t(argb >> 24);
        appearance.colour.r = uint8_t(argb >> 16);
        appearance.colour.g = uint8_t(argb >> 8);
        appearance.colour.b = uint8_t(argb);
    }
};
