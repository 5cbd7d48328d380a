#pragma once
// The rack processor of the "Microphone" module; it takes no load data.

#include "modules/effects/MicrophoneModule.h"
#include "modules/framework/ModuleHostProcessor.h"

class MicrophoneProcessor : public ModuleHostProcessor
{
public:
    MicrophoneProcessor(ModuleAPI& hostApi, int hostId,
                        MicrophoneModule::DeviceTypesMaker deviceTypes = &MicrophoneModule::SystemDeviceTypes);

    MicrophoneModule& Module();
};
