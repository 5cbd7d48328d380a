// The effects' binary parameter record under AddressSanitizer and UndefinedBehaviorSanitizer,
// without JUCE: a seeded sweep of random, truncated and mutated records, or (with
// STRANDEL_LIBFUZZER) a libFuzzer target. Every input must be read within its size and taken only
// when it is exactly an identifier of 1 and the expected number of values.
#include "modules/effects/atk/ATKBinaryRecord.h"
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
    const uint8_t* bytes = copy.empty() ? nullptr : copy.data();
    for (int count = 0; count <= 5; ++count)
    {
        float values[5] = { -7.0f, -7.0f, -7.0f, -7.0f, -7.0f };
        const bool taken = ReadATKBinaryRecord(bytes, int(copy.size()), 1, count, values);
        float id = 0.0f;
        if (size >= 4)
            std::memcpy(&id, bytes, 4); // the sweep runs on little-endian machines
        const bool expected = size >= 5 && size == 4 + 4 * size_t(count) && std::round(id) == 1.0f;
        if (taken != expected)
            return false;
        for (int i = taken ? count : 0; i < 5; ++i)
            if (values[i] != -7.0f)
                return false; // written where it must not be
    }
    return true;
}

std::vector<uint8_t> Record(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

int RunSeeded(uint32_t seed, int cases)
{
    const std::vector<std::vector<uint8_t>> bases = {
        Record({ 1.0f, 0.5f, 0.25f, 1.0f, 0.0f }),
        Record({ 1.4f, 0.3f, 0.2f, 0.75f }),
        Record({ 0.5f, NAN, INFINITY, -1e30f }),
        Record({ 1.5f }),
    };
    return fuzz_run::DamagedRecords(seed, cases, bases, 2, 28, RunOne);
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
