/*
 * Plays held voices through a VibratoModule and measures how far the output pitch strays from the
 * input, which gives the delay, depth and speed of the vibrato. Further tests cover which voices
 * are admitted, saving and loading the knobs, the panel, and odd input frames. The fixture sets a
 * sample rate before each test, because without one the module leaves the pitch alone. The last
 * test steps frames while the loudest voice is being read.
 */
#include "NoteModuleRig.h"

#include "modules/notes/VibratoModule.h"
#include "modules/notes/VibratoProcessor.h"
#include "support/TornVoiceReads.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace note_tests;

namespace
{
struct VibratoFixture : NoteModuleFixture<VibratoModule>
{
    VibratoFixture() { module->SetSampleRate(false, 44100, 128); }

    void Knobs(double onset, double speed, double amount)
    {
        host.Edit(VibratoModule::kOnset).SetValue(onset);
        host.Edit(VibratoModule::kSpeed).SetValue(speed);
        host.Set(VibratoModule::kAmount, amount);
    }
    // The offsets from the input pitch of one held voice over n frames.
    std::vector<float> Offsets(int id, float pitch, int n)
    {
        // Starting from an empty source drops the voices of earlier calls, so just the one held
        // voice is measured.
        source = FrameSource();
        source.Start(id, pitch, 100.0f);
        std::vector<float> offsets;
        for (int i = 0; i < n; ++i)
        {
            const VoderirFrame* out = Run();
            const Voice* v = out->voices.FindVoice(id);
            // A missing voice gives NaN, which is unequal to 0, so FirstMoved reports it as a
            // change instead of passing it over.
            offsets.push_back(v != nullptr ? v->Pitch() - pitch : NAN);
        }
        return offsets;
    }
};

// The mean distance in frames between upward zero crossings.
double Period(const std::vector<float>& offsets)
{
    // Each crossing is placed between two frames by a straight line. With -0.1 at frame 4 and 0.3
    // at frame 5 it lies at 5 - 0.3 / 0.4 = 4.25. This is what allows a tolerance of 0.1 frames.
    std::vector<double> crossings;
    for (size_t i = 1; i < offsets.size(); ++i)
        if (offsets[i - 1] < 0.0f && offsets[i] >= 0.0f)
            crossings.push_back(double(i) - double(offsets[i]) / double(offsets[i] - offsets[i - 1]));
    // One crossing spans no period, so 0 stands for "not measurable".
    if (crossings.size() < 2)
        return 0.0;
    return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

// Counts frames from 1 and returns 0 if nothing moved. The comparison is exact, so a voice without
// vibrato must come out with its pitch unaltered, not merely close.
int FirstMoved(const std::vector<float>& offsets)
{
    for (size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] != 0.0f)
            return int(i) + 1;
    return 0;
}
}

TEST_F(VibratoFixture, OnsetAmountAndSpeedShapeTheVibrato)
{
    // 256 samples at 44100 Hz last 5.805 ms. An onset of 0.5 gives 86 such frames, about half a
    // second.
    EXPECT_NEAR(VibratoModule::FrameMs(44100), 5.805, 5e-4);
    EXPECT_EQ(VibratoModule::OnsetFrames(0.5, VibratoModule::FrameMs(44100)), 86);

    struct Case
    {
        double onset, speed, amount;
        int firstMovedFrame; // 0: never
        double period;       // frames, 0: not measured
    };
    // The periods follow from the frame length: 1 Hz takes 1000 / 5.805 = 172.3 frames and 6 Hz a
    // sixth of that, 28.7.
    const Case cases[] = {
        { 0.5, 0.5, 0.5, 88, 0.0 }, // plain while the age is at most the 86 frames of delay
        { 0.0, 0.5, 0.5, 2, 0.0 },  // at once: the note's second frame
        { 0.0, 0.5, 0.0, 0, 0.0 },  // no amount, no change
        { 0.0, 0.0, 0.5, 2, 172.3 }, // 1 Hz
        { 0.0, 1.0, 0.5, 2, 28.7 },  // 6 Hz
    };
    int id = 5000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.onset << " " << c.speed << " " << c.amount);
        Knobs(c.onset, c.speed, c.amount);
        // A new id for each case makes the module start a new voice, so the delay counts from its
        // beginning. At the slowest speed 900 frames hold about five periods, enough for the mean.
        const std::vector<float> offsets = Offsets(++id, 60.2f, 900);
        EXPECT_EQ(FirstMoved(offsets), c.firstMovedFrame);
        const float depth = *std::max_element(offsets.begin(), offsets.end());
        // The highest offset equals the amount, so an amount of 0.5 swings half a semitone
        // upwards.
        EXPECT_NEAR(depth, c.amount, 0.01);
        if (c.period > 0.0)
        {
            EXPECT_NEAR(Period(offsets), c.period, 0.1);
        }
    }
}

TEST_F(VibratoFixture, AStrikeSourceOnTheAmountGivesEachVoiceItsOwnDepth)
{
    Knobs(0.0, 0.5, 0.5);
    // Set after Knobs, and straight in the process table, so that the strike source replaces the
    // plain amount.
    host.GetProcessModulations(0)[VibratoModule::kAmount] = ModulationDesc(ModulationDesc::STRIKE);
    source.Start(5101, 50.0f, 40.0f);
    source.Start(5102, 70.0f, 120.0f);
    float depth[2] = {};
    for (int i = 0; i < 100; ++i)
    {
        const VoderirFrame* out = Run();
        // Both voices must be there before slots 0 and 1 are read. Their pitches of 50 and 70 are
        // the baselines for the two depths.
        ASSERT_EQ(out->voices.LiveCount(), 2);
        depth[0] = std::max(depth[0], std::fabs(out->voices.voices[0].Pitch() - 50.0f));
        depth[1] = std::max(depth[1], std::fabs(out->voices.voices[1].Pitch() - 70.0f));
    }
    EXPECT_GT(depth[0], 0.0f);
    EXPECT_GT(depth[1], depth[0] + 0.05f) << "the harder strike swings further";
}

TEST_F(VibratoFixture, AdmissionRefusesTheNinthAndBadNotesAndReplacesARoundedPitch)
{
    // Nine voices two semitones apart, on notes 40 to 56, so none of them shares a rounded note
    // with another.
    for (int i = 0; i < 9; ++i)
        source.Start(5201 + i, 40.0f + 2.0f * float(i), 100.0f);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 5201, 5202, 5203, 5204, 5205, 5206, 5207, 5208 }));
    source.End(5201);
    // Ending 5201 frees a place, yet the count falls to seven: 5209, refused at its start, does
    // not move up.
    EXPECT_EQ(Run()->voices.LiveCount(), 7) << "the ninth stays out for its life";

    source.Start(5301, 44.3f, 90.0f); // rounds to the held 44 of 5203
    const VoderirFrame* out = Run();
    EXPECT_EQ(out->voices.FindVoice(5203), nullptr);
    EXPECT_NE(out->voices.FindVoice(5301), nullptr);

    // A strike of 0 and a note of 10 are each reason enough to refuse. Five frames show that
    // neither voice is let in later.
    source = FrameSource();
    source.Start(5401, 60.0f, 0.0f);
    source.Start(5402, 10.0f, 100.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Run()->voices.LiveCount(), 0);
}

TEST_F(VibratoFixture, NoRateNoVibratoAndAReloadKeepsTheKnobs)
{
    // This module replaces the fixture's and is given no sample rate.
    module = Make("");
    Knobs(0.0, 0.25, 1.0);
    EXPECT_EQ(FirstMoved(Offsets(5501, 60.0f, 50)), 0) << "before a rate is known";
    for (int p : { 1, 2, 3 })
        EXPECT_EQ(host.GetParameterFlags(0, p), 3);

    ByteBuffer writer;
    EXPECT_TRUE(module->Save(writer, nullptr));
    // The knobs go through text and into a new module, so the values checked next come from the
    // saved block. Parameters count from 1 and the arrays from 0, hence the p - 1.
    module = Make(writer.ToIndentedText());
    const float saved[] = { 0.0f, 0.25f, 1.0f };
    for (int p : { 1, 2, 3 })
        EXPECT_FLOAT_EQ(float(host.Edit(p).Value()), saved[p - 1]) << p;
    // A block with one of them: the others open at their defaults, as does a line that is no number.
    module = Make("onset : 0.1\nspeed : many\n");
    const float read[] = { 0.1f, 0.5f, 0.5f };
    for (int p : { 1, 2, 3 })
        EXPECT_FLOAT_EQ(float(host.Edit(p).Value()), read[p - 1]) << p;
}

TEST_F(VibratoFixture, PanelKnobsFacesAndTheLoudestVoice)
{
    source.Start(5601, 50.0f, 30.0f);
    source.Start(5602, 62.0f, 90.0f);
    module->PostProcess(Run());
    EXPECT_EQ(module->LoudestVoice().id, 5602);
    EXPECT_FLOAT_EQ(module->Meter(VibratoModule::kOnset), 0.5f);
    // Without a frame the loudest voice is cleared, and id 0 stands for none.
    module->PostProcess(nullptr);
    EXPECT_EQ(module->LoudestVoice().id, 0);

    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    std::vector<int> widgets;
    for (const auto& w : host.widgets)
        widgets.push_back(w.parameter);
    EXPECT_EQ(widgets, (std::vector<int> { 1, 2, 3 }));

    for (int p = 1; p <= 3; ++p)
    {
        SecretTexture face;
        module->DrawParameter(p, &face, false);
        EXPECT_TRUE(face.ContainsText(p == 1 ? "ONSET" : p == 2 ? "SPEED" : "AMOUNT")) << p;
    }
    SecretTexture none;
    // The knobs are 1 to 3, so parameter 4 has no face and its texture must stay empty.
    module->DrawParameter(4, &none, false);
    EXPECT_TRUE(none.IsEmpty());

    VibratoProcessor processor(host, 7, LoadData {});
    EXPECT_EQ(std::string(processor.GetName()), "Vibrato");
}

TEST_F(VibratoFixture, HostileFramesStaySaneWithoutAllocating)
{
    Knobs(0.0, 1.0, 1.0);
    const std::vector<VoderirFrame> frames = HostileFrames();
    // Opened after the frames are built, so their own vectors do not count.
    allocation_counter::ScopedAllocationWatch watch;
    // The same module meets the frames forty times over, so each round begins with whatever voices
    // the last one left behind.
    for (int round = 0; round < 40; ++round)
        for (const VoderirFrame& f : frames)
        {
            const VoderirFrame* out = module->ProcessFrame(&f);
            ExpectSane(out);
            ExpectFiniteHistories(out);
            module->PostProcess(out);
        }
    EXPECT_EQ(watch.Count(), 0);
}

// The audio side publishes the loudest voice while the panel reads it: never half of one.
TEST_F(VibratoFixture, ThePanelReadsTheLoudestVoiceWholeWhileFramesStep)
{
    // PostProcess publishes and LoudestVoice reads, and the helper counts the reads that mix two
    // voices.
    EXPECT_EQ(CountTornVoiceReads([&](const VoderirFrame& frame) { module->PostProcess(&frame); },
                                  [&] { return module->LoudestVoice(); }),
              0);
}
