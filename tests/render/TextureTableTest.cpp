// Module libraries call textures by the position of each operation in the table of virtual
// operations (Itanium C++ ABI), so every operation is pinned to its position.
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace
{
// One plus the byte offset into the table for a virtual member; the destructor takes entries 0 and
// 1, so operation n of the interface (counting the destructor as 1) sits at entry n.
template <typename Member>
long EntryOf(Member m)
{
    static_assert(sizeof(Member) == 2 * sizeof(long));
    long words[2];
    std::memcpy(words, &m, sizeof(words));
    if ((words[0] & 1) == 0)
        return -1;
    return (words[0] - 1) / long(sizeof(void*));
}

struct Entry
{
    long position;
    long actual;
    const char* name;
};

#define AT(pos, name) Entry { pos, EntryOf(&Texture::name), #name }
#define OVERLOAD(pos, name, type) Entry { pos, EntryOf(static_cast<type>(&Texture::name)), #name " " #type }

TEST(TextureTable, EveryOperationKeepsItsPosition)
{
    using T = Texture;
    using S = Canvas2::Style;
    const Entry table[] = {
        AT(2, GetId), AT(3, ResetPlacement), AT(4, GetAtlasRect), AT(5, GetAtlasWidth), AT(6, GetAtlasHeight),
        AT(7, GetReductionX), AT(8, GetReductionY), AT(9, SetReduction), AT(10, Reserved),
        OVERLOAD(11, GetList, DrawCommandList& (T::*)(int32_t)),
        OVERLOAD(12, GetList, const DrawCommandList& (T::*)(int32_t) const), AT(13, Clear), AT(14, InheritSize),
        AT(15, SetPixelSize), AT(16, IsEmpty), AT(17, IsDirty), AT(18, PlacementFits), AT(19, DrawInsetPanel),
        AT(20, DrawButtonFace), AT(21, DrawLabelButton), AT(22, DrawFramedBox), AT(23, DrawDisplayPanel),
        AT(24, DrawValueBox), AT(25, DrawValueBox2), AT(26, DrawGreyLabel),
        OVERLOAD(27, DrawGradientButton, void (T::*)(const char*, const S*, int32_t, int32_t)),
        OVERLOAD(28, DrawGradientButton, void (T::*)(const char*)), AT(29, DrawKnobLabel), AT(30, DrawKnobFace),
        AT(31, DrawValueLabel), AT(32, DrawIconLabel), AT(33, DrawSwitch), AT(34, DrawMeterFace),
        AT(35, DrawBadge), AT(36, DrawSelectorCell), AT(37, DrawSvgPath), AT(38, DrawLogo), AT(39, DrawPointer),
        AT(40, DrawTag), AT(41, DrawColourWheel), AT(42, DrawRectangle), AT(43, DrawLightRectangle),
        AT(44, DrawEllipse), AT(45, ContainsText),
        OVERLOAD(46, DrawText, void (T::*)(const char*, const Bounds&, float, int32_t, int32_t)),
        OVERLOAD(47, DrawText, void (T::*)(const std::string&, const Bounds&, float, int32_t, int32_t)),
        AT(48, DrawLightText), AT(49, DrawLine), AT(50, DrawPolyline), AT(51, DrawHeightRectangle),
        AT(52, DrawHeightMetalBrush), AT(53, DrawCaption), AT(54, DrawTwoCaptions), AT(55, DrawThreeCaptions),
        AT(56, DrawCaptionGrid2x3), AT(57, DrawCaptionGrid3x2), AT(58, DrawCaptionGrid3x3),
        AT(59, DrawCaptionGrid4x3), AT(60, DrawCaptionsWideFirst), AT(61, DrawCaptionsWideLast),
        AT(62, DrawCaptionsWideMiddle), AT(63, DrawCaptionsNarrow),
    };
    ASSERT_EQ(std::size(table), 62u);
    for (const auto& e : table)
        EXPECT_EQ(e.actual, e.position) << e.name;
}
}
