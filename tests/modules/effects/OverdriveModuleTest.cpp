// The Clean Drive module: its drive law and make-up gain, the clipping it applies, the layouts it
// runs on with one clipper per channel, the history it clears, its texts, its aliasing and its
// safety on the audio thread.
#include "EffectTestRig.h"

#include "modules/effects/OverdriveModule.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AliasingProducts.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace effect_tests;

namespace
{
// Drives the module block by block through its processor and checks what comes out, along with the
// smoothed drive and make-up gain it reports. A small rig sets and commits the knob, then feeds
// mono or stereo blocks from functions of a running sample index and collects the processed
// samples. The drive glides towards its target over many blocks, so tests of the settled sound
// first run 400 blocks and discard them. Tests of other block kinds fill a buffer themselves and
// pass it to Step.
constexpr int kSlot = 14, kBlock = 128;
constexpr double kRate = 44100.0;

struct Drive
{
    SlotHost host;
    OverdriveProcessor processor { host, kSlot };
    OverdriveModule& module = processor.Module();
    VoderirFrame frame;
    // Index of the next sample to generate, shared by Mono and Stereo. Because it carries on
    // between calls, a sine keeps its phase across block borders and no click is added to the
    // signal.
    long position = 0;

    explicit Drive(float v = OverdriveModule::kDefaultDrive)
    {
        host.GetRenderModulations(kSlot)[0].SetValue(v);
        // The audio side works from the committed table, so without this the value just set would
        // not be heard.
        host.Commit(kSlot);
        processor.SetSampleRate(kRate, kBlock);
    }

    void Step(SignalBuffer& b) { processor.ProcessAudio(b, &frame); }

    // count samples of f(t) as a mono block, processed; the output is appended to out.
    void Mono(const std::function<float(long)>& f, std::vector<float>* out = nullptr, int count = kBlock)
    {
        // The module works in place: m is taken before Step and read after it, which requires the
        // block to keep its kind and payload. Clear comes last for the same reason.
        SignalBuffer b(count);
        MonoBlock* m = b.AsMono();
        for (int i = 0; i < count; ++i)
            m->samples[i] = f(position + i);
        position += count;
        Step(b);
        if (out != nullptr)
            out->insert(out->end(), m->samples, m->samples + count);
        b.Clear();
    }
    void Stereo(const std::function<float(long)>& l, const std::function<float(long)>& r, std::vector<float>& left,
                std::vector<float>& right)
    {
        SignalBuffer b(kBlock);
        StereoBlock* s = b.AsStereo();
        for (int i = 0; i < kBlock; ++i)
        {
            s->left[i] = l(position + i);
            s->right[i] = r(position + i);
        }
        position += kBlock;
        Step(b);
        left.insert(left.end(), s->left, s->left + kBlock);
        right.insert(right.end(), s->right, s->right + kBlock);
        b.Clear();
    }
};

std::function<float(long)> Sine(double hz, double amplitude)
{
    return [=](long t) { return float(amplitude * std::sin(2.0 * M_PI * hz * double(t) / kRate)); };
}

// The buffer holding a four-lane vector block (the kind has no converter of its own).
VectorBlock* MakeVector(SignalBuffer& b, int count)
{
    // Any earlier payload is released before the new one is attached. The samples are not filled
    // in here, so the caller has to write both groups before processing, and finish with Clear on
    // the buffer.
    b.Clear();
    auto* v = static_cast<VectorBlock*>(SignalPayloadPool::Allocate(sizeof(VectorBlock)));
    v->count = count;
    b.kind = Vector;
    b.count = count;
    b.payload = v;
    return v;
}

// Lane k's test signal: a sine of its own pitch and level.
float LaneSignal(int k, long t)
{
    // Channel 0 is 97 Hz at 0.2 and channel 7 is 524 Hz at 1.25, so swapped channels or a shared
    // clipper history would show up in the comparison.
    return float((0.2 + 0.15 * k) * std::sin(2.0 * M_PI * (97.0 + 61.0 * k) * double(t) / kRate));
}
}

TEST(CleanDrive, DriveSmoothingAndMakeUpGain)
{
    Drive zero(0.0f);
    for (int i = 0; i < 400; ++i)
        zero.Mono([](long) { return 0.0f; });
    EXPECT_NEAR(zero.module.GetSmoothedDrive(), 1.0, 1e-8);
    EXPECT_NEAR(zero.module.GetMakeUpGain(), 1.0008, 1e-4);

    Drive standard;
    const double target = DBToGain(4.0f, -100.0f);
    int blocks = 0;
    while (standard.module.GetSmoothedDrive() < 0.95 * target)
    {
        standard.Mono([](long) { return 0.0f; });
        ++blocks;
    }
    // The count fits a glide that starts at zero and covers 5 % of the remaining distance per
    // block: 0.95^58 = 0.0510 leaves slightly more than 5 % to go, 0.95^59 = 0.0485 slightly less.
    // After 400 blocks the rest is about 1e-9 of the target.
    EXPECT_EQ(blocks, 59);
    for (int i = 0; i < 400; ++i)
        standard.Mono([](long) { return 0.0f; });
    EXPECT_NEAR(standard.module.GetSmoothedDrive(), 1.585, 1e-3);
    EXPECT_NEAR(standard.module.GetMakeUpGain(), 0.632, 1e-3);

    // The audio side's table drives the sound, not the panel's.
    standard.host.GetRenderModulations(kSlot)[0].SetValue(1.0);
    standard.Mono([](long) { return 0.0f; });
    EXPECT_NEAR(standard.module.GetSmoothedDrive(), 1.585, 1e-3);
    standard.host.Commit(kSlot);
    standard.Mono([](long) { return 0.0f; });
    // One block after the commit the target is 40 dB, a gain of 100, and a 5 % step gives 1.585 +
    // 0.05 * 98.415, about 6.5. Before the commit the same knob value had no effect.
    EXPECT_GT(standard.module.GetSmoothedDrive(), 6.0);
}

TEST(CleanDrive, QuietSignalsKeepTheirLevelAndFullDriveSquaresASine)
{
    Drive standard;
    for (int i = 0; i < 400; ++i)
        standard.Mono(Sine(220.0, 0.05));
    std::vector<float> quiet;
    for (int i = 0; i < 40; ++i)
        standard.Mono(Sine(220.0, 0.05), &quiet);
    float peak = 0.0f;
    for (float s : quiet)
        peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.05f, 0.002f);

    Drive full(1.0f);
    for (int i = 0; i < 400; ++i)
        full.Mono(Sine(220.0, 1.0));
    std::vector<float> out;
    for (int i = 0; i < 40; ++i)
        full.Mono(Sine(220.0, 1.0), &out);
    // A band-limited square: its plateaus at 0.05, its energy that of a square, some ringing at
    // the edges.
    int plateau = 0;
    double energy = 0.0;
    peak = 0.0f;
    for (float s : out)
    {
        peak = std::max(peak, std::abs(s));
        plateau += std::abs(s) > 0.04f && std::abs(s) < 0.06f ? 1 : 0;
        energy += double(s) * s;
    }
    // The RMS of a square wave equals its plateau, so both are expected at 0.05. The peak limit of
    // 0.075 leaves room for the ringing, and the plateau count asks that over 80 % of the samples
    // lie between 0.04 and 0.06.
    EXPECT_NEAR(std::sqrt(energy / double(out.size())), 0.05, 0.003);
    EXPECT_GT(plateau, int(0.8 * out.size())) << "nearly square";
    EXPECT_LT(peak, 0.075f);
}

TEST(CleanDrive, EachLaneChannelHasItsOwnClipperAndLayoutsAgree)
{
    // Every channel of an eight-lane block sounds as that channel alone through a mono drive.
    Drive lanes(0.7f);
    std::vector<std::vector<float>> laneOut(8);
    for (int block = 0; block < 30; ++block)
    {
        SignalBuffer b(kBlock);
        LaneBlock* l = FillLanes(b, kBlock, [&](int lane, int k) { return LaneSignal(2 * lane, block * kBlock + k); },
                                 [&](int lane, int k) { return LaneSignal(2 * lane + 1, block * kBlock + k); });
        lanes.Step(b);
        for (int k = 0; k < 8; ++k)
        {
            // Even channels are the left sides and odd ones the right sides of the four stereo
            // blocks, so channel 5 is blocks[2].right.
            const float* s = (k % 2 == 0 ? l->blocks[k / 2].left : l->blocks[k / 2].right);
            laneOut[size_t(k)].insert(laneOut[size_t(k)].end(), s, s + kBlock);
        }
        b.Clear();
    }
    for (int k = 0; k < 8; ++k)
    {
        Drive alone(0.7f);
        std::vector<float> out;
        for (int block = 0; block < 30; ++block)
            alone.Mono([k](long t) { return LaneSignal(k, t); }, &out);
        for (size_t i = 0; i < out.size(); i += 7)
            ASSERT_NEAR(laneOut[size_t(k)][i], out[i], 1e-6f) << "lane " << k << " sample " << i;
    }

    // The four-lane vector kind carries the same eight channels interleaved.
    Drive vector(0.7f);
    for (int block = 0; block < 30; ++block)
    {
        SignalBuffer b(kBlock);
        VectorBlock* v = MakeVector(b, kBlock);
        for (int i = 0; i < kBlock; ++i)
            for (int k = 0; k < 8; ++k)
                (k < 4 ? v->groupA[i][k] : v->groupB[i][k - 4]) = LaneSignal(k, block * kBlock + i);
        vector.Step(b);
        // Only the last block is compared: its clippers carry the history of the 29 blocks before
        // it, so an earlier slip in their state can still show here.
        if (block == 29)
            for (int i = 0; i < kBlock; i += 5)
                for (int k = 0; k < 8; ++k)
                    ASSERT_NEAR(k < 4 ? v->groupA[i][k] : v->groupB[i][k - 4], laneOut[size_t(k)][size_t(29 * kBlock + i)], 1e-6f)
                        << k << " " << i;
        b.Clear();
    }
}

TEST(CleanDrive, ANewChannelCountClearsTheHistory)
{
    // Loud mono blocks before a stereo block leave no trace: the stereo block sounds as after
    // silent mono blocks (whose history is zero).
    Drive loud(1.0f), silent(1.0f);
    // Both drives run the same number of blocks, which leaves their smoothed drive equally far
    // along. Only the clipper history can then differ, and the stereo outputs must match exactly,
    // not just within a tolerance.
    for (int i = 0; i < 20; ++i)
    {
        loud.Mono(Sine(330.0, 0.9));
        silent.Mono([](long) { return 0.0f; });
    }
    loud.position = silent.position = 0;
    std::vector<float> l1, r1, l2, r2;
    loud.Stereo(Sine(110.0, 0.5), Sine(150.0, 0.3), l1, r1);
    silent.Stereo(Sine(110.0, 0.5), Sine(150.0, 0.3), l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(loud.module.GetRunChannels(), 2);
}

TEST(CleanDrive, EmptyAndSpectralBlocksPassUnchanged)
{
    Drive drive(1.0f);
    SignalBuffer spectral(kBlock);
    SpectralBlock* s = spectral.AsSpectral(3.5);
    // Each value depends on lane and index and lies above 2, far from the 0.05 level that full
    // drive gives a loud signal, so any processing would be noticed.
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < kMaxSignalSamples; ++i)
            s->lanes[lane][i] = 2.0f + 0.01f * float(i + lane);
    drive.Step(spectral);
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < kMaxSignalSamples; ++i)
            ASSERT_EQ(s->lanes[lane][i], 2.0f + 0.01f * float(i + lane));
    spectral.Clear();
    SignalBuffer empty;
    drive.Step(empty);
    EXPECT_EQ(empty.kind, Empty);
    EXPECT_EQ(drive.module.GetRunChannels(), 0);
}

TEST(CleanDrive, ValueTextsAndStoredState)
{
    // The text is 40 times the knob value in whole decibels: 0.51 gives 20.4 and reads 20dB.
    for (const auto& [v, text] : { std::pair { 0.0f, "0dB" }, std::pair { 0.1f, "4dB" }, std::pair { 1.0f, "40dB" },
                                   std::pair { 0.51f, "20dB" } })
        EXPECT_EQ(OverdriveModule::ValueText(v), text) << v;
    Drive drive;
    auto face = drive.module.Describe(0, false);
    EXPECT_EQ(face.caption, "DRIVE");
    EXPECT_EQ(face.text, "4dB");
    drive.host.GetRenderModulations(kSlot)[0] = ModulationDesc(ModulationDesc::CABLE);
    face = drive.module.Describe(0, true);
    EXPECT_EQ(face.kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_EQ(face.caption, "DRIVE");
    EXPECT_FLOAT_EQ(float(drive.host.GetRenderModulations(kSlot)[1].Value()), 0.38f);
    EXPECT_EQ(drive.host.GetParameterFlags(kSlot, 0), 3);
    EXPECT_EQ(drive.host.GetParameterFlags(kSlot, 1), 0);
    EXPECT_EQ(drive.module.GetCategory(), 1);

    ByteBuffer writer;
    EXPECT_TRUE(drive.processor.SaveState(writer, nullptr));
    // rfind with position 0 can match only at the very start, so this tests that the saved text
    // begins with the drive line.
    EXPECT_EQ(TrimmedLines(Text(writer)).rfind("drive : Cable\n", 0), 0u) << "the knob is kept, its cable too";
}

TEST(CleanDrive, AliasingAtFullDriveStaysSixtyDecibelsUnder)
{
    for (double hz : { 110.0, 220.0 })
    {
        Drive full(1.0f);
        for (int i = 0; i < 400; ++i)
            full.Mono(Sine(hz, 1.0));
        std::vector<float> out;
        // These 530 blocks give 67840 samples, about 1.5 s, recorded after the glide has settled
        // so that a moving gain adds no products of its own.
        for (int i = 0; i < 530; ++i)
            full.Mono(Sine(hz, 1.0), &out);
        EXPECT_LT(aliasing::WorstProductDB(out, kRate, hz, 16000.0), -60.0) << hz;
    }
}

TEST(CleanDrive, TheAudioStepAllocatesNothingAndStaysFinite)
{
    Drive drive(1.0f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // Besides NaN and the infinities there are two subnormal values and 1e30, which is finite but
    // overflows a float once squared.
    const float specials[] = { std::nanf(""), INFINITY, -INFINITY, 1e-40f, -1e-39f, 1e30f, 0.0f };
    SignalBuffer b(kBlock);
    SignalBuffer vectorBuffer(kBlock);
    VectorBlock* vector = MakeVector(vectorBuffer, kBlock);
    bool finite = true;
    // The watch starts after the buffers and the vector payload exist, so it counts what happens
    // in the loop: the processing and also the changes of block kind. Results are gathered in one
    // flag and asserted afterwards.
    allocation_counter::ScopedAllocationWatch watch;
    for (int block = 0; block < 300; ++block)
    {
        // Layouts 0 and 3 are mono, 1 and 2 are eight-channel lanes, and every tenth block adds a
        // vector block. Consecutive blocks of one kind test the history: block 3 is mono with
        // special values and block 4 is mono noise, so a NaN kept in a clipper would surface
        // there. Blocks 5 and 6 do the same for the lanes.
        const int layout = block % 4;
        if (block % 10 == 9)
        {
            for (int i = 0; i < kBlock; ++i)
                for (int k = 0; k < 4; ++k)
                    vector->groupA[i][k] = vector->groupB[i][k] = block % 20 == 9 ? specials[size_t(i + k) % 7] : noise(random);
            drive.Step(vectorBuffer);
            for (int i = 0; i < kBlock; ++i)
                for (int k = 0; k < 4; ++k)
                    finite = finite && std::isfinite(vector->groupA[i][k]) && std::isfinite(vector->groupB[i][k]);
        }
        if (layout == 0 || layout == 3)
        {
            MonoBlock* m = b.AsMono();
            for (int i = 0; i < kBlock; ++i)
                m->samples[i] = block % 3 == 0 ? specials[size_t(i) % 7] : noise(random);
        }
        else
        {
            LaneBlock* l = b.AsLanes();
            l->count = kBlock;
            for (auto& s : l->blocks)
                for (int i = 0; i < kBlock; ++i)
                    s.left[i] = s.right[i] = block % 5 == 0 ? specials[size_t(i) % 7] : 10.0f * noise(random);
        }
        drive.Step(b);
        StereoBlock* out = b.AsStereo();
        for (int i = 0; i < kBlock; ++i)
            finite = finite && std::isfinite(out->left[i]) && std::isfinite(out->right[i]);
    }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_TRUE(finite);
    b.Clear();
    vectorBuffer.Clear();
}
