/*
 * Looks up compiled-in files through the generated BinaryData tables. Lookups by name first find
 * the exact identifier by a linear search, and its index is valid in both the identifier and the
 * file name table. Nothing is copied: callers get pointers into static data.
 */
#include "app/EmbeddedResources.h"

#include <BinaryData.h>

#include <cstring>

namespace
{
// Exact match on the identifier: the generated lookup compares hashes only, so an unknown name
// whose hash happens to collide would otherwise yield another resource.
int IndexOfIdentifier(const char* identifier)
{
    if (identifier == nullptr)
        return -1;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp(BinaryData::namedResourceList[i], identifier) == 0)
            return i;
    return -1;
}
} // namespace

EmbeddedResource FindEmbeddedResource(const char* identifier)
{
    if (IndexOfIdentifier(identifier) < 0)
        return {};
    // getNamedResource fills in size through its reference parameter, so it has to run before the
    // pair is returned.
    int size = 0;
    const char* data = BinaryData::getNamedResource(identifier, size);
    if (data == nullptr)
        return {};
    return { data, size };
}

const char* FindEmbeddedResourceFileName(const char* identifier)
{
    const int index = IndexOfIdentifier(identifier);
    return index < 0 ? nullptr : BinaryData::originalFilenames[index];
}

int GetEmbeddedResourceCount()
{
    return BinaryData::namedResourceListSize;
}

const char* GetEmbeddedResourceIdentifier(int index)
{
    return index >= 0 && index < BinaryData::namedResourceListSize ? BinaryData::namedResourceList[index] : nullptr;
}

const char* GetEmbeddedResourceFileNameAt(int index)
{
    return index >= 0 && index < BinaryData::namedResourceListSize ? BinaryData::originalFilenames[index] : nullptr;
}

std::string MakeEmbeddedResourceIdentifier(const std::string& fileName)
{
    std::string identifier;
    // Different names can end up with the same identifier: "a b.png" and "a.b.png" both give
    // "a_b_png".
    for (char c : fileName)
    {
        if (c == '-')
            continue;
        identifier += (c == ' ' || c == '.') ? '_' : c;
    }
    return identifier;
}
