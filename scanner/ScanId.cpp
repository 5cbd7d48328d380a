/*
 * Two stateless string helpers, one filtering a file name into an id, the other searching for
 * fixed names.
 */
#include "scanner/ScanId.h"

#include <cstring>

std::string MakeScanId(const std::string& formatName, const std::string& fileNameWithoutExtension)
{
    static const char* const kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+";
    std::string id = formatName + "_";
    // strchr also finds the terminating zero, so a zero byte has to be excluded first.
    for (const char c : fileNameWithoutExtension)
        if (c != 0 && std::strchr(kept, c) != nullptr)
            id += c;
    return id;
}

bool IsMakerProduct(const std::string& text)
{
    for (const char* name : { "Strandel", "Grumbel", "Corvane", "Fiorel", "Tessaly" })
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}
