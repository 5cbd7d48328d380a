// Every widget recipe, flat and not flat, placed by the atlas on one page and rasterised: the
// full rebuild and the per-cell update agree (to JUCE's rounding), and each texture's texels match a
// short snapshot (per channel, the mean of each quarter of the texture). Antialiasing is JUCE's,
// so the snapshot allows a small tolerance. The texels and each layer are written as PNGs into
// the build folder for review; STRANDEL_GOLDEN=print prints a fresh snapshot instead of checking.
#include "InstalledLookAndFeel.h"
#include "RasterTestSupport.h"
#include "render/DrawShapes.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace
{
    // One texture to test: its size, and the function that fills the texture's height, colour and
    // light lists. The name is also the snapshot key and the PNG file prefix, so renaming a recipe
    // needs its two snapshot entries renamed as well.
    struct Recipe
    {
        const char* name;
        int w, h;
        // Recipes that ignore the style draw the same records in both passes; their snapshots can
        // still differ, because the flat flag also goes to the rasteriser.
        std::function<void (SecretTexture&, const Canvas2::Style&)> draw;
    };

    std::vector<Recipe> Recipes()
    {
        using T = SecretTexture;
        using S = Canvas2::Style;
        // Every width and height here is even, so the four quarters of `Signature` cover each
        // texel exactly once. An odd size would leave its last column or row out of the means.
        return {
            { "DisplayPanel", 128, 32, [] (T& t, const S&) { DrawDisplayPanelShape (t.colourList, "Display 12", 1, 1); } },
            { "KnobFace", 64, 64, [] (T& t, const S&) { DrawKnobFaceShape (t.heightList, t.colourList, t.lightList, 0.2f, 0.7f, false, false); } },
            { "KnobFaceRampCap", 64, 64, [] (T& t, const S&) { DrawKnobFaceShape (t.heightList, t.colourList, t.lightList, 0.0f, 1.0f, true, true); } },
            { "KnobLabel", 48, 64, [] (T& t, const S& s) { DrawKnobLabelShape (t.heightList, t.colourList, t.lightList, true, s, "Gain"); } },
            { "ValueLabel", 48, 64, [] (T& t, const S& s) { DrawValueLabel (t.heightList, t.colourList, t.lightList, 0.4f, 0, true, s, nullptr, "40%"); } },
            { "ValueKnobSteps", 48, 48, [] (T& t, const S& s) { DrawValueKnobShape (t.heightList, t.colourList, t.lightList, 5, 0.5f, false, s, true); } },
            { "IconLabel", 40, 40, [] (T& t, const S& s) { DrawIconLabelShape (t.heightList, t.colourList, t.lightList, true, s); } },
            { "SwitchPlay", 40, 40, [] (T& t, const S& s) { DrawLabelledSwitchShape (t.heightList, t.colourList, t.lightList, '>', false, s); } },
            { "SwitchIcon", 40, 40, [] (T& t, const S& s) { DrawLabelledSwitchShape (t.heightList, t.colourList, t.lightList, 'S', true, s); } },
            { "LampSwitch", 40, 40, [] (T& t, const S& s) { DrawLampSwitchShape (t.heightList, t.colourList, t.lightList, true, true, s, 4); } },
            { "Badge", 32, 32, [] (T& t, const S&) { DrawBadgeShape (t.heightList, t.colourList, t.lightList); } },
            { "MeterFace", 96, 48, [] (T& t, const S& s) { DrawMeterFaceShape (t.heightList, t.colourList, t.lightList, true, s); } },
            { "ButtonPlate", 96, 32, [] (T& t, const S&) { DrawButtonPlateShape (t.colourList, 0.0f, 0.5f); } },
        };
    }

    // Per channel R, G, B, A: the mean of the top-left, top-right, bottom-left and bottom-right
    // quarter, rounded.
    std::vector<int> Signature (const RecordedUpload& page, const SecretTexture& t)
    {
        // Filled channel by channel, so entry 4 * b + q is quarter q of byte b; the failure
        // message of the test splits the index the same way.
        std::vector<int> s;
        const int x0 = t.placementX, y0 = t.placementY, w = t.placementWidth, h = t.placementHeight;
        for (int b = 0; b < 4; ++b)
            for (int q = 0; q < 4; ++q)
            {
                // q % 2 picks the column and q / 2 the row. For a 40 x 40 texture placed at (100,
                // 200), quarter 3 starts at (120, 220).
                const int qx = x0 + (q % 2) * (w / 2), qy = y0 + (q / 2) * (h / 2);
                double sum = 0;
                for (int y = qy; y < qy + h / 2; ++y)
                    for (int x = qx; x < qx + w / 2; ++x)
                        sum += page.At (x, y, b);
                s.push_back (int (std::lround (sum / double ((w / 2) * (h / 2)))));
            }
        return s;
    }

    // Splits the packed texels back into viewable layers: byte 0 is the height, byte 1 the light,
    // byte 2 the colour and byte 3 its alpha.
    void WritePngs (const RecordedUpload& page, const SecretTexture& t, const std::string& name)
    {
        const juce::File folder = juce::File (STRANDEL_BINARY_DIR).getChildFile ("golden/raster");
        folder.createDirectory();
        const int w = t.placementWidth, h = t.placementHeight;
        juce::Image texels (juce::Image::ARGB, w, h, true), height (juce::Image::RGB, w, h, true),
            light (juce::Image::RGB, w, h, true), colour (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto at = [&] (int b) { return page.At (t.placementX + x, t.placementY + y, b); };
                texels.setPixelAt (x, y, juce::Colour (at (0), at (1), at (2), at (3)));
                // Height and light are written as opaque grey, so they stay visible where the
                // texel's alpha is 0.
                height.setPixelAt (x, y, juce::Colour::greyLevel (at (0) / 255.0f));
                light.setPixelAt (x, y, juce::Colour::greyLevel (at (1) / 255.0f));
                colour.setPixelAt (x, y, juce::Colour (at (2), at (2), at (2), at (3)));
            }
        // The first element spells out the pair type for the whole list; the braces after it rely
        // on that.
        for (auto [layer, image] : { std::pair { "texels", &texels }, { "height", &height }, { "light", &light }, { "colour", &colour } })
        {
            const juce::File file = folder.getChildFile (name + "_" + layer + ".png");
            // JUCE's file stream opens an existing file at its end, so without the delete a second
            // run would append its PNG to the old one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (*image, out);
        }
    }

    // Snapshot: recipe name (with "_flat"), then the 16 quarter means.
    const std::map<std::string, std::vector<int>> snapshot = {
        { "DisplayPanel", { 0, 0, 0, 0, 0, 0, 0, 0, 107, 114, 88, 94, 232, 232, 247, 247 } },
        { "KnobFace", { 71, 71, 71, 71, 86, 86, 88, 88, 99, 94, 84, 84, 202, 202, 202, 202 } },
        { "KnobFaceRampCap", { 67, 67, 67, 67, 82, 82, 53, 53, 99, 99, 93, 93, 202, 202, 202, 202 } },
        { "KnobLabel", { 6, 6, 6, 6, 17, 10, 18, 4, 54, 54, 63, 61, 255, 255, 255, 255 } },
        { "ValueLabel", { 117, 117, 118, 118, 31, 18, 34, 4, 47, 45, 46, 45, 255, 255, 255, 255 } },
        { "ValueKnobSteps", { 105, 105, 106, 106, 42, 23, 46, 6, 43, 43, 42, 42, 255, 255, 255, 255 } },
        { "IconLabel", { 26, 26, 26, 26, 51, 29, 56, 7, 56, 56, 56, 56, 162, 162, 162, 162 } },
        { "SwitchPlay", { 45, 45, 45, 45, 33, 33, 33, 33, 21, 21, 21, 21, 128, 128, 128, 128 } },
        { "SwitchIcon", { 20, 20, 20, 20, 33, 33, 33, 33, 21, 21, 20, 19, 128, 128, 128, 128 } },
        { "LampSwitch", { 40, 40, 40, 40, 51, 31, 75, 10, 49, 49, 49, 49, 255, 255, 255, 255 } },
        { "Badge", { 0, 0, 0, 0, 128, 128, 128, 128, 64, 64, 64, 64, 255, 255, 255, 255 } },
        { "MeterFace", { 50, 50, 50, 50, 193, 193, 193, 193, 81, 81, 77, 77, 244, 244, 245, 245 } },
        { "ButtonPlate", { 0, 0, 0, 0, 0, 0, 0, 0, 106, 106, 85, 85, 254, 254, 254, 254 } },
        { "DisplayPanel_flat", { 0, 0, 0, 0, 0, 0, 0, 0, 107, 114, 88, 94, 232, 232, 247, 247 } },
        { "KnobFace_flat", { 0, 0, 0, 0, 86, 86, 88, 88, 99, 94, 84, 84, 202, 202, 202, 202 } },
        { "KnobFaceRampCap_flat", { 0, 0, 0, 0, 82, 82, 53, 53, 99, 99, 93, 93, 202, 202, 202, 202 } },
        { "KnobLabel_flat", { 0, 0, 0, 0, 28, 16, 6, 0, 53, 53, 60, 59, 255, 255, 255, 255 } },
        { "ValueLabel_flat", { 0, 0, 0, 0, 27, 15, 30, 4, 58, 57, 58, 57, 255, 255, 255, 255 } },
        { "ValueKnobSteps_flat", { 0, 0, 0, 0, 37, 21, 40, 5, 54, 54, 53, 53, 255, 255, 255, 255 } },
        { "IconLabel_flat", { 0, 0, 0, 0, 51, 29, 56, 7, 56, 56, 56, 56, 162, 162, 162, 162 } },
        { "SwitchPlay_flat", { 0, 0, 0, 0, 33, 33, 33, 33, 20, 20, 20, 20, 74, 74, 74, 74 } },
        { "SwitchIcon_flat", { 0, 0, 0, 0, 33, 33, 33, 33, 20, 19, 18, 17, 74, 74, 74, 74 } },
        { "LampSwitch_flat", { 0, 0, 0, 0, 51, 31, 75, 10, 56, 56, 56, 56, 255, 255, 255, 255 } },
        { "Badge_flat", { 0, 0, 0, 0, 128, 128, 128, 128, 64, 64, 64, 64, 255, 255, 255, 255 } },
        { "MeterFace_flat", { 0, 0, 0, 0, 10, 10, 20, 20, 83, 83, 83, 83, 235, 235, 235, 235 } },
        { "ButtonPlate_flat", { 0, 0, 0, 0, 0, 0, 0, 0, 106, 106, 85, 85, 254, 254, 254, 254 } },
    };
}

// Runs everything twice, not flat and flat. Each pass draws the recipes, places them on one page,
// rasterises that page by both paths, compares the two results byte by byte, and then checks the
// rebuilt page against the snapshot.
TEST (RasterGolden, RecipesOnAPageMatchTheirSnapshotInBothPaths)
{
    InstalledLookAndFeel installed;
    // The null check comes first because a std::string must not be built from a null pointer. Any
    // value other than exactly "print" runs the normal check.
    const bool print = std::getenv ("STRANDEL_GOLDEN") != nullptr && std::string (std::getenv ("STRANDEL_GOLDEN")) == "print";
    for (bool flat : { false, true })
    {
        Canvas2::Style style;
        style.flat = flat;
        const std::vector<Recipe> recipes = Recipes();
        // Held by pointer so that the addresses kept in `set` stay valid while this vector grows.
        std::vector<std::unique_ptr<SecretTexture>> textures;
        std::set<Texture*> set;
        for (const Recipe& r : recipes)
        {
            textures.push_back (std::make_unique<SecretTexture>());
            SecretTexture& t = *textures.back();
            // The size has to be known before `PlaceTextures` runs, since the placement read back
            // later is compared and averaged over it.
            t.pixelWidth = r.w;
            t.pixelHeight = r.h;
            r.draw (t, style);
            t.colourList.UniformFlags = 0;
            set.insert (&t);
        }
        AtlasPage page;
        // All recipes must fit on the one page; the test stops otherwise, because everything below
        // reads each texture's placement.
        ASSERT_EQ (TextureAtlas::PlaceTextures (page, set, true, 1), int (recipes.size()));
        // Copied before the first run so that the second can start from the same records, whatever
        // the first leaves in `page.pending`.
        const PendingPageLists lists = page.pending;

        TextureAtlas atlas;
        UploadRecorder upload;
        // First run, with the lists as placed: the full rebuild, which uploads the page as one
        // rectangle.
        ASSERT_TRUE (RasteriseAtlasPage (atlas, page.pending, 0, 1.0f, flat, upload));
        page.pending = lists;
        // Clearing the flag sends the same records down the per-cell path, which uploads one
        // rectangle for each texture.
        page.pending.rebuild = false;
        ASSERT_TRUE (RasteriseAtlasPage (atlas, page.pending, 0, 1.0f, flat, upload));
        ReleaseRasterFontCache (atlas);
        // One page upload plus one per recipe: 13 recipes give 14. It also guards the access to
        // `uploads[0]` below.
        ASSERT_EQ (upload.uploads.size(), 1 + recipes.size());
        const RecordedUpload& full = upload.uploads[0];

        for (size_t i = 0; i < recipes.size(); ++i)
        {
            const SecretTexture& t = *textures[i];
            const std::string name = std::string (recipes[i].name) + (flat ? "_flat" : "");
            SCOPED_TRACE (name);
            // The per-cell path keeps the colour's byte 0 when flat; the rebuild writes 0 there.
            const auto cell = std::find_if (upload.uploads.begin() + 1, upload.uploads.end(), [&] (const RecordedUpload& u) {
                // Matched by position, so the upload order does not matter. The search starts
                // after the page upload, which begins at the page origin and would otherwise match
                // a texture placed there and be compared with itself.
                return u.x == t.placementX && u.y == t.placementY;
            });
            ASSERT_NE (cell, upload.uploads.end());
            // `differing` counts bytes, not texels: a texel that is off in three channels adds
            // three.
            int differing = 0, largest = 0;
            for (int y = 0; y < cell->h; ++y)
                for (int x = 0; x < cell->w; ++x)
                    for (int b = flat ? 1 : 0; b < 4; ++b)
                    {
                        // The cell upload is indexed from its own corner, the page upload from the
                        // page's, hence the placement offset on one side only.
                        const int d = std::abs (cell->At (x, y, b) - full.At (t.placementX + x, t.placementY + y, b));
                        differing += d != 0 ? 1 : 0;
                        largest = std::max (largest, d);
                    }
            // The same records at page and at cell origins: JUCE's fixed-point gradients and
            // edges round a few texels one or two steps apart.
            EXPECT_LE (largest, 2);
            // About one byte per hundred texels, plus one: a 40 x 40 cell may have 1600 / 100 + 1
            // = 17 differing bytes, a 32 x 32 cell 11.
            EXPECT_LE (differing, cell->w * cell->h / 100 + 1);

            // Written before the snapshot is looked up, so the pictures exist for a new recipe,
            // for a mismatch and in print mode alike.
            WritePngs (full, t, name);
            // Taken from the rebuilt page, which is why the first four numbers of every "_flat"
            // entry are 0.
            const std::vector<int> signature = Signature (full, t);
            if (print)
            {
                // Prints the line in the form of a `snapshot` entry, ready to paste into the map.
                std::printf ("        { \"%s\", {", name.c_str());
                for (size_t k = 0; k < signature.size(); ++k)
                    std::printf ("%s%d", k == 0 ? " " : ", ", signature[k]);
                std::printf (" } },\n");
                // Print mode skips only the snapshot; the comparison of the two paths has already
                // run.
                continue;
            }
            const auto expected = snapshot.find (name);
            ASSERT_NE (expected, snapshot.end()) << "no snapshot; run with STRANDEL_GOLDEN=print";
            // The loop below indexes both vectors by k, so an entry with too few numbers must stop
            // the test here.
            ASSERT_EQ (expected->second.size(), signature.size());
            for (size_t k = 0; k < signature.size(); ++k)
                EXPECT_NEAR (signature[k], expected->second[k], 2) << "channel " << k / 4 << " quarter " << k % 4;
        }
    }
}
