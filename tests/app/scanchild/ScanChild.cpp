// Prints its arguments, then "probes" every ".vst3" file of the folder it is given by writing a
// result file for it into the data folder's "Plugins" folder. A file named "hang" in that folder
// makes it hang, as a plug-in that never returns from being opened would.
#include "app/UserDataFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

int main(int argc, char** argv)
{
    std::cout << "arguments:";
    for (int i = 1; i < argc; ++i)
        std::cout << " [" << argv[i] << "]";
    std::cout << std::endl;
    if (argc < 3)
        return 0;

    const juce::File folder(juce::String::fromUTF8(argv[2]));
    const juce::File plugins(juce::String::fromUTF8(GetUserDataFolder("Plugins").c_str()));
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.vst3");
    files.sort();
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        std::cout << "Probing " << name << std::endl;
        juce::PluginDescription description;
        description.name = description.descriptiveName = name;
        description.pluginFormatName = "VST3";
        description.fileOrIdentifier = file.getFullPathName();
        description.manufacturerName = "Tester";
        description.isInstrument = name.startsWith("Synth");
        description.uniqueId = int(name.hashCode());
        plugins.getChildFile("VST3_" + name + ".txt").replaceWithText(description.createXml()->toString());
    }
    if (folder.getChildFile("hang").exists())
    {
        std::cout << "Hanging" << std::endl;
        for (;;)
            juce::Thread::sleep(1000);
    }
    std::cout << "Scan complete!" << std::endl;
    return 0;
}
