#pragma once
// What the audio-health page says about the audio path, from the numbers the rack sampled: the
// first failing test in the order the program's kind asks, or nothing when all pass.

#include <string>

struct AudioHealth
{
    int sampleRate = 0;
    int blockSize = 0;
    int hostBlockSize = 0;   // 0 while no audio arrives
    int bufferedExcess = 0;  // host buffering beyond what the block sizes explain
    int stallSpread = 0;     // engine frame positions over the last 100 frames: 0 = stalled

    static constexpr int largestHostBlock = 256;

    bool SupportedRate() const { return sampleRate == 44100 || sampleRate == 48000; }
    bool Healthy() const
    {
        return stallSpread != 0 && bufferedExcess == 0 && SupportedRate() && hostBlockSize != 0
               && hostBlockSize <= largestHostBlock;
    }
};

std::string AudioHealthMessage (const AudioHealth& health, bool standalone);
