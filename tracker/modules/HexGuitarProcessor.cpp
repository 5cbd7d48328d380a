/*
 * Builds the HexGuitarModule that Module() relies on when it casts GetModule().
 */
#include "tracker/modules/HexGuitarProcessor.h"

HexGuitarProcessor::HexGuitarProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, "Strandel HEX", juce::String(), hostId)
{
    BuildModule<HexGuitarModule>();
}
