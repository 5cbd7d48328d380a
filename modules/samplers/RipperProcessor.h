#pragma once
// The rack processor of the "Ripper".

#include "modules/framework/ModuleHostProcessor.h"

namespace Ripper
{
class RipperModule;
}

class RipperProcessor : public ModuleHostProcessor
{
public:
    RipperProcessor(ModuleAPI& hostApi, int hostId);

    Ripper::RipperModule& Module();
};
