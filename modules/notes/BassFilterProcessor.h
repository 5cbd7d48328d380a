#pragma once
// The rack processor "Bass Filter": one BassFilterModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class BassFilterModule;

class BassFilterProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Bass Filter";
    static constexpr const char* kDescription = "Only pass through bass notes";

    BassFilterProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    BassFilterModule& Module();
};
