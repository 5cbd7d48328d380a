#pragma once
// The rack processor of the "Soundstage" preview; it keeps no state in a patch.

#include "modules/framework/ModuleHostProcessor.h"

namespace Soundstage
{
class SoundstageModule;
}

class SoundstageProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Soundstage";

    SoundstageProcessor(ModuleAPI& hostApi, int hostId);

    Soundstage::SoundstageModule& Module();
};
