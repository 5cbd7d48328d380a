// The Reverb's binary-state reader under AddressSanitizer and UndefinedBehaviorSanitizer, without
// JUCE: a seeded sweep of random, truncated and mutated states, or (with STRANDEL_LIBFUZZER) a
// libFuzzer target. Every input must parse without reading past its size.
#include "modules/effects/convolution/ReverbBinaryState.h"
#include "tests/support/FuzzRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
bool RunOne(const uint8_t* data, size_t size)
{
    // An exact-size heap copy, so that any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    ReverbBinaryState state;
    const bool ok = ParseReverbBinaryState(copy.empty() ? nullptr : copy.data(), int(copy.size()), state);
    if (ok != !copy.empty())
        return false;
    if (!(state.dryWet >= 0.0f && state.dryWet <= 1.0f))
        return false;
    if (state.kind == ReverbBinaryState::file && state.path.size() + 6 > size)
        return false;
    return true;
}

int RunSeeded(uint32_t seed, int cases)
{
    const std::vector<std::vector<uint8_t>> bases = {
        { 'e', 0xb4, 0xaa, 0xde, 0xa0, 0x8f, 0x3f, 0x30, 0x26, 0, 0, 0, 0x3f },
        { 'd', '/', 't', 'm', 'p', '/', 'a', '.', 'w', 'a', 'v', 0, 0, 0, 0x80, 0x3e },
        { 'd', 0, 0xff, 0xff, 0xff, 0x7f },
        { 'x' },
    };
    return fuzz_run::DamagedRecords(seed, cases, bases, 1, 40, RunOne);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_run::RecordMain(argc, argv, RunSeeded);
}
#endif
