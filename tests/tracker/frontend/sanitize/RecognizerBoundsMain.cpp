// Hostile audio through both guitar recognizers, hop after hop: NaN, infinity, denormals, DC,
// clipping, full-scale noise and mixtures of them, at every supported rate family, then rates
// that must give no output. Every voice must stay finite and in range; any sanitizer report
// fails the run. Usage: recognizer_bounds_asan <hops per input> <seed>
#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"
#include "tracker/frontend/GuitarRecognitionProcessor7.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

namespace
{
int failures = 0;
long framesWithVoices = 0;

void Fail(const char* what, int rate, int input, int hop, double value)
{
    if (++failures <= 20)
        std::printf("FAIL %s: rate %d input %d hop %d value %g\n", what, rate, input, hop, value);
}

void Check(const VoderirFrame& frame, const HopReport& report, int rate, int input, int hop)
{
    const auto& voices = frame.voices;
    if (voices.numVoices < 0 || voices.numVoices > VoderirFrame::maxVoices)
        Fail("voice count", rate, input, hop, voices.numVoices);
    for (int i = 0; i < voices.LiveCount(); ++i)
    {
        const auto& v = voices.voices[i];
        if (!(v.Pitch() >= 0.0f && v.Pitch() < 128.0f))
            Fail("pitch", rate, input, hop, v.Pitch());
        if (!std::isfinite(v.Level()) || !std::isfinite(v.strike))
            Fail("level", rate, input, hop, v.Level());
        if (v.note < 28 || v.note > 91)
            Fail("note", rate, input, hop, v.note);
        if (v.tag < 0 || v.tag > 5)
            Fail("string", rate, input, hop, v.tag);
        if (v.age < 1)
            Fail("age", rate, input, hop, v.age);
        for (const Harmonic& h : v.harmonics)
            if (!std::isfinite(h.frequency) || !std::isfinite(h.smoothedAmplitude))
                Fail("harmonic", rate, input, hop, h.frequency);
    }
    if (!std::isfinite(report.hopMs) || report.hopMs < 0.0)
        Fail("report", rate, input, hop, report.hopMs);
}

float Sample(int input, std::mt19937& rng, long i)
{
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    switch (input)
    {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return (i & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return 1.0e-40f * full(rng);
    case 3: return 1.0f;                                   // DC
    case 4: return (i / 50) % 2 ? 1.0f : -1.0f;            // clipped square
    case 5: return full(rng);                              // full-scale noise
    case 6: return 3.0e38f * full(rng);
    default:                                               // a mixture, now and then hostile
    {
        const unsigned pick = rng() % 64;
        if (pick == 0)
            return std::numeric_limits<float>::quiet_NaN();
        if (pick == 1)
            return std::numeric_limits<float>::infinity();
        return 0.3f * std::sin(0.05f * float(i)) + 0.1f * full(rng);
    }
    }
}

void Run(RecognitionProcessor& r, int rate, int hops, unsigned seed, bool mustAnalyse)
{
    std::mt19937 rng(seed);
    float block[256];
    VoderirFrame frame;
    long i = 0;
    for (int input = 0; input < 8; ++input)
    {
        for (int hop = 0; hop < hops; ++hop)
        {
            // Hostile runs alternate with a plain tone so that voices exist when the next input
            // arrives.
            const bool plain = (hop / 20) % 2 == 1;
            for (float& x : block)
                x = plain ? 0.2f * std::sin(0.0627f * float(i++)) : Sample(input, rng, i++);
            HopReport report;
            const bool analysed = r.ProcessHop(block, 256, 0, frame, report);
            if (!mustAnalyse && analysed)
                Fail("analysed at an unsupported rate", rate, input, hop, 0);
            Check(frame, report, rate, input, hop);
            framesWithVoices += frame.voices.LiveCount() > 0 ? 1 : 0;
            r.GetLevel();
        }
    }
    if (!mustAnalyse && frame.voices.numVoices != 0)
        Fail("voices at an unsupported rate", rate, 0, 0, frame.voices.numVoices);
}
} // namespace

int main(int argc, char** argv)
{
    const int hops = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1;
    for (int rate : {44100, 48000, 96000})
    {
        GuitarMonoRecognitionProcessor mono(10, rate);
        mono.SetNoteStateModes(2, 2);
        mono.SetSensitivity(0.07f);
        Run(mono, rate, hops, seed, true);
        GuitarRecognitionProcessor7 poly(GuitarTuning::Standard(), rate);
        poly.SetSensitivity(0.07f);
        Run(poly, rate, hops, seed + 1, true);
    }
    for (int rate : {0, 1, -44100, 1000000})
    {
        GuitarMonoRecognitionProcessor mono(10, rate);
        Run(mono, rate, 40, seed, false);
        GuitarRecognitionProcessor7 poly(GuitarTuning::Standard(), rate);
        Run(poly, rate, 40, seed, false);
    }
    std::printf("%d failures, %ld frames with voices\n", failures, framesWithVoices);
    // The plain stretches must have produced voices, or the hostile hops tested nothing.
    return failures == 0 && framesWithVoices > 0 ? 0 : 1;
}
