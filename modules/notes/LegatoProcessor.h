#pragma once
// The rack processor "Legato": one LegatoModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class LegatoModule;

class LegatoProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Legato";
    static constexpr const char* kDescription = "Make notes connect into legato transitions";

    LegatoProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    LegatoModule& Module();
};
