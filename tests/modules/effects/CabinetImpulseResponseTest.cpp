// Generated cabinet responses, their spectra and the similarity search.
#include "modules/effects/convolution/CabinetImpulseResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Compares generated responses, their spectra and scores, and the outcome of the seed search,
// mostly with one another and once with stored values. Generated fills the requested buffer with
// 0.5 before synthesis, so samples the generator fails to overwrite or clear show up, and with the
// default shape of no channels the generator chooses the size itself. Same then compares two
// results bit for bit. A response goes on into CabinetSpectrum, and two spectra go into
// CabinetScore, where a lower score means a closer match. The search test takes the winning seed
// and generates it again to prove that seed, buffer and score belong together.
juce::AudioBuffer<float> Generated(int64_t seed, int channels = 0, int samples = 0)
{
    juce::AudioBuffer<float> b(channels, samples);
    if (channels > 0)
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample(ch, i, 0.5f); // old content that must go
    SynthesizeImpulseResponse(seed, b);
    return b;
}

// The shapes are compared first, so memcmp reads the same valid length from both buffers. Being a
// comparison of bits, it also tells 0.0 from -0.0.
bool Same(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}
}

TEST(CabinetImpulseResponse, ShapeLevelAndDeterminism)
{
    const auto a = Generated(123456789);
    ASSERT_EQ(a.getNumChannels(), 1);
    ASSERT_EQ(a.getNumSamples(), cabinet::kLength);
    // getMagnitude gives the largest absolute sample, so the response is scaled to a peak of 1.
    EXPECT_NEAR(a.getMagnitude(0, 0, a.getNumSamples()), 1.0f, 1e-6f);
    EXPECT_TRUE(Same(a, Generated(123456789)));
    EXPECT_FALSE(Same(a, Generated(123456790)));
    // Only the low 48 bits of a seed count.
    EXPECT_TRUE(Same(Generated(5), Generated(5 + (int64_t(1) << 48))));

    // A buffer of 512 samples is long enough and keeps its size: the response comes first and the
    // rest must be zero instead of the old 0.5.
    const auto padded = Generated(77, 1, 512);
    ASSERT_EQ(padded.getNumSamples(), 512);
    for (int i = 0; i < cabinet::kLength; ++i)
        ASSERT_EQ(padded.getSample(0, i), Generated(77).getSample(0, i)) << i;
    for (int i = cabinet::kLength; i < 512; ++i)
        ASSERT_EQ(padded.getSample(0, i), 0.0f) << i;

    // Only channel 0 receives the response; channels 1 and 2 held 0.5 before and must come back
    // cleared.
    const auto larger = Generated(77, 3, 2000);
    ASSERT_EQ(larger.getNumChannels(), 3);
    ASSERT_EQ(larger.getNumSamples(), 2000);
    EXPECT_EQ(larger.getSample(0, 100), padded.getSample(0, 100));
    EXPECT_EQ(larger.getMagnitude(0, cabinet::kLength, 2000 - cabinet::kLength), 0.0f);
    EXPECT_EQ(larger.getMagnitude(1, 0, 2000), 0.0f);
    EXPECT_EQ(larger.getMagnitude(2, 0, 2000), 0.0f);
    // A buffer too short for the response becomes a fresh one.
    EXPECT_EQ(Generated(77, 2, 100).getNumSamples(), cabinet::kLength);
}

TEST(CabinetImpulseResponse, GoldenSnapshot)
{
    const auto a = Generated(7208130393260858084);
    const int at[] = { 0, 1, 5, 20, 50, 87, 88, 150, 300, 484 };
    // With the variable set to "print" the test writes new values and returns without checking
    // any. Nine significant digits are enough to get the same float back.
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    if (golden != nullptr && std::string(golden) == "print")
    {
        for (int i : at)
            std::printf("        %.9g,\n", double(a.getSample(0, i)));
        double energy = 0.0;
        for (int i = 0; i < a.getNumSamples(); ++i)
            energy += double(a.getSample(0, i)) * a.getSample(0, i);
        std::printf("    energy %.9g\n", energy);
        return;
    }
    const double expected[] = {
        0.0373532549, 0.221728697, 0.931713104, -0.0969414786, -0.0403620787,
        -0.000171391235, 0.00407939963, -0.00145099487, 0.00227929954, 9.01144522e-05,
    };
    const double expectedEnergy = 7.30250877;
    // The loop below steps through both arrays with one counter, so unequal lengths would read
    // past the end of expected.
    ASSERT_EQ(std::size(expected), std::size(at));
    size_t k = 0;
    for (int i : at)
        EXPECT_FLOAT_EQ(a.getSample(0, i), float(expected[k++])) << i;
    double energy = 0.0;
    for (int i = 0; i < a.getNumSamples(); ++i)
        energy += double(a.getSample(0, i)) * a.getSample(0, i);
    // The energy covers the samples that the ten indices leave out. The tolerance is relative,
    // here about 7.3e-6.
    EXPECT_NEAR(energy, expectedEnergy, 1e-6 * expectedEnergy);
}

TEST(CabinetImpulseResponse, SpectrumSumsToOneAndScoresItselfZero)
{
    float spectrum[cabinet::kSpectrumBins];
    CabinetSpectrum(Generated(42, 1, 512), spectrum);
    double sum = 0.0;
    for (float v : spectrum)
    {
        EXPECT_GE(v, 0.0f);
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_EQ(spectrum[255], 0.0f);
    // A lowpassed cabinet: more in the low quarter than in the high one.
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        low += spectrum[i];
        high += spectrum[192 + i];
    }
    EXPECT_GT(low, 10.0f * high);
    EXPECT_EQ(CabinetScore(spectrum, spectrum), 0.0f);

    float silent[cabinet::kSpectrumBins];
    juce::AudioBuffer<float> zeros(1, 512);
    zeros.clear();
    // Silence has no total to divide by, so its bins must be plain zeros and not NaN.
    CabinetSpectrum(zeros, silent);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
    CabinetSpectrum(juce::AudioBuffer<float>(), silent);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
}

TEST(CabinetImpulseResponse, ReferenceTexts)
{
    float fromText[cabinet::kSpectrumBins], direct[cabinet::kSpectrumBins];
    CabinetSpectrum(Generated(987654321, 1, 512), direct);
    ReferenceSpectrum("987654321", fromText);
    EXPECT_EQ(std::memcmp(fromText, direct, sizeof(direct)), 0);
    ReferenceSpectrum("", fromText);
    CabinetSpectrum(Generated(0, 1, 512), direct);
    EXPECT_EQ(std::memcmp(fromText, direct, sizeof(direct)), 0) << "empty is seed 0";
    // A negative number, trailing letters, a path and a number beyond 64 bits all give the
    // all-zero spectrum.
    for (const char* text : { "-5", "12a", "/tmp/cab.wav", "99999999999999999999999" })
    {
        ReferenceSpectrum(text, fromText);
        for (float v : fromText)
            ASSERT_EQ(v, 0.0f) << text;
    }
    ReferenceSpectrum("18446744073709551615", fromText); // the largest 64-bit number still is one
    float sum = 0.0f;
    for (float v : fromText)
        sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

TEST(CabinetImpulseResponse, SearchTriesWholeBatchesAndFindsACloseCabinet)
{
    float reference[cabinet::kSpectrumBins];
    ReferenceSpectrum("31337", reference);
    // The shape is wrong on purpose: the search must replace it with one channel of 512 samples.
    juce::AudioBuffer<float> buffer(2, 40);
    int tried = 0;
    const int64_t found = SearchSimilarSeed(reference, 0.05, buffer, &tried);
    EXPECT_GE(found, 1);
    EXPECT_GE(tried, 100);
    EXPECT_EQ(tried % 100, 0);
    ASSERT_EQ(buffer.getNumChannels(), 1);
    ASSERT_EQ(buffer.getNumSamples(), 512);
    EXPECT_TRUE(Same(buffer, Generated(found, 1, 512))) << "the winner's response is left in the buffer";

    // The winner scores no worse than random cabinets do on average.
    float spectrum[cabinet::kSpectrumBins];
    CabinetSpectrum(buffer, spectrum);
    const float winner = CabinetScore(spectrum, reference);
    double average = 0.0;
    // Seeds 7919, 15838 and so on up to 158380 stand for random cabinets; each adds a twentieth of
    // its score, so the sum is the mean.
    for (int64_t s = 1; s <= 20; ++s)
    {
        CabinetSpectrum(Generated(s * 7919, 1, 512), spectrum);
        average += CabinetScore(spectrum, reference) / 20.0;
    }
    EXPECT_LT(winner, average);

    // With a limit of 0.0 no batch runs. The result is then seed 0 together with its response, and
    // nothing of the earlier winner stays in the buffer.
    EXPECT_EQ(SearchSimilarSeed(reference, 0.0, buffer, &tried), 0);
    EXPECT_EQ(tried, 0);
    EXPECT_TRUE(Same(buffer, Generated(0, 1, 512)));
}
