// What the module API's texture factories record on their new textures.
#include "modules/framework/TextureFaces.h"

#include "../../render/DrawRecordDump.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

using draw_record_dump::Lines;

namespace
{
// Every other style field keeps its default, so the flat and raised faces differ by this switch
// alone.
Canvas2::Style Styled(bool flat)
{
    Canvas2::Style s;
    s.flat = flat;
    return s;
}

// Each case records one face and compares the whole command list as text, so a changed order,
// colour or coordinate fails.
TEST(TextureFaces, ButtonsByKind)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything.
        void (*record)(SecretTexture&);
        // Coordinates are printed with up to nine significant digits, enough to identify a float:
        // 0.1f reads 0.100000001.
        std::vector<std::string> lines;
    };
    // The upper half ends in the colour 5d5d5d at y = 0.5, where the lower half begins with it, so
    // no edge shows between them.
    const std::string upper = "SetGradient 3 0.5 0 0.5 0.5 0 0%:aaaaaaff 15%:707070ff 100%:5d5d5dff";
    const std::string lower = "SetGradient 3 0.5 0.5 0.5 1 0 0%:5d5d5dff 80%:565656ff 100%:383838ff";
    // Flat faces replace the three rounded rectangles with one plain rectangle. Dark and light
    // buttons inset the halves by 0.02 at top and bottom, since 0.5 + 0.46 ends at 0.96, where the
    // plain button uses 0.01 and ends at 0.98. A null label drops the text together with its
    // colour.
    const Case cases[] = {
        {"button", [](SecretTexture& t) { TextureFaces::Button(t, "Play", Styled(false)); },
         {"SetColour 1a1a1aff", "RoundedRectangle 0 0 1 1 0.100000001 0", upper,
          "RoundedRectangle 0.00999999978 0.00999999978 0.980000019 0.519999981 0.100000001 0", lower,
          "RoundedRectangle 0.00999999978 0.5 0.980000019 0.479999989 0.100000001 0", "SetColour a1a1a1ff",
          "Text 0.0500000007 0 0.899999976 1 1 1 \"Play\""}},
        {"flat button", [](SecretTexture& t) { TextureFaces::Button(t, "Play", Styled(true)); },
         {"SetColour 333333ff", "Rectangle 0 0 1 1 0", "SetColour a1a1a1ff",
          "Text 0.0500000007 0 0.899999976 1 1 1 \"Play\""}},
        {"dark button", [](SecretTexture& t) { TextureFaces::DarkButton(t, "Stop"); },
         {"SetColour 1a1a1aff", "RoundedRectangle 0 0 1 1 0.100000001 0", upper,
          "RoundedRectangle 0.00999999978 0.0199999996 0.980000019 0.519999981 0.100000001 0", lower,
          "RoundedRectangle 0.00999999978 0.5 0.980000019 0.460000008 0.100000001 0", "SetColour 333333ff",
          "Text 0 0 1 1 1 1 \"Stop\""}},
        {"light button without label", [](SecretTexture& t) { TextureFaces::LightButton(t, nullptr); },
         {"SetColour 1a1a1aff", "RoundedRectangle 0 0 1 1 0.100000001 0", upper,
          "RoundedRectangle 0.00999999978 0.0199999996 0.980000019 0.519999981 0.100000001 0", lower,
          "RoundedRectangle 0.00999999978 0.5 0.980000019 0.460000008 0.100000001 0"}},
        {"flat icon button", [](SecretTexture& t) { TextureFaces::IconButton(t, "M0 0", 0.25f, 0.25f, 0.5f, 0.5f, Styled(true)); },
         {"SetColour 333333ff", "Rectangle 0 0 1 1 0", "SetColour 666666ff", "SvgPath 0.25 0.25 0.5 0.5 \"M0 0\""}},
        {"display", [](SecretTexture& t) { TextureFaces::Display(t, "Hz", Styled(false), true); },
         {"SetColour 404040ff", "Rectangle 0 0 1 1 0", "SetColour a1a1a1ff",
          "Text 0.0500000007 0 0.899999976 1 1 0 \"Hz\""}},
    };
    for (const Case& c : cases)
    {
        // A new texture for each case, so commands of one face cannot turn up in the next.
        SecretTexture t;
        c.record(t);
        EXPECT_EQ(Lines(t.colourList), c.lines) << c.name;
    }

    SecretTexture icon;
    TextureFaces::IconButton(icon, "M0 0", 0, 0, 1, 1, Styled(false));
    // Six lines of background come first, a colour, two gradients and three rectangles, so the
    // icon's colour is at index 6. The checked access throws on a shorter list.
    EXPECT_EQ(Lines(icon.colourList).at(6), "SetColour a1a1a1ff") << "the icon in the knob-text grey";

    SecretTexture label;
    TextureFaces::Label(label, "Name");
    // Only the last command is compared, which leaves the label's background open.
    EXPECT_EQ(Lines(label.colourList).back(), "Text 0.0199999996 0.0500000007 0.959999979 0.949999988 1 1 \"Name\"");
}
}
