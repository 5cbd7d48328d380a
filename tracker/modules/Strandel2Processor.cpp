/*
 * Builds the guitar tracker's rack processor, with the setting and patch path read from the host
 * becoming one flag in WantsThread, which the constructor passes on to the module it builds.
 */
#include "tracker/modules/Strandel2Processor.h"

#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr int kGuitarKind = 10;
}

Strandel2Processor::Strandel2Processor(ModuleAPI& hostApi, int hostId, bool threaded)
    : ModuleHostProcessor(hostApi, "Strandel 3", hostId)
{
    BuildModule<Strandel2Module>(kGuitarKind, threaded);
}

bool Strandel2Processor::WantsThread(const std::string& threadingSetting, const std::string& patchPathOrName)
{
    if (threadingSetting != "multithreading")
        return false;
    // A patch is named by its path (either separator) or by its bare name.
    const juce::String patch(patchPathOrName);
    // Without a separator both searches give -1, so the name starts at 0 and is kept whole.
    const int cut = juce::jmax(patch.lastIndexOfChar('/'), patch.lastIndexOfChar('\\'));
    juce::String name = patch.substring(cut + 1);
    // Only the last extension goes: "a\Strandel Mini.x" becomes "Strandel Mini", which matches
    // below whatever its case, so the answer is false.
    if (name.containsChar('.'))
        name = name.upToLastOccurrenceOf(".", false, false);
    return ! name.trim().equalsIgnoreCase("STRANDEL MINI");
}

Strandel2Processor* MakeStrandel2Processor(ModuleAPI& hostApi, int hostId)
{
    const bool threaded = Strandel2Processor::WantsThread(hostApi.GetSetting("threading"),
                                                          hostApi.GetCurrentPatch().currentPatchPath);
    return new Strandel2Processor(hostApi, hostId, threaded);
}
