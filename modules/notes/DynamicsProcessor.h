#pragma once
// The rack processor "Dynamics": one DynamicsModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class DynamicsModule;

class DynamicsProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Dynamics";

    DynamicsProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    DynamicsModule& Module();
};
