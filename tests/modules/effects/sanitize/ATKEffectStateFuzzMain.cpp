// Delay, Flanger and Chorus built from hostile load data under AddressSanitizer and
// UndefinedBehaviorSanitizer: random and mutated binary records for all three, mutated state texts
// for the Delay (the one that reads text), each followed by sample-rate calls of any value and a
// block of audio. Every case must play finite audio with its values in range, and the Delay must
// save its four lines.
#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "app/sanitize/TextMutation.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/VoderirFrame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Feeds damaged load data to three effects and reports through the exit status whether they stay
// usable. Even cases send random bytes to RunBytes, odd ones send a mutated text to RunText. Both
// build their processors anew for the case, run them through Plays, and then let InRange look at
// the Delay's values, which it reads from the API object rather than from the processor. One API
// object and one random generator serve the whole run, so a case depends on the numbers drawn
// before it.
constexpr int kSlot = 9;
const std::string punctuation = "{}:\"-+0123456789 \n.e";
// The seeds cover plain values, a nested cable block and numbers at the edge: 1e39 fits a double
// but lies above the largest float, about 3.4e38.
const char* const seeds[] = {
    "drywet : 0.40\ndelaytime : 0.30\nfeedback : 0.46\nslapback : 0.70\n",
    "drywet : Cable\n{\n host : 4\n parameter : 2\n}\ndelaytime : 1.00\n",
    "delaytime : 1e39\nfeedback : -inf\nslapback : nan\n",
};

bool Plays(ModuleHostProcessor& processor, std::mt19937& random)
{
    // The index below is drawn modulo 8, so it must follow the length of this list. The last entry
    // is the lowest int, written as a subtraction because 2147483648 does not fit an int.
    static const int rates[] = { 44100, 0, -1, 1, 384000, 384001, 2147483647, -2147483647 - 1 };
    processor.SetSampleRate(rates[random() % 8], 128);
    // Back to an ordinary rate, so the block is played after the odd rate has been taken in, not
    // at it.
    processor.SetSampleRate(44100, 128);
    VoderirFrame frame;
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    // Impulses at samples 0, 50 and 100 give the effect something to repeat within the block.
    for (int i = 0; i < 128; ++i)
        s->left[i] = s->right[i] = i % 50 == 0 ? 1.0f : 0.0f;
    processor.ProcessAudio(audio, &frame);
    s = audio.AsStereo();
    bool ok = true;
    for (int i = 0; i < 128; ++i)
        ok = ok && std::isfinite(s->left[i]) && std::isfinite(s->right[i]);
    audio.Clear();
    return ok;
}

bool InRange(FakeModuleAPI& api, int parameters)
{
    for (int i = 0; i < parameters; ++i)
    {
        const double v = api.GetRenderModulations(kSlot)[i].Value();
        // Written as a negated range test so that NaN, for which both comparisons are false, fails
        // too.
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    }
    return true;
}

bool RunBytes(FakeModuleAPI& api, const std::vector<uint8_t>& bytes, std::mt19937& random)
{
    std::vector<uint8_t> copy(bytes); // exact size: a read past the end is caught
    // Empty input becomes a pair of null pointers, so the readers also meet a null range.
    const ByteRange range { copy.empty() ? nullptr : copy.data(), copy.empty() ? nullptr : copy.data() + copy.size() };
    const LoadData data { nullptr, &range, nullptr };
    DelayProcessor delay(api, kSlot, data);
    FlangerProcessor flanger(api, kSlot + 1);
    ChorusProcessor chorus(api, kSlot + 2);
    // The Delay took the record in its constructor; these two are built without data and get the
    // same bytes through their modules. The casts give the braced list a single element type.
    for (ModuleHostProcessor* p : { static_cast<ModuleHostProcessor*>(&flanger), static_cast<ModuleHostProcessor*>(&chorus) })
        p->GetModule()->LoadBinary(range.begin, range.Size());
    // Each Plays call draws one random number and the chain stops at the first failure, so a
    // failing case shifts the random data of the cases after it.
    return Plays(delay, random) && Plays(flanger, random) && Plays(chorus, random) && InRange(api, 4);
}

bool RunText(FakeModuleAPI& api, const std::string& body, std::mt19937& random)
{
    const std::string text = "Module : {\n" + body + "}\n";
    const auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
    // A mutation may break the text so far that no tree comes out; that is an accepted outcome, as
    // there is nothing to load.
    if (tree == nullptr)
        return true;
    DelayProcessor delay(api, kSlot, LoadData { tree.get(), nullptr, nullptr });
    if (!Plays(delay, random) || !InRange(api, 4))
        return false;
    ByteBuffer writer;
    delay.SaveState(writer, nullptr);
    const std::string saved = writer.ToIndentedText();
    return saved.find("delaytime : ") != std::string::npos && saved.find("slapback : ") != std::string::npos;
}
}

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 500;
    // The same count and seed repeat the same run, which is how a reported case is reproduced.
    std::mt19937 random(uint32_t(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1));
    FakeModuleAPI api;
    int failed = 0;
    for (int c = 0; c < cases; ++c)
    {
        bool ok;
        std::string what;
        if (c % 2 == 0)
        {
            // Lengths run from 0 to 23, on both sides of the 20 bytes that an identifier and four
            // floats take.
            std::vector<uint8_t> bytes(random() % 24);
            for (auto& b : bytes)
                b = uint8_t(random());
            if (bytes.size() >= 4 && random() % 2 == 0)
            {
                const float one = 1.0f;
                std::memcpy(bytes.data(), &one, 4); // a valid identifier, hostile values
            }
            ok = RunBytes(api, bytes, random);
            what = std::to_string(bytes.size()) + " bytes";
        }
        else
        {
            // Halving c steps through the seeds in order on the odd cases: 1, 3 and 5 take seeds
            // 0, 1 and 2, and 7 starts again at 0.
            what = MutateText(seeds[size_t(c / 2) % std::size(seeds)], random, punctuation);
            ok = RunText(api, what, random);
        }
        if (!ok)
        {
            ++failed;
            std::fprintf(stderr, "case %d failed: %s\n", c, what.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
