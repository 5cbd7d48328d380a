#include "modules/framework/VoderirFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr int prefilledEntries = 16;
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
    // 1. The voices that ended: live here, gone from the input.
    int32_t endedIds[maxVoices];
    int numEnded = 0;
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
        if (input.voices.FindVoice (voices.voices[i].id) == nullptr)
            endedIds[numEnded++] = voices.voices[i].id;

    CopyInfo (input);

    for (int i = 0; i < numEnded; ++i)
    {
        const Voice* ended = voices.FindVoice (endedIds[i]);
        if (ended == nullptr)
            continue;
        if (deletedVoices != nullptr)
            deletedVoices->AddVoice (*ended);  // stops at 16
        voices.RemoveVoice (endedIds[i]);
    }

    if (deletedVoices != nullptr)
        deletedVoices->IncrementAges();

    // 2. New notes of the input, started at age 0 so that step 3 brings them to age 1.
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (in.age != 1)
            continue;
        if (in.note < lowestAdoptedNote || in.note > highestAdoptedNote || voices.numVoices >= maxVoices)
            continue;
        const float strike = std::max (1.0f, in.Level());
        Voice adopted;
        adopted.id = in.id;
        adopted.note = in.note;
        adopted.staccato = in.staccato;
        adopted.strike = strike;
        adopted.pitchHistory.PushRepeated (static_cast<float> (in.note), prefilledEntries);
        adopted.levelHistory.PushRepeated (strike, prefilledEntries);
        adopted.fourthHistory.PushRepeated (0.0f, prefilledEntries);
        adopted.brightnessHistory.PushRepeated (0.5f, prefilledEntries);
        voices.AddVoice (adopted);
    }

    // 3. Every voice follows its input voice; note and strike keep the values of the start.
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
    {
        Voice& v = voices.voices[i];
        const Voice* in = input.voices.FindVoice (v.id);
        if (in == nullptr)
            continue;
        v.tag = in->tag;
        v.pitchHistory.Push (in->Pitch());
        v.levelHistory.Push (std::max (1.0f, in->Level()));
        v.brightnessHistory.Push (in->Brightness());
        ++v.age;
        v.SetHarmonics (in->harmonics);
        v.staccato = in->staccato;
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
