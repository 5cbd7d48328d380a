// The look-and-feel every editor root shares: one per process, JUCE's default while any root holds
// it, so closing one of two editors leaves the faces the other's frames resolve.
#include "render/SharedLookAndFeel.h"
#include "render/STLookAndFeel.h"

#include <gtest/gtest.h>

TEST(SharedLookAndFeel, OneInstanceStaysTheDefaultUntilItsLastHolderLetsGo)
{
    UIFontBundle firstBundle;
    auto first = AcquireSharedLookAndFeel(firstBundle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
    {
        UIFontBundle secondBundle;
        auto second = AcquireSharedLookAndFeel(secondBundle);
        EXPECT_EQ(second, first);
    }
    const juce::Font optima("Optima", 12.0f, juce::Font::plain);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first.get()) << "the other holder closed";
    EXPECT_NE(first->getTypefaceForFont(optima), nullptr);

    first.reset();
    EXPECT_EQ(dynamic_cast<STLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "uninstalled with its last holder";
    UIFontBundle again;
    auto next = AcquireSharedLookAndFeel(again);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), next.get());
}
