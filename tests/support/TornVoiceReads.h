#pragma once
// A panel reading the voice the audio side publishes while frames step on another thread: the
// frames carry one voice whose fields all follow one counter, so a voice read half old and half
// new shows by fields that disagree.
#include "modules/framework/VoderirFrame.h"

#include <atomic>
#include <memory>
#include <thread>

// step(frame) runs the audio side on a frame; read() is the panel's read. The reads that were torn.
template <typename Step, typename Read>
int CountTornVoiceReads(Step&& step, Read&& read, int reads = 300000)
{
    using Voice = VoderirFrame::Voice;
    std::atomic<bool> stepping { true };
    auto frame = std::make_unique<VoderirFrame>();
    std::thread audio([&] {
        for (int i = 0; stepping.load(); ++i)
        {
            frame->voices.numVoices = 1;
            Voice& v = frame->voices.voices[0];
            v = Voice(1 + i % 1000, 30 + i % 50, 90.0f, float(30 + i % 50), false, 0);
            v.age = v.tag = i % 50;
            v.harmonics[VoderirFrame::numHarmonics - 1].frequency = double(i % 50);
            step(*frame);
        }
    });
    int torn = 0;
    for (int r = 0; r < reads; ++r)
    {
        const Voice v = read();
        const int at = v.note - 30;
        if (v.id != 0 && (at != (v.id - 1) % 50 || v.age != at || v.tag != at
                          || v.harmonics[VoderirFrame::numHarmonics - 1].frequency != double(at)))
            ++torn;
    }
    stepping.store(false);
    audio.join();
    return torn;
}
