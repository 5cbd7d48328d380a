// The Test synth under AddressSanitizer and UndefinedBehaviorSanitizer: frames as another module
// might hand them over (any pitch, level, brightness, strike, age, voice count and history index),
// blocks of any stated length and descriptors that are no number. Every sample must stay finite;
// the sanitizers catch any read outside the tables.
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/synths/StringsModule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

// The optional arguments are the block count and the seed. One module and one frame live through
// the whole run, so damage done by one block can surface in a later one.
int main(int argc, char** argv)
{
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 600;
    std::mt19937 random(argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, 1e-40f, 28.0f, 60.0f, 91.5f, 127.0f, 300.0f, -5.0f };
    const int numValues = int(sizeof(values) / sizeof(values[0]));

    FakeModuleAPI api;
    StringsModule module(api);
    api.process = api.edit;
    module.SetSampleRate(false, 44100, 128);
    VoderirFrame frame;
    int nextId = 1;
    int failures = 0;
    for (int b = 0; b < blocks && failures == 0; ++b)
    {
        // Descriptors turn hostile at block 75 and are restored at 150, then again at 225 and 300,
        // so the synth is also heard recovering.
        if (b % 150 == 75)
            for (int p : { 0, 2, 3, 4, 5, 7, 9 })
                api.process[size_t(p)].scale = values[pick(numValues)];
        if (b % 150 == 0)
            api.process = api.edit;
        if (pick(4) == 0)
            frame.voices.Clear();
        for (int k = pick(4); k > 0; --k)
        {
            // A full list gives up its first voice, so AddVoice always finds room.
            if (frame.voices.LiveCount() == VoderirFrame::maxVoices)
                frame.voices.RemoveVoiceAt(0);
            VoderirFrame::Voice v(nextId++, 30 + pick(60), 100.0f, float(30 + pick(60)), false, 0);
            frame.voices.AddVoice(v);
        }
        for (int i = 0; i < frame.voices.LiveCount(); ++i)
        {
            auto& v = frame.voices.voices[i];
            v.Update(pick(3) == 0 ? values[pick(numValues)] : v.Pitch() + 0.1f * float(pick(3) - 1),
                     values[pick(numValues)], values[pick(numValues)], 2.9f);
            if (pick(10) == 0)
                v.strike = values[pick(numValues)];
            // Both values lie outside the history, one on each side.
            if (pick(20) == 0)
                v.pitchHistory.index = pick(2) ? -7 : 1000;
            if (pick(30) == 0)
                v.age = pick(2) ? -3 : 1;
        }
        // The false count of 40 or -2 lasts for one block. The true one is put back after it,
        // because adding and removing voices next time depends on it.
        const int stated = frame.voices.numVoices;
        if (pick(10) == 0)
            frame.voices.numVoices = pick(2) ? 40 : -2;

        SignalBuffer buffer(128);
        StereoBlock* s = buffer.AsStereo();
        // One block in eight states a length from -100 to 499, the others 0 to 256.
        s->count = pick(8) == 0 ? pick(600) - 100 : pick(257);
        module.ProcessAudio(buffer, &frame);
        s = buffer.AsStereo();
        // The whole lane is checked, whatever count was stated.
        for (int i = 0; i < kMaxSignalSamples; ++i)
            if (!std::isfinite(s->left[i]) || !std::isfinite(s->right[i]))
            {
                std::printf("block %d sample %d is not finite\n", b, i);
                ++failures;
                // This leaves only the sample loop, so the buffer is still cleared before the
                // outer loop stops on the failure.
                break;
            }
        buffer.Clear();
        frame.voices.numVoices = stated;
    }
    std::printf("%d blocks, %d failures\n", blocks, failures);
    return failures == 0 ? 0 : 1;
}
