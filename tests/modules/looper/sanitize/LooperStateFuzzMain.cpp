// The looper's stored state under the sanitizers: mutated phrase resources straight into the
// reader, and mutated state texts (with a mutated resource in the folder) through Load. Every
// case must give a looper whose phrases lie inside their arrays and that plays finite frames.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "app/sanitize/TextMutation.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "modules/looper/LooperModules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::string punctuation = "{}:\"-+0123456789 \n/\\.";
// One ordinary state, one with a negative length and no tempo, one with huge values and a path
// leading out of the folder, and one naming a file the folder does not have. The name in the first
// two must match the file main writes.
const char* const seeds[] = {
    "length : 40\nsamplerate : 44100\nbpm : 120.00\nbuffersize : 128\nnotes : \"looper 3.bin\"\n",
    "length : -5\nbpm : 0\nnotes : \"looper 3.bin\"\n",
    "length : 4194304\nbpm : 1e308\nnotes : \"../looper 3.bin\"\nrecord : 1\n",
    "notes : \"missing.wav\"\nplayback : {\n}\n",
};

// Two leading numbers, two phrases of 8 + 130 bytes and two blocks of 4 + 40 bytes: 372 bytes in
// all. The mutations start from this well-formed layout, so many cases get past the first fields.
std::vector<uint8_t> ValidResource()
{
    ByteBuffer b;
    b.AppendInt32(1);
    b.AppendInt32(2);
    for (int p = 0; p < 2; ++p)
    {
        b.AppendInt32(p * 10 - 3);
        b.AppendInt32(5);
        for (int i = 0; i < 5 * 13; ++i)
            b.AppendUInt16BE(6000 + i);
    }
    for (int c = 0; c < 2; ++c)
    {
        b.AppendInt32(40);
        for (int i = 0; i < 40; ++i)
            b.AppendByte(uint8_t(i * 6));
    }
    return { b.GetData(), b.GetData() + b.GetLength() };
}

std::vector<uint8_t> MutateBytes(std::vector<uint8_t> bytes, std::mt19937& random)
{
    const int edits = 1 + int(random() % 6);
    // Cutting at position 0 empties the bytes, and the loop must stop there because the next edit
    // would take a remainder by zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e)
    {
        const size_t at = random() % bytes.size();
        switch (random() % 4)
        {
        case 0: bytes[at] = uint8_t(random()); break;
        case 1: bytes.resize(at); break;
        case 2: bytes[at] = 0xFF; break;
        // An inserted byte shifts all later fields by one, so counts are read from the wrong
        // bytes.
        default: bytes.insert(bytes.begin() + long(at), uint8_t(random())); break;
        }
    }
    return bytes;
}

bool Sound(LooperModule& looper)
{
    for (int p = 0; p < looper.PhraseCount(); ++p)
    {
        const LiveTracks::Phrase& phrase = looper.PhraseAt(p);
        if (phrase.count < 1 || phrase.pitch == nullptr)
            return false;
        // Volatile keeps the compiler from dropping the reads, which are the point: they let the
        // sanitizer see a count larger than its arrays.
        volatile float sum = 0.0f;
        for (int i = 0; i < phrase.count; ++i)
            sum = sum + phrase.pitch[i] + phrase.level[i] + phrase.harmonics[i].amplitude[10];
    }
    VoderirFrame in;
    in.durationInMs = 2.9f;
    // Fifty frames of 2.9 ms play about 145 ms.
    for (int f = 0; f < 50; ++f)
    {
        const VoderirFrame* out = looper.ProcessFrame(&in);
        for (int v = 0; v < out->voices.LiveCount(); ++v)
            if (!std::isfinite(out->voices.voices[v].Pitch()))
                return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 200;
    std::mt19937 random(uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1));
    FakeModuleAPI api;
    api.hostSlot = 3;
    api.playHead.playing = 1;
    const std::vector<uint8_t> valid = ValidResource();
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        // Resource, beat and text are drawn in turn from one generator, so repeating a failed case
        // means running the earlier ones with the same seed.
        const std::vector<uint8_t> resource = MutateBytes(valid, random);
        api.playHead.beats = double(random() % 4000) / 100.0;
        bool ok = true;
        {
            LooperModule direct(api, LoadData {});
            direct.ReadPhraseResource(resource.data(), int(resource.size()));
            ok = Sound(direct);
        }
        // The wrapper is added after the mutation, so the edits fall inside the Module block.
        const std::string text = "Module : {\n" + MutateText(seeds[size_t(c) % std::size(seeds)], random, punctuation) + "}\n";
        const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
        // A text the parser rejects is no failure; the case then rests on the direct read alone.
        if (tree != nullptr)
        {
            ArchiveFileTree folder;
            folder.WriteFile("looper 3.bin", resource.data(), int(resource.size()));
            LooperModule loaded(api, LoadData { tree.get(), nullptr, &folder });
            ok = ok && Sound(loaded) && loaded.LoopLength() >= 0;
        }
        if (!ok)
        {
            ++failed;
            std::fprintf(stderr, "case %d failed: %s\n", c, text.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
