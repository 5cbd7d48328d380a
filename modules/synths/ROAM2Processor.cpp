/*
 * Maps a factory type name to its instrument key, ignoring case, and builds the processor's one
 * module with that key. KeyForType gives null for a type outside the table, which the constructor
 * replaces because std::string cannot be made from null.
 */
#include "modules/synths/ROAM2Processor.h"

#include "modules/synths/ROAM2Module.h"

namespace
{
struct TypeKey
{
    const char* type;
    const char* key;
};
const TypeKey kTypes[] = {
    { "Sax MOD", "Sax" },          { "Trombone MOD", "Trombone" }, { "Horn MOD", "French Horn" },
    { "Clarinet MOD", "Clarinet" }, { "Bassoon MOD", "Bassoon" },   { "Cello MOD", "Cello" },
    { "E-Piano MOD", "E-Piano" },  { "Piano MOD", "Piano" },
};
}

const char* ROAM2Processor::KeyForType(const juce::String& typeName)
{
    for (const TypeKey& t : kTypes)
        if (typeName.equalsIgnoreCase(t.type))
            return t.key;
    return nullptr;
}

ROAM2Processor::ROAM2Processor(ModuleAPI& hostApi, int hostId, const char* typeName, const LoadData& data)
    : ModuleHostProcessor(hostApi, typeName, typeName, hostId)
{
    const char* key = KeyForType(typeName);
    BuildModule<ROAM2Module>(std::string(key != nullptr ? key : ""), data);
}

// The cast relies on the constructor having built a ROAM2Module.
ROAM2Module& ROAM2Processor::Module()
{
    return *static_cast<ROAM2Module*>(GetModule());
}
