#pragma once
// What the note module tests share: a host whose edit table is published to the audio side on
// demand, scripted input frames, and checks on a frame's voices.

#include "modules/effects/EffectTestRig.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "modules/synths/RecordingGeneratorVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace note_tests
{
using effect_tests::StateText;
using effect_tests::Text;
using Voice = VoderirFrame::Voice;

struct NoteHost : effect_tests::SlotHost
{
    ModulationDesc& Edit(int i) { return GetRenderModulations(0)[i]; }
    // Sets an edit-table value and publishes the whole table to the audio side.
    void Set(int i, double v)
    {
        Edit(i).SetValue(v);
        Publish(*this);
    }
};

// A note module built on a host from a state text, fed the frames of a source.
template <typename Module>
struct NoteModuleFixture : ::testing::Test
{
    NoteHost host;
    std::unique_ptr<Module> module = Make("");
    FrameSource source;

    std::unique_ptr<Module> Make(const std::string& state)
    {
        const StateText text(state);
        auto m = std::make_unique<Module>(host, text.Data());
        Publish(host);
        return m;
    }

    // Runs the module on the source's frame, ageing the source after each; the last output.
    const VoderirFrame* Run(int frames = 1)
    {
        const VoderirFrame* out = nullptr;
        for (int i = 0; i < frames; ++i)
        {
            out = module->ProcessFrame(&source.frame);
            source.Age();
        }
        return out;
    }
};

inline std::vector<int> Notes(const VoderirFrame& f)
{
    std::vector<int> notes;
    for (int i = 0; i < f.voices.LiveCount(); ++i)
        notes.push_back(f.voices.voices[i].note);
    return notes;
}

inline std::vector<int> Ids(const VoderirFrame& f)
{
    std::vector<int> ids;
    for (int i = 0; i < f.voices.LiveCount(); ++i)
        ids.push_back(f.voices.voices[i].id);
    return ids;
}

// Every voice has a note in 11..127, a finite level and a count within the frame.
inline void ExpectSane(const VoderirFrame* f)
{
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->voices.numVoices, 0);
    ASSERT_LE(f->voices.numVoices, VoderirFrame::maxVoices);
    for (int i = 0; i < f->voices.numVoices; ++i)
    {
        const Voice& v = f->voices.voices[i];
        EXPECT_GE(v.note, 11);
        EXPECT_LE(v.note, 127);
        EXPECT_TRUE(std::isfinite(v.Level())) << v.Level();
    }
}

// Frames a hostile upstream module could hand on: counts beyond the frame, NaN and infinite
// pitches and levels, unusable frame lengths.
inline std::vector<VoderirFrame> HostileFrames()
{
    const float nan = std::nanf(""), inf = INFINITY;
    std::vector<VoderirFrame> frames(6);
    int id = 50000;
    for (size_t k = 0; k < frames.size(); ++k)
    {
        VoderirFrame& f = frames[k];
        f.durationInMs = k % 3 == 0 ? 0.0f : (k % 3 == 1 ? nan : 2.9f);
        const float pitches[] = { nan, inf, -inf, 1e30f, 60.0f, 5.0f, 127.6f, 64.4f };
        const float levels[] = { 100.0f, nan, inf, -5.0f, 0.0f };
        for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        {
            Voice v(id++, i % 2 == 0 ? 60 : (k % 2 == 0 ? 2000000000 : -7), 90.0f, pitches[i % 8], false, 0);
            v.SetLevel(levels[(i + k) % 5]);
            v.SetBrightness(nan);
            v.age = i % 3 == 0 ? 1 : int(k);
            f.voices.AddVoice(v);
        }
        f.voices.numVoices = k % 2 == 0 ? 1000 : VoderirFrame::maxVoices;
    }
    return frames;
}

// Every history value of every voice is a number.
inline void ExpectFiniteHistories(const VoderirFrame* f)
{
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < f->voices.LiveCount(); ++i)
    {
        const Voice& v = f->voices.voices[i];
        for (const VoderirFrame::History* h : { &v.pitchHistory, &v.levelHistory, &v.brightnessHistory })
            for (float x : h->values)
                ASSERT_TRUE(std::isfinite(x)) << "voice " << v.id;
    }
}

// True when one of the panel's recorded textures holds the text.
inline bool AnyTextureHolds(const TexturedFakeAPI& api, const char* text)
{
    for (const auto& t : api.textures)
        if (t->ContainsText(text))
            return true;
    return false;
}
}
