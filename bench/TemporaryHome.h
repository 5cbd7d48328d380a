#pragma once
// HOME in a fresh folder for as long as it lives, so that the program's data stays out of the
// user's own.

#include "support/UniqueTempFolder.h"

#include <cstdlib>
#include <string>

class TemporaryHome
{
public:
    TemporaryHome() : folder(UniqueTempFolder("strandel-bench-home"))
    {
        const char* home = std::getenv("HOME");
        previous = home != nullptr ? home : "";
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.c_str(), 1);
        folder.deleteRecursively();
    }

private:
    juce::File folder;
    std::string previous;
};
