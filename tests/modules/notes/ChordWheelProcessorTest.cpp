/*
 * Checks a processor whose whole state is a key and a mode, both reachable through normalized
 * parameters and through a block of two floats. Values take the same route from either source:
 * they are scaled, rounded and stored without clamping, while numbers that cannot become an int
 * leave the old setting alone. Frame processing is checked apart from that, with information
 * passing through and voices being removed. The tests build their own processor, so the order of
 * steps matters only within a test, where later checks rely on the key and mode left by earlier
 * ones.
 */
#include "modules/notes/ChordWheelProcessor.h"

#include "app/ByteBuffer.h"
#include "engine/SignalBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Writes the least significant byte of each float first, so 1.0f with the bits 0x3F800000 becomes
// 00 00 80 3F.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float f : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(bits >> (8 * k)));
    }
    return bytes;
}

TEST(ChordWheelProcessor, ParametersRoundToKeyAndModeAndKeepNames)
{
    ChordWheelProcessor p;
    EXPECT_EQ(p.GetKind(), JUCEVSTHostProcessor::frameStateProcessor);
    EXPECT_EQ(p.GetName(), "Chord Wheel");
    EXPECT_EQ(p.GetVendor(), "Velmora");
    ASSERT_EQ(p.GetNumParameters(), 2);
    EXPECT_EQ(p.GetParameterName(0), "Root");
    EXPECT_EQ(p.GetParameterName(1), "Mode");
    EXPECT_EQ(p.GetParameterName(2), "");

    p.SetParameter(0, 0.5);
    // 0.5 * 11 is 5.5 and rounds up to 6. Reading back gives 6/11 and not the 0.5 that was set,
    // because just the rounded key is kept.
    EXPECT_EQ(p.GetKey(), 6);
    EXPECT_DOUBLE_EQ(p.GetParameter(0), double(6.0f / 11.0f));
    p.SetParameter(1, 0.4);
    EXPECT_EQ(p.GetMode(), 0);
    p.SetParameter(1, 0.6);
    EXPECT_EQ(p.GetMode(), 1);
    // Settings are not clamped; unusable numbers change nothing.
    p.SetParameter(0, 3.0);
    // 3.0 * 11 is 33, well beyond the twelve named keys, so code that looks up a name by key has
    // to allow for such an index.
    EXPECT_EQ(p.GetKey(), 33);
    // The finite values 1e300 and 3e9 belong here because they do not fit an int: even unscaled,
    // as for the mode, 3e9 is above 2147483647.
    for (double bad : { std::nan(""), double(INFINITY), -double(INFINITY), 1e300, 3e9 })
    {
        p.SetParameter(0, bad);
        p.SetParameter(1, bad);
        EXPECT_EQ(p.GetKey(), 33) << bad;
        EXPECT_EQ(p.GetMode(), 1) << bad;
    }
    p.SetParameter(5, 1.0);
    EXPECT_EQ(p.GetParameter(5), 0.0);

    std::vector<std::string> names;
    EXPECT_TRUE(p.GetParameterValueNames(0, names));
    // The names run in fifths and not in semitones, so key 6 is F# and key 1 is G.
    EXPECT_EQ(names, (std::vector<std::string> { "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#", "F" }));
    names.clear();
    EXPECT_TRUE(p.GetParameterValueNames(1, names));
    EXPECT_EQ(names, (std::vector<std::string> { "Major", "Minor" }));
    EXPECT_FALSE(p.GetParameterValueNames(2, names));

    double lo, hi, step;
    bool discrete = false;
    p.GetParameterRange(0, lo, hi, step, discrete);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    // The step is a float quotient widened to double. Dividing in double would give a slightly
    // different number and fail this exact comparison.
    EXPECT_EQ(step, double(1.0f / 11.0f));
    EXPECT_TRUE(discrete);
    p.GetParameterRange(1, lo, hi, step, discrete);
    EXPECT_EQ(step, 1.0);
}

TEST(ChordWheelProcessor, BinaryStateIsExactlyEightBytes)
{
    ChordWheelProcessor p;
    // The first float is the key and the second the mode: 1.0 * 11 selects key 11, named F, and
    // 1.0 selects Minor.
    const auto fMinor = FloatBytes({ 1.0f, 1.0f });
    EXPECT_TRUE(p.LoadBinary(fMinor.data(), int(fMinor.size())));
    EXPECT_EQ(p.GetKey(), 11);
    EXPECT_EQ(p.GetMode(), 1);

    ByteBuffer saved;
    p.SaveBinary(saved);
    ASSERT_EQ(saved.GetLength(), 8);
    EXPECT_EQ(0, std::memcmp(saved.GetData(), fMinor.data(), 8));

    // Four and twelve bytes are both refused. Had the leading 0.5 been read before the length
    // check, the key would have become 6.
    for (const auto& other : { FloatBytes({ 0.5f }), FloatBytes({ 0.5f, 0.0f, 0.0f }) })
    {
        EXPECT_FALSE(p.LoadBinary(other.data(), int(other.size())));
        EXPECT_EQ(p.GetKey(), 11);
    }
    auto odd = FloatBytes({ 0.5f, 0.0f });
    odd.pop_back();
    EXPECT_FALSE(p.LoadBinary(odd.data(), int(odd.size())));
    EXPECT_FALSE(p.LoadBinary(nullptr, 8));

    // Unusable floats leave their parameter; the finite one loads unclamped.
    const auto mixed = FloatBytes({ std::nanf(""), 7.0f });
    // Loading reports success although the first float was skipped, so the result tells about the
    // block's size and not about its values. The mode has a scale of 1, which makes 7.0 mode 7.
    EXPECT_TRUE(p.LoadBinary(mixed.data(), 8));
    EXPECT_EQ(p.GetKey(), 11);
    EXPECT_EQ(p.GetMode(), 7);
    const auto huge = FloatBytes({ 1e30f, INFINITY });
    EXPECT_TRUE(p.LoadBinary(huge.data(), 8));
    EXPECT_EQ(p.GetKey(), 11);
    EXPECT_EQ(p.GetMode(), 7);
}

TEST(ChordWheelProcessor, FrameKeepsInformationButNoVoices)
{
    ChordWheelProcessor p;
    SignalBuffer audio;
    VoderirFrame in;
    in.lowestPitch = 33;
    in.highestPitch = 99;
    in.contextByte0 = 7;
    in.controllers.push_back({ 64, 127 });
    in.voices.AddVoice(VoderirFrame::Voice(11, 60, 90.0f, 60.0f, false, 0));
    in.voices.AddVoice(VoderirFrame::Voice(12, 64, 90.0f, 64.3f, false, 0));
    for (int frame = 0; frame < 3; ++frame)
    {
        const VoderirFrame* out = p.ProcessAudio(audio, &in);
        ASSERT_NE(out, nullptr);
        // The result has to be a frame of the processor's own, since the input keeps its voices
        // while the output shows none.
        EXPECT_NE(out, &in);
        EXPECT_EQ(out->voices.LiveCount(), 0);
        EXPECT_EQ(out->lowestPitch, 33);
        EXPECT_EQ(out->highestPitch, 99);
        EXPECT_EQ(out->contextByte0, 7);
        EXPECT_EQ(out->controllers.size(), in.controllers.size());
        // The three rounds see two, one and no input voices, so the output is checked while notes
        // disappear as well.
        in.voices.numVoices = frame == 0 ? 1 : 0;
    }
}

TEST(ChordWheelProcessor, DescriptionIsAMidiMachine)
{
    ChordWheelProcessor p;
    juce::PluginDescription d;
    p.GetDescription(d);
    EXPECT_EQ(d.name, "Chord Wheel");
    EXPECT_EQ(d.descriptiveName, "Chord Wheel");
    EXPECT_EQ(d.fileOrIdentifier, "Chord Wheel");
    EXPECT_EQ(d.pluginFormatName, "MidiMachine");
    EXPECT_EQ(d.category, "MidiMachine");
    EXPECT_EQ(d.manufacturerName, "Velmora");
    EXPECT_EQ(d.version, "1.0");
    // JUCE counts months from 0, and the last argument asks for local time.
    EXPECT_EQ(d.lastFileModTime, juce::Time(2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 0);
}
}
