// The patch settings module's stored state under the sanitizers: seeded mutations of valid state
// texts through Load. Every case must leave a tempo within 0..300, a row count within 0..100 and
// a module that saves and draws its rows selector.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/TreeTextReader.h"
#include "app/sanitize/TextMutation.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "ui/patches/PatchSettingsModule.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

namespace
{
const std::string punctuation = "{}:\"-+0123456789 \n.eE[],x";
// Plain numbers, cables in place of numbers, and numbers out of range: -2147483648 is the smallest
// 32-bit integer and 1e400 is too large for a double.
const char* const seeds[] = {
    "BPM : 120\nRows : 2\n",
    "BPM : Cable\n{\nhost : 5\nparameter : 3\n}\nPlay : Cable\n{\nhost : 7\nparameter : 0\n}\nRows : 3\n",
    "PatchUp : Cable\n{\nhost : 12\nparameter : 1\n}\nPatchDown : Cable\n{\nhost : 12\nparameter : 2\n}\nRows : 10\n",
    "BPM : 99999999999999\nRows : -2147483648\nPlay : 1e400\n",
};

// Owns the patch that the module loads into, so the row count can be reset and read from outside.
class PatchHost : public FakeModuleAPI
{
public:
    CurrentPatch& GetCurrentPatch() override { return patch; }
    CurrentPatch patch;
};
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 200;
    // The seed is 1 unless the second argument gives another, so a failing run can be repeated
    // with the same arguments.
    std::mt19937 random(uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1));
    PatchHost api;
    api.hostSlot = 34;
    VoderirEngine engine(nullptr);
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        // The seeds take turns, case 5 using the second of the four. The enclosing section is
        // added after the mutation and so stays intact itself.
        const std::string text = "Module : {\n" + MutateText(seeds[size_t(c) % std::size(seeds)], random, punctuation) + "}\n";
        const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
        // A text that no longer parses never reaches the module and is not a failure, though it
        // still counts as a case.
        if (tree == nullptr)
            continue;
        // The engine and the host live through all cases, so both values are reset; otherwise a
        // case that loads nothing would be judged by the values of the one before.
        engine.tempo = 120; // the fake host's play head says 120
        api.patch.rackRows = 2;
        PatchSettingsModule module(api, engine, LoadData { tree.get(), nullptr, nullptr });
        ByteBuffer saved;
        // The saved bytes are not compared; the call is there to run under the sanitizers.
        module.Save(saved, nullptr);
        const int tempo = engine.tempo.load(), rows = api.patch.rackRows.load();
        const int shown = module.GetRowsSelector().SelectedIndex();
        // The tempo selector must answer the tempo itself as its index, without an offset.
        if (tempo < 0 || tempo > 300 || rows < 0 || rows > 100 || shown < -1 || shown > 2
            || module.GetBPMSelector().SelectedIndex() != tempo)
        {
            ++failed;
            std::fprintf(stderr, "case %d failed (tempo %d, rows %d): %s\n", c, tempo, rows, text.c_str());
        }
    }
    std::printf("%d cases, %d failed\n", cases, failed);
    return failed == 0 ? 0 : 1;
}
