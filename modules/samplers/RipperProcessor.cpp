/*
 * Builds the rack processor around one RipperModule and hands that module back as its own type.
 */
#include "modules/samplers/RipperProcessor.h"

#include "modules/samplers/RipperModule.h"

RipperProcessor::RipperProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, "Ripper", hostId)
{
    BuildModule<Ripper::RipperModule>();
}

Ripper::RipperModule& RipperProcessor::Module()
{
    return *static_cast<Ripper::RipperModule*>(GetModule());
}
