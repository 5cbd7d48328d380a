// The Tube Amp's and the DoridArav strip's binary-record readers under AddressSanitizer and
// UndefinedBehaviorSanitizer, without JUCE: a seeded sweep of random, truncated and mutated
// records, or (with STRANDEL_LIBFUZZER) a libFuzzer target. Every input is read within its size
// and gives values in 0..1 or a refusal.
#include "modules/effects/AmpStripRecords.h"
#include "tests/support/FuzzRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
bool InRange(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(v[i] >= 0.0f && v[i] <= 1.0f))
            return false;
    return true;
}

bool RunOne(const uint8_t* data, size_t size)
{
    // An exact-size heap copy, so that any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* bytes = copy.empty() ? nullptr : copy.data();
    float tube[4] = { -1, -1, -1, -1 };
    const bool tubeOk = ReadTubeAmpRecord(bytes, int(copy.size()), tube);
    if (tubeOk != (size == 16) || (tubeOk && !InRange(tube, 4)))
        return false;
    float strip[7] = { -1, -1, -1, -1, -1, -1, -1 };
    const StripRecord r = ReadDoridAravRecord(bytes, int(copy.size()), strip);
    if (r == StripRecord::values && (size != 32 || !InRange(strip, 7)))
        return false;
    if (r != StripRecord::refused && size < 5)
        return false;
    return true;
}

int RunSeeded(uint32_t seed, int cases)
{
    std::vector<uint8_t> record(32, 0);
    const float one = 1.0f, half = 0.5f;
    std::memcpy(record.data(), &one, 4);
    for (int i = 1; i < 8; ++i)
        std::memcpy(record.data() + 4 * i, &half, 4);
    return fuzz_run::DamagedRecords(seed, cases, { record }, 1, 40, RunOne);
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
