#include "modules/framework/VoderirFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
    constexpr int lowestAdoptedNote = 11;
    constexpr int highestAdoptedNote = 127;
}

void VoderirFrame::CopyInfo (const VoderirFrame& other, bool /*unused*/)
{
    if (&other == this)
        return;
    lowestPitch = other.lowestPitch;
    highestPitch = other.highestPitch;
    contextByte0 = other.contextByte0;
    contextByte1 = other.contextByte1;
    playHead = other.playHead;
    controllers = other.controllers;  // keeps this frame's storage where it suffices
}

void VoderirFrame::Update (const VoderirFrame& input, VoiceVector* deletedVoices)
{
    // The input's ids side by side: a look-up scans 64 bytes instead of 16 voice records. Each
    // voice of this frame is matched once, to the first input voice with its id.
    const int numInput = input.voices.LiveCount();
    int32_t inputIds[maxVoices];
    for (int k = 0; k < numInput; ++k)
        inputIds[k] = input.voices.voices[k].id;
    const auto firstInputWith = [&inputIds, numInput] (int32_t id)
    {
        for (int k = 0; k < numInput; ++k)
            if (inputIds[k] == id)
                return k;
        return -1;
    };

    // 1. The voices that ended: live here, gone from the input.
    int inputOf[maxVoices];
    const int numLive = voices.LiveCount();
    bool anyEnded = false;
    for (int i = 0; i < numLive; ++i)
    {
        inputOf[i] = firstInputWith (voices.voices[i].id);
        anyEnded = anyEnded || inputOf[i] < 0;
    }

    CopyInfo (input);

    if (anyEnded)
    {
        // They leave in their order (the ended list stops at 16); the others close up behind.
        int kept = 0;
        for (int i = 0; i < numLive;)
        {
            if (inputOf[i] < 0)
            {
                if (deletedVoices != nullptr)
                    deletedVoices->AddVoice (voices.voices[i]);
                ++i;
                continue;
            }
            int runEnd = i + 1;
            while (runEnd < numLive && inputOf[runEnd] >= 0)
                ++runEnd;
            if (kept != i)
                std::copy (voices.voices + i, voices.voices + runEnd, voices.voices + kept);
            for (; i < runEnd; ++i)
                inputOf[kept++] = inputOf[i];
        }
        // The slots left behind hold the last voice, as removing the ended ones one by one left them.
        std::fill (voices.voices + kept, voices.voices + numLive - 1, voices.voices[numLive - 1]);
        voices.numVoices = kept;
    }

    if (deletedVoices != nullptr)
        deletedVoices->IncrementAges();

    // 2. New notes of the input, started at age 0 so that step 3 brings them to age 1.
    for (int i = 0; i < numInput; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (in.age != 1)
            continue;
        if (in.note < lowestAdoptedNote || in.note > highestAdoptedNote || voices.numVoices >= maxVoices)
            continue;
        const float strike = std::max (1.0f, in.Level());
        Voice adopted (in.id, in.note, strike, static_cast<float> (in.note), false, 0);
        adopted.age = 0;
        adopted.staccato = in.staccato;
        if (const Voice* added = voices.AddVoice (adopted))
            inputOf[added - voices.voices] = firstInputWith (in.id);
    }

    // 3. Every voice follows its input voice; note and strike keep the values of the start.
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
    {
        Voice& v = voices.voices[i];
        const Voice& in = input.voices.voices[inputOf[i]];
        v.tag = in.tag;
        v.pitchHistory.Push (in.Pitch());
        v.levelHistory.Push (std::max (1.0f, in.Level()));
        v.brightnessHistory.Push (in.Brightness());
        ++v.age;
        std::memcpy (v.harmonics, in.harmonics, sizeof (v.harmonics));  // a fixed size: copied inline
        v.staccato = in.staccato;
    }
}

float LevelOfHarmonics (const VoderirFrame::Voice& voice)
{
    float sum = 0.0f;
    for (const auto& h : voice.harmonics)
        sum += h.smoothedAmplitude;
    return 200.0f * std::sqrt (sum);
}

// The records cross the module library interface: their layout must not drift.
static_assert (sizeof (Harmonic) == 16);
static_assert (sizeof (VoderirFrame::History) == 84);
static_assert (offsetof (VoderirFrame::Voice, staccato) == 16 && offsetof (VoderirFrame::Voice, strike) == 20);
static_assert (offsetof (VoderirFrame::Voice, harmonics) == 360 && sizeof (VoderirFrame::Voice) == 536);
static_assert (offsetof (ToneSettings, pitchRatio) == 40 && offsetof (ToneSettings, harmonicGains) == 56);
static_assert (offsetof (ToneSettings, source) == 112 && sizeof (ToneSettings) == 136);
