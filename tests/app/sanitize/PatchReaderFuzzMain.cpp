// The patch reader (archive and text) and the scan-result reader under AddressSanitizer and
// UndefinedBehaviorSanitizer, fed seeded mutations of valid inputs. The readers' own sources are
// built instrumented; the rest of the program comes from the core library.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "engine/RackLayoutNode.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/PluginCatalogue.h"
#include "support/UniqueTempFolder.h"
#include "app/sanitize/TextMutation.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
const std::string punctuation = "{}()\":- 9";
const std::string patchText = "\"P\" : Patch\n{\n   host 34 : None\n   {\n   }\n   host 5 : Chain\n   {\n"
                              "      enable : 1.00\n      color :\n      {\n         red : 0.50\n      }\n   }\n"
                              "   host 7 : Mixer\n   {\n   }\n   host 50 : \"Sampler (2)\"\n   {\n   }\n}";

// Takes either archive form, so one function serves both the compressed and the plain mutations.
// Bytes that neither opener accepts end the case quietly, which is a valid outcome.
void ParseArchive(StrandelInterface& itf, const std::string& bytes)
{
    auto tree = OpenCompressedArchive(bytes.data(), bytes.size());
    // Mutations of the uncompressed form reach the parser through this second attempt.
    if (tree == nullptr)
        tree = OpenArchiveBuffer(bytes.data(), bytes.size());
    if (tree == nullptr)
        return;
    RackLayoutNode root;
    std::string error;
    itf.ParsePatch(*tree, {}, root, error);
}

// Wraps the mutated text in an intact in-memory tree, so the damage meets the text parser directly
// instead of being stopped at the archive layer. The layout and error are dropped: the parse only
// has to end cleanly.
void ParseText(StrandelInterface& itf, const std::string& text)
{
    ArchiveFileTree tree;
    tree.WriteFile("P.patch", text.data(), int(text.size()));
    RackLayoutNode root;
    std::string error;
    itf.ParsePatch(tree, "P.patch", root, error);
}
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    const auto home = UniqueTempFolder("strandel-fuzz-home");
    home.createDirectory();
    // Set before anything asks for the user data folder, because the plug-in rounds below delete a
    // folder found through it.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        FakeModuleAPI api;
        StrandelInterface itf("Strandel 3", "3.0.50", false, 0, {}, 0, {});
        itf.SetHostModuleAPI(&api);

        ArchiveFileTree valid;
        valid.WriteFile("P.patch", patchText.data(), int(patchText.size()));
        valid.OpenFolder("P", true)->WriteFile("state.bin", "abc", 3);
        ByteBuffer compressed, plain;
        valid.SaveTo(compressed);
        valid.WriteUncompressed(plain);
        // Built with an explicit length, since archive bytes may contain zeros that would end a C
        // string early.
        const std::string zipped(reinterpret_cast<const char*>(compressed.GetData()), size_t(compressed.GetLength()));
        const std::string raw(reinterpret_cast<const char*>(plain.GetData()), size_t(plain.GetLength()));

        for (int i = 0; i < cases; ++i)
        {
            ParseText(itf, MutateText(patchText, random, punctuation));
            ParseArchive(itf, MutateText(raw, random, punctuation));
            // Runs for cases 0, 8, 16 and so on: the default 2000 cases give 250 compressed
            // mutations beside 2000 of the text and 2000 of the plain archive.
            if (i % 8 == 0)
                ParseArchive(itf, MutateText(zipped, random, punctuation));
        }

        const auto plugins = juce::File(juce::String(GetUserDataFolder("Plugins")));
        juce::PluginDescription d;
        d.name = "Good";
        d.fileOrIdentifier = "/vst3/Good.vst3";
        d.pluginFormatName = "VST3";
        const auto xml = d.createXml()->toString().toStdString();
        // The added 1 keeps at least one round when cases is below 100; 2000 cases give 21 rounds
        // of 20 files, 420 in all.
        for (int round = 0; round < cases / 100 + 1; ++round)
        {
            // Clears the previous round's files, so each read sees just the 20 written below.
            plugins.deleteRecursively();
            plugins.createDirectory();
            for (int f = 0; f < 20; ++f)
            {
                const auto t = MutateText(xml, random, punctuation);
                // The names run from VST3_0.txt to VST3_19.txt and must keep matching the pattern
                // passed to the reader.
                plugins.getChildFile("VST3_" + juce::String(f) + ".txt").replaceWithData(t.data(), t.size());
            }
            juce::KnownPluginList list;
            ReadPluginListFiles(list, "VST3_*.txt");
        }
    }
    // The inner block has ended, so the interface is gone before its folder is removed.
    home.deleteRecursively();
    std::printf("%d cases read\n", cases);
    return 0;
}
