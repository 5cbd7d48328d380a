// The instrument model reader under AddressSanitizer and UndefinedBehaviorSanitizer, without
// JUCE: any bytes end in a parse that stays inside them and leaves every filled slot's planes
// whole. Built as a seeded run of mutated records for CTest, or (with STRANDEL_LIBFUZZER) as a
// libFuzzer target.
#include "modules/synths/InstrumentModel.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
bool RunOne(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    InstrumentModel model;
    const int records = ParseModelRecords(bytes.data(), bytes.size(), model);
    // Every record takes at least its 4-byte header; a record cut off keeps the slot it began.
    return records >= 0 && size_t(records) * 4 <= size && model.FilledSlots() <= records + 1;
}

void Word(std::vector<uint8_t>& b, int v)
{
    b.push_back(uint8_t(unsigned(v) >> 8));
    b.push_back(uint8_t(v));
}

// A few small records of every type, raw and keyframed, for the mutations to start from.
std::vector<uint8_t> Seed(std::mt19937& random)
{
    std::vector<uint8_t> b;
    for (int type = 0; type <= 5; ++type)
    {
        const bool keyframed = random() % 2 == 0;
        b.insert(b.end(), { uint8_t(20 + random() % 120), uint8_t(random() % 4), uint8_t(type), uint8_t(keyframed) });
        auto plane = [&] {
            const int columns = 1 + int(random() % 3), rows = 1 + int(random() % 5);
            b.push_back(uint8_t(columns));
            Word(b, rows);
            for (int c = 0; c < columns; ++c)
                if (keyframed)
                {
                    Word(b, 2);
                    Word(b, int(random() % 8));
                    b.push_back(uint8_t(random()));
                    Word(b, int(random() % 2000));
                    b.push_back(uint8_t(random()));
                }
                else
                    for (int r = 0; r < rows; ++r)
                        b.push_back(uint8_t(random()));
        };
        auto table = [&](int bytesPerValue) {
            const int columns = 1 + int(random() % 2), rows = 1 + int(random() % 3);
            b.push_back(uint8_t(columns));
            Word(b, rows);
            for (int i = 0; i < columns * rows * bytesPerValue; ++i)
                b.push_back(uint8_t(random()));
        };
        switch (type)
        {
        case 0: plane(); table(2); plane(); break;
        case 1: plane(); table(2); break;
        case 2: plane(); plane(); table(2); break;
        case 3: plane(); table(1); plane(); break;
        case 4:
            for (int i = 0; i < 2 * 26 * 1024; ++i)
                b.push_back(uint8_t(i));
            break;
        default: break;
        }
    }
    return b;
}

int RunSeeded(uint32_t seed, int cases)
{
    std::mt19937 random(seed);
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        std::vector<uint8_t> b = Seed(random);
        const int mutations = int(random() % 8);
        for (int m = 0; m < mutations && !b.empty(); ++m)
            b[random() % b.size()] = uint8_t(random());
        if (random() % 2 == 0)
            b.resize(random() % (b.size() + 1)); // cut anywhere
        if (!RunOne(b.data(), b.size()))
        {
            ++failed;
            std::fprintf(stderr, "case %d failed\n", c);
        }
    }
    return failed;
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
    const int cases = argc > 1 ? std::atoi(argv[1]) : 300;
    const auto seed = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    const int failed = RunSeeded(seed, cases);
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
