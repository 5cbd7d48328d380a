// The code module's document reader and editor keys under AddressSanitizer and
// UndefinedBehaviorSanitizer, without JUCE. Built as a seeded run for CTest, or (with
// STRANDEL_LIBFUZZER) as a libFuzzer target.
#include "modules/framework/CodeDocumentFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!code_document_fuzz::RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 400;
    const auto seed = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    const int failed = code_document_fuzz::RunSeeded(seed, cases);
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
