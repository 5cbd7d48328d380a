#pragma once
// Reads the content server's "serverinfo.txt" (tree text): sections named after products; in the
// running product's section (exact name) whose "version" is empty, absent or a prefix of the
// running version, "startup" lists start-up entries and "patches" the addresses of patch packs.
// Plain C++ so the sanitizer build can compile it alone; anything it cannot use it ignores.

#include <cstddef>
#include <string>
#include <vector>

struct ServerInfo
{
    std::vector<std::string> startup;
    std::vector<std::string> packs;
};

ServerInfo ReadServerInfo(const char* text, size_t length, const std::string& product, const std::string& version);
