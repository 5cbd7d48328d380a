// Loading a region's frames (the length rules, the padding, the rebased positions, unusable
// channels) and bringing regions to the output rate.
#include "SFZSamplerRig.h"

#include "modules/samplers/SampleLoading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sfz_tests;

namespace
{
// ok and the data are separate results: a 100-frame region below gives ok but has no frames.
struct Loaded
{
    bool ok = false;
    SFZRegionInfo region;
};

// The region is taken by value, so the caller's numbers stay as they were. The store belongs to
// the caller because the samples are read after this function and its reader are gone.
Loaded LoadFrom(const std::string& path, SFZRegionInfo region, SampleArrays& store)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // createReaderFor hands over ownership, so the file is closed on return and a test can write
    // the same path again.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(path)));
    EXPECT_NE(reader, nullptr);
    Loaded l;
    l.region = region;
    if (reader != nullptr)
        l.ok = LoadSamples(l.region, *reader, store);
    return l;
}

// The positions are frames in the file, before loading shifts them by the offset; an end of 0
// stands for the file's length.
SFZRegionInfo Region(int offset, int end, int loopStart, int loopEnd)
{
    SFZRegionInfo r;
    r.keyCentre = 60;
    r.start = offset;
    r.end = end;
    r.loopStart = loopStart;
    r.loopEnd = loopEnd;
    return r;
}
} // namespace

TEST(SFZSampleLoading, LengthsPositionsAndPaddingFollowTheRegionsNumbers)
{
    ScratchFolder folder;
    const std::string wav = folder.Path("tone.wav");
    WriteWav(wav, { Tone(440, 44100, 6000) }, 44100, SF_FORMAT_PCM_16);
    struct Case
    {
        const char* name;
        SFZRegionInfo in;
        bool ok, hasData;
        int start, end, loopStart, loopEnd;
    };
    // Positions become relative to the offset: 1000, 5000, 2000, 4000 turn into 0, 4000, 1000,
    // 3000. A loop start 200 frames before the count goes to 0, as does one before the offset or
    // after the loop end. Data needs more than 100 and fewer than 1,920,000 frames. At 100 or
    // 1,920,000 the call still succeeds without data, while 2,000,001 frames or a negative span
    // fail and leave the positions alone.
    const Case cases[] = {
        { "end 0 is the file's length", Region(0, 0, 0, 0), true, true, 0, 6000, 0, 0 },
        { "offset and loop rebased", Region(1000, 5000, 2000, 4000), true, true, 0, 4000, 1000, 3000 },
        { "loop start within 300 of the count", Region(0, 1000, 800, 1000), true, true, 0, 1000, 0, 1000 },
        { "loop start before the offset", Region(500, 3000, 100, 2000), true, true, 0, 2500, 0, 1500 },
        { "loop end before loop start", Region(0, 3000, 2000, 1000), true, true, 0, 3000, 0, 1000 },
        { "huge loop end", Region(0, 1000, 100, 1950000), true, false, 0, 1000, 0, 48000 },
        { "100 frames", Region(0, 100, 0, 0), true, false, 0, 100, 0, 0 },
        { "101 frames", Region(0, 101, 0, 0), true, true, 0, 101, 0, 0 },
        { "1,919,999 frames", Region(0, 1919999, 0, 0), true, true, 0, 1919999, 0, 0 },
        { "1,920,000 frames", Region(0, 1920000, 0, 0), true, false, 0, 1920000, 0, 0 },
        { "2,000,001 frames", Region(0, 2000001, 0, 0), false, false, 0, 2000001, 0, 0 },
        { "negative span", Region(5000, 1000, 0, 0), false, false, 5000, 1000, 0, 0 },
        { "negative offset", Region(-200, 1000, 0, 0), true, true, 0, 1200, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleArrays store;
        const Loaded l = LoadFrom(wav, c.in, store);
        EXPECT_EQ(l.ok, c.ok);
        EXPECT_EQ(l.region.left != nullptr, c.hasData);
        EXPECT_EQ(l.region.start, c.start);
        EXPECT_EQ(l.region.end, c.end);
        EXPECT_EQ(l.region.loopStart, c.loopStart);
        EXPECT_EQ(l.region.loopEnd, c.loopEnd);
        if (c.hasData)
        {
            // The later of end and loop end decides the count. For offset 1000, end 5000 and loop
            // end 4000 it is 4000, and the array holds 4300 frames with its silent tail.
            const int count = std::max(c.in.end == 0 ? 6000 : c.in.end, c.in.loopEnd) - c.in.start;
            EXPECT_EQ(l.region.frames, count + 300);
            EXPECT_EQ(l.region.sampleRate, 44100.0f);
            for (int i = count; i < count + 300; ++i)
                ASSERT_EQ(l.region.left[i], 0.0f);
        }
        else
            EXPECT_EQ(l.region.frames, 0);
    }
}

TEST(SFZSampleLoading, TheFramesComeFromTheOffsetAndAChannelBeyondFullScaleIsDropped)
{
    ScratchFolder folder;
    std::vector<float> left = Tone(440, 44100, 3000), right = Tone(660, 44100, 3000);
    SampleArrays store;
    // A float file keeps the samples free of 16-bit rounding and can also hold the values above 1,
    // NaN and infinity written below.
    WriteWav(folder.Path("clean.wav"), { left, right }, 44100, SF_FORMAT_FLOAT);
    const Loaded clean = LoadFrom(folder.Path("clean.wav"), Region(1000, 0, 0, 0), store);
    ASSERT_NE(clean.region.right, nullptr);
    EXPECT_FLOAT_EQ(clean.region.left[5], left[1005]);
    EXPECT_FLOAT_EQ(clean.region.right[5], right[1005]);

    for (float bad : { 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bad);
        std::vector<float> r = right;
        // One bad frame is enough to drop the whole channel. The other channel survives when the
        // right one is bad, and the load still succeeds.
        r[1700] = bad;
        WriteWav(folder.Path("bad.wav"), { left, r }, 44100, SF_FORMAT_FLOAT);
        const Loaded mono = LoadFrom(folder.Path("bad.wav"), Region(0, 0, 0, 0), store);
        EXPECT_TRUE(mono.ok);
        EXPECT_NE(mono.region.left, nullptr);
        EXPECT_EQ(mono.region.right, nullptr);
        WriteWav(folder.Path("bad.wav"), { r, left }, 44100, SF_FORMAT_FLOAT);
        EXPECT_EQ(LoadFrom(folder.Path("bad.wav"), Region(0, 0, 0, 0), store).region.left, nullptr);
    }
}

TEST(SFZSampleLoading, AStoreRefusesToPassItsLimit)
{
    SampleArrays store;
    store.limitFloats = 1000;
    EXPECT_NE(store.Allocate(600), nullptr);
    // 600 + 401 is one over the limit. The refusal must not use up any room, or the 400 that
    // exactly fills the store would fail next.
    EXPECT_EQ(store.Allocate(401), nullptr);
    EXPECT_NE(store.Allocate(400), nullptr);
    // With the store full, a plain sum of 1000 and the largest size_t would wrap to 999 and seem
    // to fit, so this request checks that the limit test does not overflow.
    EXPECT_EQ(store.Allocate(std::numeric_limits<std::size_t>::max()), nullptr);
}

namespace
{
// A loaded region of a tone at a rate, as LoadSamples leaves it.
struct ToneRegion
{
    // region.left points into this vector, so the samples can be read only while the ToneRegion
    // lives.
    std::vector<float> data;
    SFZRegionInfo region;
    ToneRegion(double hz, float rate, int count)
    {
        data = Tone(hz, rate, size_t(count) + 300, 0.5);
        // The last 300 frames are silenced to match the padding that loading adds after the
        // counted frames.
        std::fill(data.begin() + count, data.end(), 0.0f);
        region.keyCentre = 60;
        region.end = count;
        region.loopStart = 100;
        region.loopEnd = 2000;
        region.left = data.data();
        region.sampleRate = rate;
        region.frames = count + 300;
    }
};

// The reference result without a low pass. rho is the number of source frames per output frame;
// the first latency outputs are made and then dropped, so index 0 lines up with the source's
// start.
std::vector<float> PlainLagrange(const SFZRegionInfo& r, double rho, int latency, int kept)
{
    std::vector<float> out(size_t(latency + kept));
    juce::LagrangeInterpolator lagrange;
    lagrange.process(rho, r.left, out.data(), latency + kept, r.frames, 0);
    return std::vector<float>(out.begin() + latency, out.end());
}
} // namespace

TEST(SFZResampling, HalfRateRegionsDoubleTheirPositionsDropTheLatencyAndAreLowPassed)
{
    ToneRegion low(400, 22050, 4000);
    SampleArrays store;
    SFZRegionInfo out;
    ASSERT_TRUE(ResampleRegion(low.region, 60, 44100, store, out));
    EXPECT_EQ(out.end, 8000);
    EXPECT_EQ(out.loopStart, 200);
    EXPECT_EQ(out.loopEnd, 4000);
    EXPECT_EQ(out.sampleRate, 44100.0f);
    // The end, 8000, is the later of the two limits; one frame is added to it before the 300
    // frames of padding.
    EXPECT_EQ(out.frames, 8001 + 300);
    // Aligned with the source: output 2i is source i (the low pass shifts a 400 Hz tone by well
    // under the 4 frames of latency).
    double worst = 0;
    // The first and last 100 source frames are left out, since the tone starts and stops there and
    // the filter has not settled.
    for (int i = 100; i < 3900; ++i)
        worst = std::max(worst, std::fabs(double(out.left[2 * i]) - double(low.data[size_t(i)])));
    EXPECT_LT(worst, 0.05);
    // The low pass ran: the result is not the plain interpolation.
    const auto plain = PlainLagrange(low.region, 0.5, 4, 8001);
    double difference = 0;
    for (int i = 0; i < 8000; ++i)
        difference = std::max(difference, std::fabs(double(out.left[i]) - double(plain[size_t(i)])));
    EXPECT_GT(difference, 1e-3);
    for (int i = 8001; i < out.frames; ++i)
        ASSERT_EQ(out.left[i], 0.0f);
}

TEST(SFZResampling, FasterSourcesAreOnlyInterpolatedAndMatchingOrLowRatesStay)
{
    ToneRegion high(400, 48000, 4000);
    SampleArrays store;
    SFZRegionInfo out;
    ASSERT_TRUE(ResampleRegion(high.region, 60, 44100, store, out));
    // The comparison below is exact, so the ratio must be rounded to float in the same way as in
    // the resampler.
    const float rho = float(48000.0 / 44100.0);
    const int kept = std::max(out.end, out.loopEnd) + 1;
    // With 4000 source frames, end is 3675 and kept is 3676. The latency is 2 / 1.088 rounded, so
    // 2 frames are dropped, against 4 at half rate.
    EXPECT_EQ(out.end, int(std::floor(4000.0 / rho + 0.5)));
    const auto plain = PlainLagrange(high.region, rho, int(std::floor(2.0 / rho + 0.5)), kept);
    for (int i = 0; i < kept; ++i)
        ASSERT_EQ(out.left[i], plain[size_t(i)]) << i;

    // Rates within half a hertz of the output count as equal: the region keeps its array instead
    // of getting a resampled copy.
    for (float rate : { 44100.4f, 44099.6f })
    {
        std::vector<SFZRegionInfo> regions { ToneRegion(400, rate, 4000).region };
        const float* before = regions[0].left;
        ASSERT_TRUE(ResampleRegions(regions, 44100, store));
        EXPECT_EQ(regions[0].left, before);
    }
    ToneRegion other(400, 22050, 4000);
    std::vector<SFZRegionInfo> regions { other.region };
    // An output rate of 9999 leaves the region at its own rate, although 22050 does not match it,
    // and the call still reports success.
    ASSERT_TRUE(ResampleRegions(regions, 9999, store));
    EXPECT_EQ(regions[0].left, other.region.left);
    EXPECT_EQ(regions[0].sampleRate, 22050.0f);
}

TEST(SFZResampling, AbsurdHeaderRatesReadNothingPastTheDataAndHugeResultsFail)
{
    SampleArrays store;
    // The arrays are exactly as long as frames says, so a read past them is caught under ASan.
    ToneRegion fast(400, 8.8e6f, 4000);
    std::unique_ptr<float[]> exact(new float[size_t(fast.region.frames)]);
    std::copy(fast.data.begin(), fast.data.end(), exact.get());
    fast.region.left = exact.get();
    SFZRegionInfo out;
    // At about 200 source frames per output frame, the 4000 frames shrink to about 20, so each
    // step takes a long stride through the array.
    ASSERT_TRUE(ResampleRegion(fast.region, 60, 44100, store, out));
    for (int i = 0; i < out.frames; ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]));

    ToneRegion slow(400, 1.0f, 4000);
    // At 1 Hz, 4000 frames would grow to 176,400,000, far above this limit of 16,777,216 floats,
    // so the call must return false.
    store.limitFloats = 1u << 24;
    EXPECT_FALSE(ResampleRegion(slow.region, 60, 44100, store, out));

    // A rate so low that the interpolator's latency alone passes the 32-bit sizes: refused, not thrown.
    ToneRegion still(400, 4.0e-5f, 4000);
    // With all positions at 0, almost nothing is kept and the latency alone sets the size: 2 *
    // 44100 / 0.00004 is about 2.2 billion, more than a 32-bit int can hold.
    still.region.start = still.region.end = still.region.loopStart = still.region.loopEnd = 0;
    EXPECT_NO_THROW(EXPECT_FALSE(ResampleRegion(still.region, 60, 44100, store, out)));
}
