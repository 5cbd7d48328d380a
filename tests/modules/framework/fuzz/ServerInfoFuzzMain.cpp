// The server-information reader under AddressSanitizer and UndefinedBehaviorSanitizer, without
// JUCE: seeded mutations of a valid file for CTest, or (with STRANDEL_LIBFUZZER) a libFuzzer target.
#include "modules/framework/ServerInfoReader.h"
#include "app/sanitize/TextMutation.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
// Whatever the text, every entry the reader hands out is a piece of it.
bool RunOne(const uint8_t* data, size_t size)
{
    const auto info = ReadServerInfo(reinterpret_cast<const char*>(data), size, "Strandel", "3.0.50");
    for (const auto* list : { &info.startup, &info.packs })
        for (const auto& entry : *list)
            if (entry.size() > size)
                return false;
    return true;
}

const std::string valid =
    "serverinfo :\n{\n   \"Strandel\" :\n   {\n      version : \"3.0\"\n      startup :\n      {\n         \"hello\"\n"
    "      }\n      patches :\n      {\n         \"https://packs.example.org/a.zip\"\n         b.patch\n      }\n"
    "   }\n   Strandel :\n   {\n      patches : [ a, b ]\n      startup : \"x\"\n   }\n}\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (! RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    int failed = 0;
    for (int i = 0; i < cases; ++i)
    {
        const auto text = MutateText(valid, random, "{}:\" \n[],");
        failed += RunOne(reinterpret_cast<const uint8_t*>(text.data()), text.size()) ? 0 : 1;
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
