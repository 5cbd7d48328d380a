#pragma once
// A consolidated instrument written by the test: a CAF file of tones between silences and the region
// list that names them by their fingerprints.

#include "modules/samplers/formats/ConsolidatedFingerprint.h"
#include "tracker/frontend/FFT.h"
#include "SamplerFixtures.h"

#include <cstdio>

struct ConsolidatedTone
{
    double hz;
    int64_t at;        // first frame
    int64_t frames;
    int key;
    double attackHz = 0.0;  // the first attackFrames frames, when set, at this frequency instead
    int64_t attackFrames = 0;
};

// Levels sample the even bins of 2048 frames, so each tone sits on one; a block that holds 1024
// frames of such a tone and silence besides has the same levels (the cut leaves nothing on the
// other even bins), so no tone ends a multiple of 512 frames after a block starts. Tone A is
// periodic over 512 frames, so its blocks at 0, 256 and 512 are alike and the last of them is where
// it is found; tone B starts at 8192 (the block half before it is alike, and lower); tone C starts
// with an attack at another frequency, which only its first block holds whole.
inline std::vector<ConsolidatedTone> ConsolidatedTones(double rate)
{
    return { { rate * 3.0 / 512.0, 0, 2660, 48 },
             { rate * 38.0 / 2048.0, 8192, 2148, 62 },
             { rate * 20.0 / 2048.0, 20480, 140000, 57, rate * 40.0 / 2048.0, 512 } };
}

inline std::vector<float> ConsolidatedSignal(double rate, int64_t frames)
{
    std::vector<float> out((size_t) frames, 0.0f);
    for (const auto& t : ConsolidatedTones(rate))
        for (int64_t i = 0; i < t.frames && t.at + i < frames; ++i)
        {
            const double hz = i < t.attackFrames ? t.attackHz : t.hz;
            out[(size_t) (t.at + i)] = (float) (0.5 * std::sin(2.0 * M_PI * hz * (double) i / rate));
        }
    return out;
}

inline std::string LevelsHex(const std::vector<float>& signal, int64_t at)
{
    std::vector<float> block(signal.begin() + at, signal.begin() + at + consolidated::blockFrames);
    uint8_t levels[consolidated::levelCount];
    const auto fft = CreateFFT(consolidated::blockFrames);
    EXPECT_TRUE(ComputeBlockFingerprint(block.data(), *fft, levels));
    std::string hex;
    for (uint8_t l : levels)
        hex += "0123456789ABCDEF"[l];
    return hex;
}

// One line per tone (key and a second number behind it), the first two in a group "Piano " and the
// third in "Strings", plus a line of zero levels (silence has no fingerprint, so they are nowhere)
// and a 69-character line that is no fingerprint line.
inline std::string ConsolidatedList(const std::vector<float>& signal, double rate)
{
    const auto tones = ConsolidatedTones(rate);
    auto line = [&](int t, const char* tail) {
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, " %02d %02d", tones[(size_t) t].key, t + 1);
        return "   " + LevelsHex(signal, tones[(size_t) t].at) + numbers + tail + "\n";
    };
    return "Piano :\n[\n" + line(0, ",") + line(1, ",") + "   " + std::string(64, '0') + " 50 09,\n" + "   "
           + std::string(63, '1') + " 51 10\n" + "]\nStrings:\n[\n" + line(2, "") + "]\n";
}
