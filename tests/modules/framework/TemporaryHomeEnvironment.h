#pragma once

// Points HOME at a fresh temporary folder for the whole test program, before any test asks for
// the user data folder, so that nothing touches the real one; the folder is removed afterwards.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include "support/UniqueTempFolder.h"

#include <cstdlib>

class TemporaryHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = UniqueTempFolder("strandel-home");
        ASSERT_TRUE(home.createDirectory().wasOk());
        ASSERT_EQ(setenv("HOME", home.getFullPathName().toRawUTF8(), 1), 0);
    }

    void TearDown() override { home.deleteRecursively(); }

    static juce::File Home() { return juce::File(juce::String::fromUTF8(std::getenv("HOME"))); }

private:
    juce::File home;
};

inline ::testing::Environment* const temporaryHomeEnvironment =
    ::testing::AddGlobalTestEnvironment(new TemporaryHomeEnvironment);
