// The older-patch import under AddressSanitizer and UndefinedBehaviorSanitizer: seeded mutations
// of a valid file (hostile numbers, states and nesting among them) must give a message or a rack.
#include "app/StrandelInterface.h"
#include "app/sanitize/TextMutation.h"
#include "modules/framework/FakeModuleAPI.h"
#include "support/UniqueTempFolder.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Besides plain values, the seed holds entries that are already extreme: 1e99, nan, a twenty-digit
// number, and states whose leading counts of -1 and 2147483647 cannot match the four characters
// after the dot.
const std::string opatchText =
    "<?xml version=\"1.0\"?>\n<patch>\n <instrument-gain value=\"0.8\"/>\n <amp-gain value=\"1e99\"/>\n"
    " <master-mix value=\"nan\"/>\n <pitch-shift value=\"-13\"/>\n <sustain value=\"40\"/>\n"
    " <midimachine1 value=\"Transposer\"/>\n <midimachine1-state value=\"8.AAAAAAAAAAA\"/>\n"
    " <midimachine2 value=\"Keyboard\"/>\n <instrument-64 value=\"Sustain\"/>\n"
    " <instrument-state-64 value=\"-1.QUJD\"/>\n <reverb value=\"Mixer\"/>\n"
    " <reverb-state value=\"2147483647.QUJD\"/>\n <a><b><c value=\"99999999999999999999\"/></b></a>\n</patch>\n";
const std::string punctuation = "<>/=\"'.-9 ";
} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 300;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    const auto home = UniqueTempFolder("strandel-opatch-fuzz");
    home.createDirectory();
    // HOME must change before the interface below is built, so that folders it looks up there fall
    // inside the temporary one.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    int reported = 0;
    {
        // Declared before the interface that is given its address, so it is destroyed after it.
        FakeModuleAPI api;
        StrandelInterface itf("Strandel 3", "3.0.50", false, 0, {}, 0, {});
        itf.SetHostModuleAPI(&api);
        const auto file = home.getChildFile("fuzz.opatch");
        for (int i = 0; i < cases; ++i)
        {
            // Each case mutates the intact seed, so damage does not pile up, but one interface
            // takes all the imports in turn.
            const auto text = MutateText(opatchText, random, punctuation);
            file.replaceWithData(text.data(), text.size());
            std::string message;
            if (!itf.ImportOPatch(message, file.getFullPathName().toStdString()).empty())
                ++reported;
        }
    }
    home.deleteRecursively();
    std::printf("%d files imported, %d with a message\n", cases, reported);
    // The count is only printed; a failure shows as a crash or sanitizer report.
    return 0;
}
