#pragma once
// A rack processor that writes a signal of its own into the block, for chains in the rack tests.

#include "support/TestRackProcessor.h"

#include <functional>

namespace effect_tests
{
class SignalSource : public TestRackProcessor
{
public:
    explicit SignalSource(std::function<float(long)> f) : signal(std::move(f)) {}

    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        MonoBlock* m = audio.AsMono();
        for (int k = 0; k < audio.count; ++k)
            m->samples[k] = signal(position + k);
        position += audio.count;
        return frame;
    }

    std::function<float(long)> signal;
    long position = 0;
};
}
