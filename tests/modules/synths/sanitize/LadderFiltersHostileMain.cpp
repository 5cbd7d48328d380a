// Both ladder filter modules under AddressSanitizer and UndefinedBehaviorSanitizer, without JUCE:
// a ZAVE Filter restored from a mutated saved state (values that are no number, huge or negative,
// words, cables from anywhere), then seeded hostile blocks (NaN, infinities, 1e30, denormals,
// counts from -5 to 300, every kind) and descriptors through it and through a VA Ladder. Every
// sample a module writes must be finite. With STRANDEL_LIBFUZZER the state text comes from
// libFuzzer instead.
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "modules/synths/VALadderModule.h"
#include "modules/synths/WernerMoogModule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
const float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
const float kHostile[] = { kNan, kInf, -kInf, 1e30f, -1e30f, 1e-40f, -1e-44f, 0.0f, 1.0f, -1.0f, 0.5f, 3e38f };
constexpr int kNumHostile = int(sizeof(kHostile) / sizeof(kHostile[0]));

bool Finite(const float* x, int count)
{
    for (int i = 0; i < std::clamp(count, 0, kMaxSignalSamples); ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// The samples a module filtered: a mono lane or both stereo lanes up to the stated count.
bool Written(SignalBuffer& audio)
{
    if (audio.kind == Mono)
        return Finite(audio.AsMono()->samples, audio.AsMono()->count);
    if (audio.kind == Stereo)
        return Finite(audio.AsStereo()->left, audio.AsStereo()->count)
               && Finite(audio.AsStereo()->right, audio.AsStereo()->count);
    return true;
}

std::vector<uint8_t> Bytes(const SignalBuffer& audio)
{
    const size_t size = audio.kind == Mono     ? sizeof(MonoBlock)
                        : audio.kind == Stereo ? sizeof(StereoBlock)
                                               : 0;
    const auto* p = static_cast<const uint8_t*>(audio.payload);
    return p != nullptr ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t> {};
}

void Fill(SignalBuffer& audio, int kind, int count, std::mt19937& random)
{
    auto sample = [&] { return random() % 3 == 0 ? kHostile[random() % kNumHostile] : float(int(random() % 2001) - 1000) / 1000.0f; };
    switch (kind)
    {
    case Mono:
    {
        MonoBlock* m = audio.AsMono();
        m->count = count;
        for (float& x : m->samples)
            x = sample();
        break;
    }
    case Stereo:
    {
        StereoBlock* s = audio.AsStereo();
        s->count = count;
        for (int i = 0; i < kMaxSignalSamples; ++i)
            s->left[i] = sample(), s->right[i] = sample();
        break;
    }
    case Lanes:
        audio.AsLanes()->count = count;
        break;
    default:
        audio.AsSpectral(double(count));
    }
}

// One restored ZAVE and a VA Ladder played for `blocks` blocks; false at the first sample that
// is not finite.
bool Play(const std::string& state, int blocks, uint32_t seed)
{
    std::mt19937 random(seed);
    FakeModuleAPI api;
    const auto tree = TreeTextReader::ParseText(state.c_str(), state.size());
    const LoadData data { tree.get(), nullptr, nullptr };
    WernerMoogModule zave(api, data);
    VALadderModule ladder(api);
    api.process = api.edit; // committed as loaded; cables point into the edit table, which lives on
    const int rates[] = { 44100, 48000, 8000, 0, -1, 192000 };
    const int rate = rates[random() % 6];
    zave.SetSampleRate(false, rate, 128);
    ladder.SetSampleRate(false, rate, 128);
    const int kinds[] = { Mono, Stereo, Lanes, Spectral, Empty };
    SignalBuffer zaveAudio(128), ladderAudio(128);
    bool ok = true;
    for (int b = 0; b < blocks && ok; ++b)
    {
        if (random() % 8 == 0)
            for (int p : { 0, 2, 4, 6 })
                api.process[size_t(p)].scale = kHostile[random() % kNumHostile];
        if (random() % 20 == 0)
            api.process[size_t(random() % 8)].kind = int(random() % 120);
        if (random() % 50 == 0)
            api.process = api.edit;
        const int kind = kinds[random() % 5];
        const int count = random() % 5 == 0 ? int(random() % 306) - 5 : 128;
        Fill(zaveAudio, kind, count, random);
        Fill(ladderAudio, kind, count, random);
        const std::vector<uint8_t> before = Bytes(zaveAudio);
        zave.ProcessAudio(zaveAudio, nullptr);
        ladder.ProcessAudio(ladderAudio, nullptr);
        // Unprepared (a rate of 0 or below), a module leaves its blocks as they came.
        if (rate <= 0 ? Bytes(zaveAudio) != before : !Written(zaveAudio) || !Written(ladderAudio))
        {
            std::printf("block %d (kind %d, count %d, rate %d) is not finite\n", b, kind, count, rate);
            ok = false;
        }
    }
    zaveAudio.Clear();
    ladderAudio.Clear();
    return ok;
}

const char* const kBases[] = {
    "Module : {\ncutoff : 0.37\nresonance : Cable\n{\n   host : 3\n   parameter : 5\n}\ndamping : 1.00\ndrive : 0.50\n}\n",
    "Module : {\ncutoff : nan\nresonance : 1e40\ndamping : loud\ndrive : -inf\n}\n",
    "Module : {\nresonance : Cable\n{\n   host : 100\n   parameter : 250\n}\ncutoff : { }\n}\n",
    "Module : {\nresonance : 1\ndamping : 0\ndrive : 1\ncutoff : 1\n}\n",
};

std::string Mutated(std::mt19937& random)
{
    std::string s = kBases[random() % 4];
    const char pieces[] = "{}:\n \"-.0123456789eEnaifCablehostparameter";
    for (int k = int(random() % 6); k > 0 && !s.empty(); --k)
    {
        const size_t at = random() % s.size();
        switch (random() % 3)
        {
        case 0: s.erase(at, 1 + random() % 4); break;
        case 1: s.insert(at, 1, pieces[random() % (sizeof(pieces) - 1)]); break;
        default: s[at] = char(random() % 256);
        }
    }
    return s;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Play(std::string(reinterpret_cast<const char*>(data), size), 40, uint32_t(size)))
        std::abort();
    return 0;
}

#ifndef STRANDEL_LIBFUZZER
int main(int argc, char** argv)
{
    const int states = argc > 1 ? std::atoi(argv[1]) : 300;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    int failures = 0;
    for (int c = 0; c < states; ++c)
        failures += Play(Mutated(random), 60, random()) ? 0 : 1;
    std::printf("%d states, %d failures\n", states, failures);
    return failures == 0 ? 0 : 1;
}
#endif
