// The Halvard Expressor's state readers under AddressSanitizer and UndefinedBehaviorSanitizer:
// binary states of any bytes (random, cut and mutated parameter records with trailing texts) and
// mutated state texts. Every state must give a module whose values lie in 0..1, that plays finite
// audio under a voice and saves one line per parameter.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "app/sanitize/TextMutation.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/VoderirFrame.h"
#include "support/FuzzRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Loads damaged states into the Expressor by two routes and puts the result through the same
// checks. RunBinary gives the bytes to a module that is already built and has its sample rate,
// while RunText passes a parsed tree to the constructor and sets the rate afterwards. Both end in
// Plays, which reads the parameters first, then runs audio, then saves. Each pass of the main loop
// makes one binary and one text case, and a failure in the first does not skip the second.
const std::string punctuation = "{}:\"-+0123456789 \n.e";
// Keys appear both as names and as numbers, with values out of range, not a number, or replaced by
// a block.
const char* const seeds[] = {
    "Sustain : 0.25\nAttack : 1.00\n1 : 0.50\nNoisegate : 0.00\n",
    "Edge : 1.00\nPlucktone : -3\n8 : 2.00\nSubs : nan\n",
    "Dynamics : Cable\n{\nhost : 3\nparameter : 1\n}\n",
    "Sustain : 1e308\n5 : {\n}\n",
};

bool Plays(HalvardExpressorProcessor& expressor)
{
    HalvardExpressorModule& m = expressor.Module();
    bool ok = true;
    for (int i = 0; i < HalvardExpressorModule::kNumParameters; ++i)
    {
        const double v = m.GetParameterValue(i);
        // A NaN fails both comparisons, so it is caught here as well as values outside the range.
        ok = ok && v >= 0.0 && v <= 1.0;
        ok = ok && !m.GetParameterText(i).empty();
    }
    VoderirFrame frame;
    // 128 samples at 44100 Hz last about 2.9 ms.
    frame.durationInMs = 2.9f;
    frame.voices.AddVoice(VoderirFrame::Voice(1, 57, 100.0f, 57.0f, false, 0));
    SignalBuffer audio(128);
    for (int b = 0; b < 3; ++b)
    {
        StereoBlock* s = audio.AsStereo();
        // The block offset 128 * b keeps the sine continuous over the three blocks, so no jump at
        // a block edge is fed in. At 44100 Hz the step of 0.0314 radians is a tone of about 220
        // Hz.
        for (int i = 0; i < 128; ++i)
            s->left[i] = s->right[i] = float(0.5 * std::sin(0.0314 * (128 * b + i)));
        expressor.ProcessAudio(audio, &frame);
        // Ages the voice between blocks, so the later blocks see a held note rather than a new
        // one.
        frame.voices.IncrementAges();
        for (int i = 0; i < 128; ++i)
            ok = ok && std::isfinite(s->left[i]) && std::isfinite(s->right[i]);
    }
    audio.Clear();
    ByteBuffer writer;
    expressor.SaveState(writer, nullptr);
    const std::string saved = writer.ToString();
    int lines = 0;
    for (char c : saved)
        lines += c == '\n' ? 1 : 0;
    // The line count is a lower bound, because a value written as a block, like the cable in the
    // seeds, takes several lines.
    return ok && lines >= HalvardExpressorModule::kNumParameters && saved.rfind("Sustain : ", 0) == 0;
}

bool RunBinary(FakeModuleAPI& api, const std::vector<uint8_t>& bytes)
{
    HalvardExpressorProcessor expressor(api, 14, LoadData {});
    expressor.SetSampleRate(44100, 128);
    // An empty state is passed as null with size 0.
    expressor.LoadBinary(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
    return Plays(expressor);
}

bool RunText(FakeModuleAPI& api, const std::string& body)
{
    const std::string text = "Module : {\n" + body + "}\n";
    const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
    if (tree == nullptr)
        return true;
    HalvardExpressorProcessor expressor(api, 14, LoadData { tree.get(), nullptr, nullptr });
    expressor.SetSampleRate(48000, 128);
    return Plays(expressor);
}

std::vector<uint8_t> ValidRecord(std::mt19937& random)
{
    // Fifteen floats of 4 bytes make 60, and the 11 characters appended below bring the record to
    // 71 bytes, with no terminating zero.
    std::vector<uint8_t> bytes(60);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 15; ++i)
    {
        const float v = unit(random);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    for (char c : std::string("preset text"))
        bytes.push_back(uint8_t(c));
    return bytes;
}
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 500;
    std::mt19937 random(uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1));
    FakeModuleAPI api;
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        std::vector<uint8_t> bytes = ValidRecord(random);
        // The record is damaged in place, so the size printed on failure is the damaged one.
        fuzz_run::Damage(bytes, random, 40, 200);
        if (!RunBinary(api, bytes))
        {
            ++failed;
            std::fprintf(stderr, "binary case %d failed (%zu bytes)\n", c, bytes.size());
        }
        const std::string body = MutateText(seeds[size_t(c) % std::size(seeds)], random, punctuation);
        if (!RunText(api, body))
        {
            ++failed;
            std::fprintf(stderr, "text case %d failed: %s\n", c, body.c_str());
        }
    }
    // Every pass counts two cases, hence the doubled total.
    std::printf("%d passed, %d failed\n", 2 * cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
