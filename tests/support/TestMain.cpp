// Test entry: initialises JUCE's message manager once, so code that needs it (timers,
// async updates, plug-in hosting) runs in tests exactly as in the program.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
