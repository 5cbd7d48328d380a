/*
 * Checks the lookup of resources built into the program, which goes by an identifier derived from
 * the file name. Two fonts are compared byte for byte with the installed files they were taken
 * from and then loaded as typefaces. Names that are not identifiers must give null and a size of
 * zero. The last test ties the naming rule to the table itself, walking it by index and looking
 * each entry up again by its identifier.
 */
#include "app/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

TEST(EmbeddedResources, FontsAreFoundByIdentifier)
{
    struct Case
    {
        const char* identifier;
        const char* fileName;
        // The font on this machine whose bytes the resource must equal; the test fails where it is
        // not installed.
        const char* installedFrom;
    };
    const Case cases[] = {
        { "BebasNeueRegular_ttf", "BebasNeue-Regular.ttf", "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf" },
        { "OPTIMA_B_TTF", "OPTIMA_B.TTF", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        const auto resource = FindEmbeddedResource(c.identifier);
        ASSERT_NE(resource.data, nullptr);
        juce::MemoryBlock installed;
        ASSERT_TRUE(juce::File(c.installedFrom).loadFileAsData(installed));
        // The sizes must agree before memcmp, which would otherwise read past the shorter block.
        ASSERT_EQ((size_t) resource.size, installed.getSize());
        EXPECT_EQ(std::memcmp(resource.data, installed.getData(), installed.getSize()), 0);
        EXPECT_STREQ(FindEmbeddedResourceFileName(c.identifier), c.fileName);

        // The renderer draws text with these: they must load as typefaces.
        auto typeface = juce::Typeface::createSystemTypefaceFor(resource.data, (size_t) resource.size);
        ASSERT_NE(typeface, nullptr);
        EXPECT_GT(typeface->getStringWidth("Strandel"), 0.0f);
    }
}

TEST(EmbeddedResources, FileNamesAndUnknownNamesFindNothing)
{
    // The lookup takes identifiers only and minds upper and lower case: "optima_b_ttf" misses
    // although "OPTIMA_B_TTF" exists.
    for (const char* name : { "BebasNeue-Regular.ttf", "OPTIMA_B.TTF", "Factory.zip", "", "optima_b_ttf" })
    {
        SCOPED_TRACE(name);
        const auto resource = FindEmbeddedResource(name);
        EXPECT_EQ(resource.data, nullptr);
        EXPECT_EQ(resource.size, 0);
        EXPECT_EQ(FindEmbeddedResourceFileName(name), nullptr);
    }
    EXPECT_EQ(FindEmbeddedResource(nullptr).data, nullptr);
    EXPECT_EQ(FindEmbeddedResourceFileName(nullptr), nullptr);
}

TEST(EmbeddedResources, IdentifiersFollowFromTheFileNames)
{
    // Dots and spaces become underscores, hyphens are dropped, and underscores stay, so
    // "EPSYSRG_.ttf" ends up with two in a row.
    const std::pair<const char*, const char*> rule[] = {
        { "Factory.zip", "Factory_zip" },       { "baritonesax.roam", "baritonesax_roam" },
        { "B612-Bold.ttf", "B612Bold_ttf" },   { "EPSYSRG_.ttf", "EPSYSRG__ttf" },
        { "VL Logo bars.svg", "VL_Logo_bars_svg" }, { "ModuleAPI.cpp", "ModuleAPI_cpp" },
    };
    for (const auto& [fileName, identifier] : rule)
        EXPECT_EQ(MakeEmbeddedResourceIdentifier(fileName), identifier);

    ASSERT_GE(GetEmbeddedResourceCount(), 2);
    for (int i = 0; i < GetEmbeddedResourceCount(); ++i)
    {
        const char* identifier = GetEmbeddedResourceIdentifier(i);
        const char* fileName = GetEmbeddedResourceFileNameAt(i);
        ASSERT_NE(identifier, nullptr);
        ASSERT_NE(fileName, nullptr);
        EXPECT_EQ(MakeEmbeddedResourceIdentifier(fileName), identifier);
        EXPECT_STREQ(FindEmbeddedResourceFileName(identifier), fileName);
        EXPECT_GT(FindEmbeddedResource(identifier).size, 0);
    }
    // One past the last index and a negative index both give null instead of reading outside the
    // table.
    EXPECT_EQ(GetEmbeddedResourceIdentifier(GetEmbeddedResourceCount()), nullptr);
    EXPECT_EQ(GetEmbeddedResourceFileNameAt(-1), nullptr);
}
