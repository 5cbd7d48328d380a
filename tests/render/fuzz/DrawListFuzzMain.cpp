// FindText and the record walker over arbitrary byte lists, under AddressSanitizer and
// UndefinedBehaviorSanitizer, without JUCE: module libraries may append any bytes to a list, so a
// scan must always end and never read past the list's length. The unused capacity of the list is
// poisoned, so a read past the length fails even though the storage is larger.
// Built as a seeded run for CTest (`RUNS SEED`), or with STRANDEL_LIBFUZZER as a libFuzzer target;
// `--write-seeds DIR` writes the seed corpus.
#include "render/DrawCommandList.h"
#include "render/DrawCommandRecords.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DRAW_LIST_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAW_LIST_FUZZ_ASAN 1
#endif
#endif

#ifdef DRAW_LIST_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void) (p), (void) (n))
#define UNPOISON(p, n) ((void) (p), (void) (n))
#endif

namespace
{
using Bytes = std::vector<uint8_t>;

bool RunOne(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return true;
    DrawCommandList list;
    list.bytes.AppendBytes(data, static_cast<int>(size));
    uint8_t* storage = list.bytes.GetData();
    const int length = list.GetLength(), capacity = list.bytes.GetCapacity();
    POISON(storage + length, size_t(capacity - length));

    // The walk always moves forward and stays inside the list.
    bool ok = true;
    int64_t offset = 0, records = 0;
    while (offset < length)
    {
        const int64_t n = DrawCommandRecords::SizeAt(storage, length, offset);
        if (n < 0)
            break;
        if (n == 0 || offset + n > length)
            ok = false;
        offset += n > 0 ? n : 1;
        ++records;
    }

    // Needles: nothing, empty, one letter, and the input's own tail.
    std::string tail;
    for (size_t i = size > 6 ? size - 6 : 0; i < size; ++i)
        if (data[i] != 0)
            tail += char(data[i]);
    const bool found[] = {list.FindText(nullptr), list.FindText(""), list.FindText("A"), list.FindText(tail.c_str())};
    if (found[0])
        ok = false;
    UNPOISON(storage + length, size_t(capacity - length));
    return ok && records <= length;
}

// Valid records of every kind, so that mutations reach the variable-size paths.
Bytes ValidList(std::mt19937& random)
{
    DrawCommandList l;
    const float values[] = {0.0f, 0.5f, -0.5f, 1.0f};
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int count = 1 + int(random() % 8);
    for (int i = 0; i < count; ++i)
        switch (random() % 10)
        {
            case 0: l.Text("A", 0, 0, 1, 1, 1, 0); break;
            case 1: l.SvgPath("M0 0L1 1Z", 0, 0, 1, 1); break;
            case 2: l.Plot(0, 0, 1, 1, 0, values, 4); break;
            case 3: l.Polyline(values, 2, 0, Color(0xff00ff00)); break;
            case 4: l.Bitmap(pixels, 8, 2, 2); break;
            case 5: { GradientFill g; g.count = 3; l.SetGradient(g); break; }
            case 6: l.Cell(0, 0, 64, 64); break;
            case 7: l.HeightRectangle(0, 0, 1, 1, 0.5f, 0.2f, 0, 1); break;
            case 8: l.AngleRing(0.5f, 0.5f, 0.2f, 0.4f, 4); break;
            default: l.ColouredText("value", 0, 0, 1, 1, Color(0xffffffff)); break;
        }
    return Bytes(l.GetData(), l.GetData() + l.GetLength());
}

Bytes Mutated(Bytes bytes, std::mt19937& random)
{
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && ! bytes.empty(); ++i)
        switch (random() % 3)
        {
            case 0: bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8)); break;
            case 1: bytes[random() % bytes.size()] = uint8_t(random()); break;
            default: bytes.resize(random() % bytes.size()); break;
        }
    return bytes;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (! RunOne(data, size))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-seeds")
    {
        std::mt19937 random(7);
        for (int i = 0; i < 16; ++i)
        {
            const Bytes b = ValidList(random);
            const std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
                return 1;
        }
        return 0;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::mt19937 random(argc > 2 ? unsigned(std::atoi(argv[2])) : 1u);
    for (int i = 0; i < runs; ++i)
    {
        Bytes input;
        if (i % 4 == 0)
        {
            input.resize(random() % 200);
            for (auto& b : input)
                b = uint8_t(random());
        }
        else
            input = Mutated(ValidList(random), random);
        if (! RunOne(input.data(), input.size()))
        {
            std::fprintf(stderr, "run %d: the scan left the list\n", i);
            return 1;
        }
    }
    std::printf("%d byte lists scanned\n", runs);
    return 0;
}
#endif
