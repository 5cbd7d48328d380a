#pragma once
// The rack processor of the code module, factory name "Code".

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class CodeModule;

class CodeProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Code";

    CodeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    CodeModule& Module();
};
