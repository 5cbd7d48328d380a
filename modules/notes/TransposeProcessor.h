#pragma once
// The rack processor of the transposer: one TransposeModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
class TransposeModule;

class TransposeProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Transposer";
    static constexpr const char* kDescription = "Transpose notes in octaves, semitones and cents";

    TransposeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    // The factory's maker for the rows "Transpose" and "Transposer".
    static std::shared_ptr<TransposeProcessor> Make(ModuleAPI& hostApi, int hostId, const LoadData& data);

    TransposeModule& Module();
};
