// The host-state restore path of a plug-in instance under AddressSanitizer and
// UndefinedBehaviorSanitizer: seeded mutations of the patch reader's seeds, as host state blocks
// (compressed archives, their text mutated or their bytes), handed to setStateInformation and
// loaded. After every restore the state is read back, and at the end a good state must still
// restore into a fresh instance. With "--saved", a real saved state's bytes are cut, flipped,
// added to and taken from instead, and each restore is timed.
#include "app/ByteBuffer.h"
#include "app/InterfaceCommand.h"
#include "app/St2AudioProcessor.h"
#include "app/StrandelInterface.h"
#include "modules/framework/ArchiveFileTree.h"
#include "support/UniqueTempFolder.h"
#include "app/sanitize/TextMutation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A saved state's bytes cut, flipped (a run of every k-th byte), or with bytes inserted or removed.
std::string MutateBytes(std::string s, std::mt19937& random, int kind)
{
    if (s.empty())
        return s;
    const size_t at = random() % s.size();
    switch (kind % 4)
    {
        case 0: s.resize(at); break;
        case 1:
            for (size_t i = at, k = 2 + random() % 63; i < s.size(); i += k)
                s[i] = char(s[i] ^ 0xff);
            break;
        case 2:
            for (size_t n = 1 + random() % 64; n > 0; --n)
                s.insert(s.begin() + std::ptrdiff_t(at), char(random()));
            break;
        default: s.erase(at, 1 + random() % 64); break;
    }
    return s;
}

// What a restore reads of a state before it builds anything: the archive, its patch text's blocks
// and whether the text is whole.
void ReadAsARestoreDoes(const std::string& block)
{
    if (auto tree = OpenCompressedArchive(block.data(), block.size()))
    {
        ListPatchModuleTypes(*tree, {});
        IsWholePatch(*tree, {});
    }
}

// Mutated copies of a real saved state, each within 2 s: every 100th restored whole into one
// instance (a whole restore waits out the rack's mute cycle, 50 ms and more, so all of them would
// take many minutes), where one that could not be read must be kept as the state byte for byte
// with its notice shown; the others read as a restore reads them first.
int RestoreSavedStateMutations(const std::string& seed, int cases, std::mt19937& random)
{
    auto processor = HostInstance();
    RunQueued(*processor);
    const auto archive = Archive(seed);
    processor->setStateInformation(archive.data(), int(archive.size()));
    RunQueued(*processor);
    const auto saved = StateOf(*processor);
    if (PatchText(saved).empty())
    {
        std::printf("the seed rack gave no saved state\n");
        return 1;
    }
    auto& itf = processor->GetInterface();
    const auto recovered = itf.GetPatchesFolder().getChildFile("Recovered");
    int failures = 0;
    double slowest = 0.0;
    for (int i = 0; i < cases; ++i)
    {
        const auto block = MutateBytes(saved, random, i);
        const double started = juce::Time::getMillisecondCounterHiRes();
        if (i % 100 != 0)
        {
            ReadAsARestoreDoes(block);
            const double took = juce::Time::getMillisecondCounterHiRes() - started;
            slowest = std::max(slowest, took);
            if (took > 2000.0)
            {
                std::printf("case %d: read in %.0f ms\n", i, took);
                ++failures;
            }
            continue;
        }
        processor->setStateInformation(block.data(), int(block.size()));
        RunQueued(*processor);
        const double took = juce::Time::getMillisecondCounterHiRes() - started;
        slowest = std::max(slowest, took);
        const auto state = StateOf(*processor);
        if (took > 2000.0 || state.empty())
        {
            std::printf("case %d: %.0f ms, %zu state bytes\n", i, took, state.size());
            ++failures;
        }
        else if (block.size() > std::strlen(St2AudioProcessor::kStateMagic) && !itf.currentPatch.notice.Get().empty()
                 && state != block)
        {
            std::printf("case %d: an unreadable state was not kept byte for byte\n", i);
            ++failures;
        }
        recovered.deleteRecursively(); // one file per unreadable restore
    }
    std::printf("%d mutated saved states read, %d of them restored whole, the slowest in %.0f ms\n", cases,
                (cases + 99) / 100, slowest);
    return failures;
}
}

int main(int argc, char** argv)
{
    // "--saved N seed": N mutations of a saved state instead of the seeds' text and archives.
    const bool savedStates = argc > 1 && std::strcmp(argv[1], "--saved") == 0;
    if (savedStates)
    {
        ++argv;
        --argc;
    }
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
    if (savedStates)
    {
        failures = RestoreSavedStateMutations(seeds.back(), cases, random);
        home.deleteRecursively();
        return failures == 0 ? 0 : 1;
    }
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
