/*
 * Checks a module that reshapes note levels by compression, tone and hold, and that limits which
 * notes it lets through. The level curve and the hold factor are tested as plain functions first,
 * and their results then serve as expected values when frames run through the module. Since held
 * levels and admitted notes carry over from block to block, the order of source changes and Run
 * calls within a test matters.
 */
#include "NoteModuleRig.h"

#include "modules/notes/DynamicsModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace note_tests;

namespace
{
using DynamicsFixture = NoteModuleFixture<DynamicsModule>;
}

TEST(DynamicsLevelCurve, ToneWeightingAndCompression)
{
    // Here w is the tone and c the compression. With c at 1 the level becomes 100 * sqrt(25 / 100)
    // = 50. With w at 1 the weight climbs from 0 at note 40 to 1 at note 76, so note 58 gets 18 /
    // 36 = 0.5 and 80 becomes 40.
    struct Case
    {
        double level, note, w, c, expected;
    } cases[] = {
        { 25, 60, 0, 1, 50 },        // square root of 0.25
        { 80, 60, 0, 0, 80 },        // unity
        { 80, 76, 1, 0, 80 },        // positive tone leaves high notes
        { 80, 40, 1, 0, 0 },         // and silences note 40
        { 80, 58, 1, 0, 40 },        // halfway up the weighting range
        { 80, 40, -1, 0, 80 },       // negative tone leaves low notes
        { 80, 76, -1, 0, 0 },
        { 80, 30, -1, 0, 80 },       // below 40 the weight clamps to 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DynamicsModule::LevelCurve(c.level, c.note, c.w, c.c), c.expected, 1e-9)
            << c.level << " " << c.note << " " << c.w << " " << c.c;
    EXPECT_EQ(DynamicsModule::HoldFactor(0.0, 2.9), 0.0);
    // Applied once per 2.9 of time, the factor brings a level down to a tenth after 10000. One
    // step is therefore about 0.99933.
    EXPECT_NEAR(std::pow(DynamicsModule::HoldFactor(10000.0, 2.9), 10000.0 / 2.9), 0.1, 1e-9);
}

TEST_F(DynamicsFixture, DefaultsPassLevelsStrikeAndHarmonicsThroughAtUnity)
{
    auto& v = source.Start(1001, 64.2f, 90.0f, 0.4f);
    v.strike = 70.0f;
    // The two amplitudes differ so that copying one into the other would show.
    v.harmonics[2].amplitude = 0.3f;
    v.harmonics[2].smoothedAmplitude = 0.2f;
    const VoderirFrame* out = Run();
    ASSERT_EQ(out->voices.LiveCount(), 1);
    const auto& o = out->voices.voices[0];
    EXPECT_EQ(o.id, 1001);
    EXPECT_EQ(o.age, 1);
    EXPECT_FLOAT_EQ(o.strike, 70.0f);
    EXPECT_FLOAT_EQ(o.Level(), 90.0f);
    EXPECT_FLOAT_EQ(o.Pitch(), 64.2f);
    EXPECT_FLOAT_EQ(o.Brightness(), 0.4f);
    EXPECT_FLOAT_EQ(o.harmonics[2].amplitude, 0.3f);
    EXPECT_FLOAT_EQ(o.harmonics[2].smoothedAmplitude, 0.2f);
    source.End(1001);
    EXPECT_EQ(Run()->voices.LiveCount(), 0);
}

TEST_F(DynamicsFixture, CompressionRaisesQuietLevelsAndHoldSlowsTheirFall)
{
    module = Make("compression : 1\nhold : 1\n");
    source.Start(1001, 60.0f, 25.0f).strike = 25.0f;
    const VoderirFrame* out = Run();
    EXPECT_NEAR(out->voices.voices[0].strike, 50.0f, 1e-4);
    EXPECT_NEAR(out->voices.voices[0].Level(), 50.0f, 1e-4);
    // Well past 20 ms the input drops to silence; the held level falls by at most the hold factor.
    Run(20);
    source.frame.voices.voices[0].SetLevel(1.0f);
    // Taken before the next Run, which changes the state frame.
    const float before = module->StateFrame().voices.voices[0].Level();
    out = Run();
    // The input level 1 would compress to 10, but the held level of about 50 falls by just 0.033
    // in one block and stays the higher of the two. The tolerance of 1e-3 is small enough to tell
    // this fall from no fall.
    const double d = DynamicsModule::HoldFactor(10000.0, 2.9);
    EXPECT_NEAR(out->voices.voices[0].Level(), before * d, 1e-3);
}

TEST_F(DynamicsFixture, AdmissionDropsSilentAndOutOfRangeNotesAndKeepsEightAtMost)
{
    source.Start(1001, 60.0f, 50.0f).strike = 0.0f;   // no strike: ignored for life
    source.Start(1002, 8.0f, 50.0f);                  // below 11
    EXPECT_EQ(Run()->voices.LiveCount(), 0);
    // Five more blocks at level 50 do not let the notes in: a refused note stays refused while it
    // sounds.
    EXPECT_EQ(Run(5)->voices.LiveCount(), 0);

    source = FrameSource();
    // Note 2003 starts at level 10 against 60 for the rest, which makes it the one to give way
    // when a ninth note arrives.
    for (int i = 0; i < 8; ++i)
        source.Start(2000 + i, 50.0f + float(i), i == 3 ? 10.0f : 60.0f);
    EXPECT_EQ(Run()->voices.LiveCount(), 8);
    source.Start(2100, 70.0f, 60.0f);
    const VoderirFrame* out = Run();
    EXPECT_EQ(Ids(*out), (std::vector<int> { 2000, 2001, 2002, 2004, 2005, 2006, 2007, 2100 }));

    // A newer note on the same rounded pitch replaces the older one.
    source.Start(2200, 70.3f, 60.0f);
    EXPECT_EQ(Ids(*Run()).back(), 2200);
    // Both 70.0 and 70.3 round to 70, so 2200 took the place of 2100. The older note is still in
    // the input, and the count stays at eight on a further block.
    EXPECT_EQ(Notes(*module->ProcessFrame(&source.frame)).size(), 8u);
}

TEST_F(DynamicsFixture, StateTextClampsAndReadsNonNumbersAsZero)
{
    // The hold of 2 is cut to 1, and the unknown key is not written back.
    module = Make("compression : abc\nhold : 2\ntone : 0.25\nother : 1\n");
    ByteBuffer writer;
    module->Save(writer, nullptr);
    EXPECT_EQ(Text(writer), "compression : 0.00\nhold : 1.00\ntone : 0.25\n");
}

TEST_F(DynamicsFixture, HostileFramesKeepTheOutputSane)
{
    // Repeating a frame lets it run against the levels and notes it has itself left in the module.
    for (const VoderirFrame& f : HostileFrames())
        for (int i = 0; i < 3; ++i)
            ExpectSane(module->ProcessFrame(&f));
}
