/*
 * Builds the module in the constructor, which is what makes the unchecked cast in Module() valid.
 */
#include "modules/effects/MicrophoneProcessor.h"

MicrophoneProcessor::MicrophoneProcessor(ModuleAPI& hostApi, int hostId, MicrophoneModule::DeviceTypesMaker deviceTypes)
    : ModuleHostProcessor(hostApi, "Microphone", hostId)
{
    BuildModule<MicrophoneModule>(std::move(deviceTypes));
}

MicrophoneModule& MicrophoneProcessor::Module()
{
    return *static_cast<MicrophoneModule*>(GetModule());
}
