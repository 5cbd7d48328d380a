/*
 * Drives the audio system frame by frame and reads what reached the player from the calls a
 * RecordingPlayer keeps. The fixture ties engine, player and system together; Run makes an input
 * with a known constant on each channel, so the expected samples can be worked out by hand. The
 * tests cover live channel layouts, MIDI, recordings played instead of the live input, and the
 * regions read from their companion text. A system has to be prepared before Run has any effect on
 * the player.
 */
#include "engine/ExternalAudioSystem.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "support/RecordingPlayer.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{
struct NullLog : TextLog
{
    void WriteLine(const juce::String&) override {}
};

juce::File tempDir()
{
    auto dir = UniqueTempFolder("strandel-audio-system");
    dir.createDirectory();
    return dir;
}

void writeConstantWav(const juce::File& file, int channels, float value, int samples)
{
    juce::WavAudioFormat wav;
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    // The writer takes over the released stream. The file is complete once the writer is destroyed
    // at the end of this function, so callers may open it only after the return.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), 44100, unsigned(channels), 24, {}, 0));
    juce::AudioBuffer<float> b(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, samples);
    writer->writeFromAudioSampleBuffer(b, 0, samples);
}

struct AudioSystemFixture : ::testing::Test
{
    NullLog log;
    VoderirEngine engine { &log };
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    std::unique_ptr<ExternalAudioSystem> system;
    StereoBlock out {};
    juce::MidiBuffer midi;

    // Replaces the system and points the engine at the new one. The new system knows nothing of an
    // earlier Prepare, so tests prepare it again before Run.
    void Make(const std::string& productName)
    {
        system = std::make_unique<ExternalAudioSystem>(engine, productName);
        engine.SetAudioSystem(system.get());
    }
    void SetUp() override
    {
        engine.AddPlayer(player);
        Make("Strandel");
        system->Prepare(44100, 128);
    }
    // Members are destroyed in reverse order, so system goes before engine. Unhooking it here
    // keeps the engine from holding a pointer to a destroyed system.
    void TearDown() override { engine.SetAudioSystem(nullptr); }

    void Run(int channels, float value = 0.5f)
    {
        juce::AudioBuffer<float> in(channels, 128);
        // Each channel is 0.01 above the one before, so a swapped or missing channel changes the
        // result: two channels at the default value are 0.5 and 0.51 and sum to 1.01.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(in.getWritePointer(c), value + 0.01f * float(c), 128);
        out.count = 128;
        system->Process(in, out, midi, nullptr);
    }
};
}

TEST_F(AudioSystemFixture, InputChannelsShapeTheSignal)
{
    Run(2);
    EXPECT_EQ(player->calls.back().signalKind, Mono);
    EXPECT_FLOAT_EQ(player->calls.back().firstSample, 1.01f); // summed, not halved
    Run(1);
    EXPECT_FLOAT_EQ(player->calls.back().firstSample, 0.5f);
    Run(3); // neither mono, stereo nor lanes
    EXPECT_EQ(player->calls.back().signalKind, Empty);
    EXPECT_EQ(player->calls.size(), 3u); // the rack still runs
}

TEST_F(AudioSystemFixture, HexaphonicEditionFillsStringLanes)
{
    struct Case { const char* product; int channels; int kind; };
    const Case cases[] = {
        { "Strandel HEX", 6, Lanes },
        { "Strandel HEX", 5, Empty },
        { "Strandel HEX Pro", 8, Empty }, // " HEX" must end the name
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product + std::string(" ") + std::to_string(c.channels));
        Make(c.product);
        system->Prepare(44100, 128);
        Run(c.channels, 0.1f);
        EXPECT_EQ(player->calls.back().signalKind, c.kind);
    }
    Make("Strandel HEX");
    system->Prepare(44100, 128);
    Run(6, 0.1f);
    const auto& lanes = player->lanes;
    // Channels pair up as left and right of successive blocks: 0 and 1 fill block 0, while 4 and 5
    // fill block 2, whose right side is therefore 0.1 + 5 * 0.01.
    EXPECT_FLOAT_EQ(lanes.blocks[0].left[0], 0.10f);
    EXPECT_FLOAT_EQ(lanes.blocks[0].right[0], 0.11f);
    EXPECT_FLOAT_EQ(lanes.blocks[2].right[5], 0.15f);
    EXPECT_EQ(lanes.blocks[3].left[0], 0.0f); // lanes 6 and 7 stay silent
    EXPECT_EQ(lanes.blocks[3].right[0], 0.0f);
}

TEST_F(AudioSystemFixture, ControllersAndTheLastProgramChangeReachTheFrame)
{
    // Two program changes on different channels arrive in one frame and the later one, 9, wins.
    // The controllers keep their order of arrival and lose their channel. A frame without a
    // program change reports -1.
    midi.addEvent(juce::MidiMessage::programChange(1, 5), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 1);
    midi.addEvent(juce::MidiMessage::programChange(3, 9), 2);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 3);
    Run(1);
    EXPECT_EQ(player->calls.back().programNumber, 9);
    EXPECT_EQ(player->calls.back().controllers, (ControllerPairs { { 7, 100 }, { 1, 64 } }));
    EXPECT_TRUE(midi.isEmpty()); // consumed
    Run(1);
    EXPECT_EQ(player->calls.back().programNumber, -1);
}

TEST_F(AudioSystemFixture, NothingRunsBeforePrepare)
{
    system->Release();
    // Ones beforehand show that Process clears the output itself even though it runs no player.
    std::fill(std::begin(out.left), std::end(out.left), 1.0f);
    Run(2);
    EXPECT_TRUE(player->calls.empty());
    EXPECT_EQ(out.left[0], 0.0f);
}

TEST_F(AudioSystemFixture, RecordingPlaysAsInputWithItsRegions)
{
    const auto dir = tempDir();
    const auto wav = dir.getChildFile("take.wav");
    writeConstantWav(wav, 2, 0.5f, 44100 * 3);
    // The companion shares the recording's base name. Its text mixes spaces, a tab, a quoted name
    // with a space in it and a carriage return, and both regions still have to be found.
    dir.getChildFile("take.sfz").replaceWithText(
        "<group> <region> sample=take.wav offset=0 end=44100 pitch_keycenter=40\n"
        "<region>\tsample=\"take two.wav\" offset=44100 end=88200 pitch_keycenter=45\r\n");

    EXPECT_FALSE(system->SetInputFile({})); // nothing installed yet
    ASSERT_TRUE(system->SetInputFile(wav.getFullPathName().toStdString()));
    Run(2, 0.9f); // live input ignored
    EXPECT_NEAR(player->calls.back().firstSample, 0.5f, 1e-4); // the two channels halved
    EXPECT_EQ(player->calls.back().filePosition, 128);
    EXPECT_EQ(player->calls.back().fileLength, 44100 * 3);
    EXPECT_EQ(player->calls.back().regionPitch, 40);
    // The loop ends after 345 frames at position 44160. Its last frame began at 44032, still
    // inside the first region, yet reports pitch 45: the region follows the position after the
    // frame, not the one before it.
    while (system->GetInputFilePosition() < 44100)
        Run(2);
    EXPECT_EQ(player->calls.back().regionPitch, 45);
    // The same holds at the end of the second region: the frame from 88192 to 88320 passes 88200
    // and already reports no region.
    while (system->GetInputFilePosition() < 88200)
        Run(2);
    EXPECT_EQ(player->calls.back().regionPitch, -1);

    engine.Stop(); // the transport stopping removes the recording
    EXPECT_EQ(system->GetInputFilePosition(), -1);
    dir.deleteRecursively();
}

TEST_F(AudioSystemFixture, MissingRecordingPlaysSilence)
{
    // A file that cannot be opened still takes the place of the live input, so the 0.7 below is
    // not heard. This is also why removing it afterwards returns true.
    EXPECT_FALSE(system->SetInputFile("/nonexistent/take.wav"));
    Run(1, 0.7f);
    EXPECT_EQ(player->calls.back().firstSample, 0.0f);
    EXPECT_EQ(player->calls.back().regionPitch, -1);
    EXPECT_TRUE(system->SetInputFile({}));
}

// The recording is decoded ahead into a ring: a frame only copies out of it, plays silence for
// what is not decoded yet and counts that, and never waits.
TEST(AudioSystemFileRing, FramesCopyDecodedSamplesAndCountUnderruns)
{
    const auto dir = tempDir();
    const auto wav = dir.getChildFile("ramp.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(wav.createOutputStream().release(), 44100, 1, 24, {}, 0));
        juce::AudioBuffer<float> b(1, 1000);
        for (int i = 0; i < 1000; ++i)
            b.setSample(0, i, float(i) / 1000.0f);
        writer->writeFromAudioSampleBuffer(b, 0, 1000);
    }
    AudioSystemFile file(wav.getFullPathName().toStdString(), 44100);
    ASSERT_TRUE(file.IsOpen());
    float left[256], right[256];
    // This underrun uses up no file samples: the first frame read after FillAhead still begins at
    // sample 0 of the ramp.
    file.ReadDecoded(left, right, 128); // nothing decoded yet
    EXPECT_EQ(file.GetUnderruns(), 1);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(right[127], 0.0f);

    ASSERT_TRUE(file.FillAhead());
    EXPECT_FALSE(file.FillAhead()); // full
    // Twenty frames are 2560 samples from a file of 1000, all out of the one fill above. Frame 7
    // starts at 896, so its sample at 111 is number 1007 and has to be the ramp's 0.007.
    for (int frame = 0; frame < 20; ++frame) // through the loop point, mono on both channels
    {
        file.ReadDecoded(left, right, 128);
        for (int i = 0; i < 128; i += 37)
        {
            ASSERT_NEAR(left[i], float((frame * 128 + i) % 1000) / 1000.0f, 1e-6f) << frame << " " << i;
            ASSERT_EQ(right[i], left[i]);
        }
    }
    EXPECT_EQ(file.GetUnderruns(), 1);
    dir.deleteRecursively();
}

// Played as input for longer than the ring holds, the decoder thread keeps up; a stop from the
// transport (which may come on the audio thread) only stops the recording, and the message
// thread's housekeeping frees it.
TEST_F(AudioSystemFixture, RecordingStaysAheadAndIsFreedOffTheAudioThread)
{
    const auto dir = tempDir();
    const auto wav = dir.getChildFile("long.wav");
    writeConstantWav(wav, 1, 0.25f, 44100 * 3);
    ASSERT_TRUE(system->SetInputFile(wav.getFullPathName().toStdString()));
    // Three ring lengths cannot come from a single fill, so the decoder thread has to refill the
    // ring while the frames run.
    const int frames = 3 * AudioSystemFile::kRingSamples / 128;
    int wrong = 0;
    for (int f = 0; f < frames; ++f)
    {
        Run(1, 0.9f);
        wrong += std::abs(player->calls.back().firstSample - 0.25f) < 1e-4f ? 0 : 1;
        // Eight frames are 1024 samples, about 23 ms of sound, against a sleep of 1 ms.
        if (f % 8 == 7)
            juce::Thread::sleep(1); // still far faster than real time
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(system->GetInputFilePosition(), int64_t(frames) * 128);

    engine.transportRequest = 3; // served inside the next frame, which still plays the file
    Run(1, 0.9f);
    EXPECT_EQ(system->GetInputFilePosition(), -1);
    Run(1, 0.9f);
    EXPECT_NEAR(player->calls.back().firstSample, 0.9f, 1e-6f); // the live input again
    EXPECT_EQ(system->ReleaseRetiredInputFiles(), 0u);
    EXPECT_FALSE(system->SetInputFile({})); // already gone
    dir.deleteRecursively();
}

TEST(AudioSystemRegions, SfzCompanionParsing)
{
    std::vector<AudioSystemFile::RegionRecord> records;
    std::vector<AudioSystemFile::Region> regions;
    // The group sits between the two regions, so the second region is entry 1 in regions but entry
    // 0 in records. The value of lokey is not a number, and parsing carries on past it.
    AudioSystemFile::ParseRegions("<region> offset=0 end=10 pitch_keycenter=40 lokey=x <group> <region> "
                                  "default_path=a/ offset=5 end=9 pitch_keycenter=41 loop_start=2 hikey=50",
                                  records, regions);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[1].start, 5);
    EXPECT_EQ(regions[1].pitch, 41);
    ASSERT_EQ(records.size(), 1u); // a group empties the records but not the annotations
    EXPECT_EQ(records[0].loop_start, 2);
    EXPECT_EQ(records[0].hikey, 50);
}
