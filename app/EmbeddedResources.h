#pragma once

#include <string>

// The files compiled into the program. Each is found by its identifier: the file name with
// spaces and dots turned into '_' and hyphens dropped ("BebasNeue-Regular.ttf" is
// "BebasNeueRegular_ttf").

struct EmbeddedResource
{
    const char* data = nullptr;
    int size = 0;
};

// The resource of that identifier; no data and size 0 when there is none (also for a file name).
EmbeddedResource FindEmbeddedResource(const char* identifier);

// The original file name of the resource of that identifier, or null.
const char* FindEmbeddedResourceFileName(const char* identifier);

int GetEmbeddedResourceCount();
// Identifier and file name of resource index (0 .. count - 1), or null outside that range.
const char* GetEmbeddedResourceIdentifier(int index);
const char* GetEmbeddedResourceFileNameAt(int index);

// The identifier a file of that name gets.
std::string MakeEmbeddedResourceIdentifier(const std::string& fileName);
