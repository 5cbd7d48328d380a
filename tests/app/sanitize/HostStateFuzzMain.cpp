// The host-state restore path of a plug-in instance under AddressSanitizer and
// UndefinedBehaviorSanitizer: seeded mutations of the patch reader's seeds, as host state blocks
// (compressed archives, their text mutated or their bytes), handed to setStateInformation and
// loaded. After every restore the state is read back, and at the end a good state must still
// restore into a fresh instance.
#include "app/ByteBuffer.h"
#include "app/InterfaceCommand.h"
#include "app/St2AudioProcessor.h"
#include "modules/framework/ArchiveFileTree.h"
#include "support/UniqueTempFolder.h"
#include "app/sanitize/TextMutation.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
const std::string punctuation = "{}()\":- 9";
const std::string builtInSeed = "\"P\" : Patch\n{\n   host 34 : None\n   {\n   }\n   host 5 : Chain\n   {\n"
                                "      enable : 1.00\n      color :\n      {\n         red : 0.50\n      }\n   }\n"
                                "   host 7 : Mixer\n   {\n   }\n   host 50 : \"Sampler (2)\"\n   {\n   }\n}";

std::string Archive(const std::string& text)
{
    ArchiveFileTree tree;
    tree.WriteFile("P.patch", text.data(), int(text.size()));
    tree.OpenFolder("P", true)->WriteFile("state.bin", "abc", 3);
    ByteBuffer bytes;
    tree.SaveTo(bytes);
    return { reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()) };
}

std::unique_ptr<St2AudioProcessor> HostInstance()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<St2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Runs the timer's work and the message loop, as a host's message thread does, until the queued
// loads have ended.
void RunQueued(St2AudioProcessor& processor)
{
    auto& itf = processor.GetInterface();
    for (int i = 0; i < 2000 && ! (itf.IsCommandQueueIdle() && ! itf.GetHostState().IsLoadPending()); ++i)
    {
        itf.RunTimerTick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
}

std::string StateOf(St2AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state.isEmpty() ? std::string() : std::string(static_cast<const char*>(state.getData()), state.getSize());
}

// The patch text in a host state block, empty when it holds none.
std::string PatchText(const std::string& state)
{
    auto tree = OpenCompressedArchive(state.data(), state.size());
    std::vector<std::string> patches;
    if (tree == nullptr || tree->ListFiles(patches, false, ".patch") != 1)
        return {};
    ByteBuffer text;
    tree->ReadFile(patches[0], text);
    return text.ToString();
}

std::string ReadFile(const char* path) { return juce::File(juce::String::fromUTF8(path)).loadFileAsString().toStdString(); }
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 200;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    std::vector<std::string> seeds { builtInSeed };
    for (int i = 3; i < argc; ++i)
        if (const auto seed = ReadFile(argv[i]); ! seed.empty())
            seeds.push_back(seed);

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto home = UniqueTempFolder("strandel-fuzz-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    int failures = 0;
    {
        auto processor = HostInstance();
        RunQueued(*processor);
        for (int i = 0; i < cases; ++i)
        {
            const auto& seed = seeds[size_t(i) % seeds.size()];
            std::string block;
            switch (i % 3)
            {
                case 0: block = Archive(MutateText(seed, random, punctuation)); break;
                case 1: block = MutateText(Archive(seed), random, punctuation); break;
                default: block = MutateText(seed, random, punctuation); break; // not an archive at all
            }
            processor->setStateInformation(block.data(), int(block.size()));
            if (StateOf(*processor) != block && block.size() > std::strlen(St2AudioProcessor::kStateMagic))
            {
                std::printf("case %d: the state before the restore ran is not the restored block\n", i);
                ++failures;
            }
            RunQueued(*processor);
            if (StateOf(*processor).empty())
            {
                std::printf("case %d: no state after the restore\n", i);
                ++failures;
            }
        }

        // Whatever came before, a good state still restores whole into a fresh instance.
        const auto good = Archive(seeds.back());
        processor->setStateInformation(good.data(), int(good.size()));
        RunQueued(*processor);
        const auto saved = StateOf(*processor);
        auto fresh = HostInstance();
        RunQueued(*fresh);
        fresh->setStateInformation(saved.data(), int(saved.size()));
        RunQueued(*fresh);
        if (const auto again = StateOf(*fresh); PatchText(again) != PatchText(saved) || PatchText(saved).empty())
        {
            std::printf("a good state did not restore after the bad ones:\n%s\n---\n%s\n", PatchText(saved).c_str(),
                        PatchText(again).c_str());
            ++failures;
        }
    }
    home.deleteRecursively();
    std::printf("%d host states restored, %d failures\n", cases, failures);
    return failures == 0 ? 0 : 1;
}
