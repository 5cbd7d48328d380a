#pragma once
// The seeded runs of the reader programs built alone under the sanitizers (plain C++, no JUCE):
// damaged binary records, hostile texts made of fragments and bytes, a failure count and the
// command line "program [runs [seed]]" with its summary line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace fuzz_run
{
// The failed checks of this program so far; each is reported as it happens.
inline int& Failures()
{
    static int failures = 0;
    return failures;
}
inline void Check(bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf(stderr, "failed: %s\n", what);
        ++Failures();
    }
}

// A libFuzzer input's verdict once it has run: any failed check aborts, as libFuzzer expects.
inline int Verdict()
{
    if (Failures() > 0)
        std::abort();
    return 0;
}

// One of three damages: cut (to below its size + `grow`), about a quarter of its bytes replaced,
// or replaced whole by random bytes, fewer than `randomMax`.
inline void Damage(std::vector<uint8_t>& input, std::mt19937& rng, size_t grow, size_t randomMax)
{
    switch (rng() % 3)
    {
    case 0: input.resize(rng() % (input.size() + grow)); break;
    case 1:
        for (auto& b : input)
            if (rng() % 4 == 0)
                b = uint8_t(rng());
        break;
    default:
        input.resize(rng() % randomMax);
        for (auto& b : input)
            b = uint8_t(rng());
    }
}

// `cases` damaged copies of the records, taken in turn, each checked by `runOne(data, size)`;
// returns how many failed.
template <typename RunOne>
int DamagedRecords(uint32_t seed, int cases, const std::vector<std::vector<uint8_t>>& records, size_t grow,
                   size_t randomMax, RunOne runOne)
{
    std::mt19937 rng(seed);
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        std::vector<uint8_t> input = records[size_t(c) % records.size()];
        Damage(input, rng, grow, randomMax);
        if (! runOne(input.data(), input.size()))
        {
            ++failed;
            std::fprintf(stderr, "case %d failed (%zu bytes)\n", c, input.size());
        }
    }
    return failed;
}

// "program [cases [seed]]" for a record run: prints the passed and failed counts, exits 1 on any failure.
template <typename RunSeeded>
int RecordMain(int argc, char** argv, RunSeeded runSeeded)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 5000;
    const auto seed = uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    const int failed = runSeeded(seed, cases);
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}

// `count` fragments picked at random, joined.
template <size_t N>
std::string Joined(const char* const (&fragments)[N], int count, std::mt19937& random)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += fragments[random() % N];
    return text;
}

// About one byte in sixteen replaced by a random one.
inline void Corrupt(std::string& text, std::mt19937& random)
{
    for (char& c : text)
        if (random() % 16 == 0)
            c = char(random());
}

// "program [runs [seed]]" for a text run: `runOne(random, r)` for each run until a check fails;
// prints the count of `noun` and of failures, exits 1 on any failure.
template <typename RunOne>
int TextMain(int argc, char** argv, const char* noun, RunOne runOne)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u);
    for (int r = 0; r < runs && Failures() == 0; ++r)
        runOne(random, r);
    std::printf("%d %s, %d failures\n", runs, noun, Failures());
    return Failures() == 0 ? 0 : 1;
}
}
