// The Cabinet's state reader (seed and file lines) and its file constructor path under
// AddressSanitizer and UndefinedBehaviorSanitizer: seeded mutations of valid state texts. Every
// text must give a module that plays finite audio and saves one well-formed line.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/VoderirFrame.h"
#include "app/sanitize/TextMutation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace
{
// Mutates short state texts, builds a Cabinet from each one that still parses, and checks its
// sound and its saved state. RunOne wraps the text in a module block, sets the sample rate before
// it plays one block, and saves last, so the saved line comes from a module that has already run.
// The API object and the random generator live for the whole run, the module for one case.
const std::string punctuation = "{}:\"-+0123456789 \n/\\.";
// These include the lowest 64-bit integer as a seed, a file that should not exist, both keys
// together, and a key that merely begins with "seed".
const char* const seeds[] = {
    "seed : 5\n", "seed : -9223372036854775808\n", "file : \"/tmp/strandel-no-such-cabinet.wav\"\n",
    "seed : 7208130393260858084\nfile : \"cab.wav\"\n", "seedling : 12\n",
};

bool RunOne(FakeModuleAPI& api, const std::string& body)
{
    const std::string text = "Module : {\n" + body + "}\n";
    const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
    // Text that no longer parses gives no state to load and counts as passed.
    if (tree == nullptr)
        return true;
    CabinetProcessor cabinet(api, 15, LoadData { tree.get(), nullptr, nullptr });
    cabinet.SetSampleRate(44100, 128);
    VoderirFrame frame;
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    // A single impulse at sample 0, then silence.
    for (int i = 0; i < 128; ++i)
        s->left[i] = s->right[i] = i == 0 ? 1.0f : 0.0f;
    cabinet.ProcessAudio(audio, &frame);
    bool ok = true;
    for (int i = 0; i < 128; ++i)
        ok = ok && std::isfinite(s->left[i]) && std::isfinite(s->right[i]);
    audio.Clear();
    ByteBuffer writer;
    cabinet.SaveState(writer, nullptr);
    const std::string saved = writer.ToString();
    // rfind with position 0 can match at the start alone, so the saved text must open with one of
    // the two keys.
    ok = ok && (saved.rfind("seed : ", 0) == 0 || saved.rfind("file : \"", 0) == 0);
    return ok;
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
        // The mutated body is kept so that a failure can print the exact text that caused it.
        const std::string body = MutateText(seeds[size_t(c) % std::size(seeds)], random, punctuation);
        if (!RunOne(api, body))
        {
            ++failed;
            std::fprintf(stderr, "case %d failed: %s\n", c, body.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
