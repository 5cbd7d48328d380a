/*
 * Turns one set of audio readings into the single sentence shown to the user. The public function
 * picks the standalone or the plug-in chain of tests, and each chain returns at its first hit, so
 * the order decides what is named when several things fail at once.
 */
#include "ui/warnings/AudioHealthMessage.h"

namespace
{
    const char* const rateText = "This BETA version only runs with a samplerate of 44.1KHz or 48Khz.";

    std::string StandaloneMessage (const AudioHealth& h)
    {
        // Shared by two tests: no host block at all, and blocks arriving while the engine stands
        // still.
        const std::string notRunning = "Your audio interface isn't running...";
        // A rate of 0 is no rate at all: no device ever started, which is what the user must hear.
        if (h.sampleRate != 0 && ! h.SupportedRate())
            return rateText;
        // Must come before the size test, which a block of 0 would pass.
        if (h.hostBlockSize == 0)
            return notRunning;
        // The limit itself is allowed: 256 passes, 257 is reported.
        if (h.hostBlockSize > AudioHealth::largestHostBlock)
            return "Buffer size is too high for real time usage (" + std::to_string (h.hostBlockSize) + "). Set it to 128.";
        if (h.bufferedExcess != 0)
            return "It seems like your audio system isn't running smoothly (" + std::to_string (h.bufferedExcess)
                   + "). Please report if this happens to you.";
        if (h.stallSpread == 0)
            return notRunning;
        return {};
    }

    // In a plug-in no audio at all is the likeliest cause, so it is named before the rate.
    std::string PluginMessage (const AudioHealth& h)
    {
        const std::string noAudio = std::string ("Your DAW isn't sending any audio to STRANDEL. ")
                                    + "Enable the guitar input/monitoring for the track.";
        // With no blocks and a rate of 96000 this answers first, whereas the standalone chain
        // would name the rate.
        if (h.hostBlockSize == 0)
            return noAudio;
        // Whole-number division drops the remainder, so 88200 reads as 88 KHz.
        if (! h.SupportedRate())
            return "Your DAW runs an unsupported samplerate (" + std::to_string (h.sampleRate / 1000) + " KHz). " + rateText;
        if (h.hostBlockSize > AudioHealth::largestHostBlock)
            return "Your DAW is running at an unsupported buffer size of " + std::to_string (h.hostBlockSize)
                   + ". This is too high for real time usage. Please set 128 as buffer size in your DAW project/settings.";
        if (h.bufferedExcess != 0)
            return "Your DAW runs at a variable buffer size and it causes latency problems ("
                   + std::to_string (h.bufferedExcess) + "). Set your DAW to run fixed size buffers at 128.";
        if (h.stallSpread == 0)
            return noAudio;
        return {};
    }
}

std::string AudioHealthMessage (const AudioHealth& health, bool standalone)
{
    return standalone ? StandaloneMessage (health) : PluginMessage (health);
}
