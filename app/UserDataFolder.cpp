#include "app/UserDataFolder.h"

#include <juce_core/juce_core.h>

#include <iostream>

const char* const userDataReadmeText =
    "This folder contains user data for Velmora software. If you delete this folder, you will loose your Patches and settings.";

namespace
{
const std::string& DataFolderPath()
{
    // Initialised once, thread-safely; only read afterwards.
    static const std::string path = [] {
        auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Velmora");
        if (! folder.exists())
            folder.createDirectory();
        return folder.getFullPathName().toStdString();
    }();
    return path;
}
} // namespace

std::string GetUserDataFolder(std::string subFolder)
{
    const juce::File root { juce::String::fromUTF8(DataFolderPath().c_str()) };
    if (subFolder.empty())
        return root.getFullPathName().toStdString();

    const auto folder = root.getChildFile(juce::String::fromUTF8(subFolder.c_str()));
    if (! folder.exists() && folder.createDirectory().failed())
        std::cout << "error creating dir " << folder.getFullPathName() << std::endl;
    return folder.getFullPathName().toStdString();
}

bool WriteUserDataReadme()
{
    const auto readme = juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())).getChildFile("readme.txt");
    if (! readme.exists())
        readme.replaceWithText(userDataReadmeText, false, false, "\r\n");
    if (! readme.existsAsFile())
        return false;
    juce::FileInputStream in(readme);
    return in.openedOk();
}
