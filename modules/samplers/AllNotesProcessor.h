#pragma once
// The rack processor of the "All Notes" player.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class AllNotesModule;

class AllNotesProcessor : public ModuleHostProcessor
{
public:
    AllNotesProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    AllNotesModule& Module();
};
