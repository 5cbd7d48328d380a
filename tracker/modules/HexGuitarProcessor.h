#pragma once
// The rack processor of the hexaphonic guitar tracker (row "Strandel HEX").
#include "modules/framework/ModuleHostProcessor.h"
#include "tracker/modules/HexGuitarModule.h"

class HexGuitarProcessor : public ModuleHostProcessor
{
public:
    HexGuitarProcessor(ModuleAPI& hostApi, int hostId);
    HexGuitarModule& Module() { return *static_cast<HexGuitarModule*>(GetModule()); }
};
