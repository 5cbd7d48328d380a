/*
 * Exercises loop playback, the audible preview and the transcription of sound files without a real
 * pitch tracker. Phrases are placed straight into a looper, the transport is set to a chosen step,
 * and the returned frame is checked for voices. The preview is judged from its samples. For files,
 * a scripted tracker replaces the real one through a factory, and it shares a block counter, a
 * target looper and a result flag with the test through globals, which the test must set before
 * each load.
 */
#include "engine/SignalBuffer.h"
#include "modules/framework/DataFiles.h"
#include "modules/looper/LiveTracksTranscription.h"
#include "modules/looper/LooperModules.h"
#include "../framework/FakeModuleAPI.h"
#include "../framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Opens the phrase and loop-length setters to the tests, so playback can be examined apart from
// recording.
template <class Module>
struct LooperPlaybackProbe : Module
{
    using Module::Module;
    using Module::PublishPhrase;
    using Module::SetLoopLength;
};

// A looper of a given loop with phrases placed by the test, played from a running transport.
template <class Module = LooperModule>
struct LooperPlaybackRig
{
    FakeModuleAPI api;
    std::unique_ptr<LooperPlaybackProbe<Module>> looper;
    VoderirFrame in;
    std::vector<std::vector<float>> pitches, levels;
    std::vector<std::vector<LiveTracks::HarmonicStep>> steps;

    explicit LooperPlaybackRig(int loopLength)
    {
        api.playHead.playing = 1;
        looper = std::make_unique<LooperPlaybackProbe<Module>>(api, LoadData {});
        looper->SetSampleRate(false, 44100, 128);
        // Copies the controls' initial values to the processing row, which the audio side reads;
        // here no engine does it.
        for (int i = 0; i < VoderirModule::kNumParameters; ++i)
            api.Row(api.process, 0)[i] = api.Row(api.edit, 0)[i];
        looper->SetLoopLength(loopLength);
        pitches.reserve(32);
        levels.reserve(32);
        steps.reserve(32);
        in.durationInMs = 2.9f;
    }
    // Builds a phrase whose pitch rises by glide at each step, so a voice's pitch reveals which
    // step is being played: with 60 and 0.01, step 15 reads 60.15.
    void Add(int start, int count, float pitch, float glide = 0.0f)
    {
        pitches.emplace_back();
        for (int i = 0; i < count; ++i)
            pitches.back().push_back(pitch + glide * float(i));
        levels.emplace_back(size_t(count), 40.0f);
        steps.emplace_back(size_t(count));
        for (auto& s : steps.back())
            s.amplitude[0] = 0.5f;
        looper->PublishPhrase(100 + int(pitches.size()), start, count, pitches.back().data(), levels.back().data(),
                              steps.back().data());
    }
    // The frame at a step of the loop (120 bpm, 44100 Hz, loop from beat 0).
    const VoderirFrame* At(int step)
    {
        // 44100 Hz at 120 bpm gives 22050 samples a beat, divided by 128 samples a step:
        // 172.265625 steps.
        api.playHead.beats = double(step) / 172.265625;
        return looper->ProcessFrame(&in);
    }
};

TEST(LooperPlayback, EighteenPhrasesMakeAtMostSixteenVoicesAndEightSurvive)
{
    LooperPlaybackRig<> rig(1000);
    for (int i = 0; i < 18; ++i)
        rig.Add(0, 200, 40.0f + float(i));
    const VoderirFrame* first = rig.At(10);
    ASSERT_EQ(first->voices.LiveCount(), 16);
    // The ids are copied out before the next At, since both calls may hand back the same frame
    // with new contents.
    int ids[8];
    for (int k = 0; k < 8; ++k)
        ids[k] = first->voices.voices[k].id;
    const int ninth = first->voices.voices[8].id;
    const VoderirFrame* second = rig.At(11);
    EXPECT_LE(second->voices.LiveCount(), 16);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(second->voices.voices[k].id, ids[k]);
    // Sixteen voices may sound in the first frame, but just the first eight are carried on under
    // their ids.
    EXPECT_EQ(second->voices.FindVoice(ninth), nullptr) << "a ninth voice lasts one frame";
}

TEST(LooperPlayback, PhraseOverTheLoopEndGoesOnAtTheStart)
{
    LooperPlaybackRig<> rig(1000);
    // Steps 990 to 1019 of a 1000-step loop cover the last ten steps and the first twenty of the
    // next pass.
    rig.Add(990, 30, 60.0f, 0.01f);
    EXPECT_EQ(rig.At(980)->voices.LiveCount(), 0);
    const VoderirFrame* started = rig.At(995);
    ASSERT_EQ(started->voices.LiveCount(), 1);
    EXPECT_NEAR(started->voices.voices[0].Pitch(), 60.0f, 1e-4f) << "a new voice starts from the first step";
    const VoderirFrame* wrapped = rig.At(1005); // step 5 of the next pass
    ASSERT_EQ(wrapped->voices.LiveCount(), 1);
    // Step 1005 is 15 steps into the phrase, so 60 + 15 * 0.01 = 60.15. The tolerance allows a
    // difference of one step.
    EXPECT_NEAR(wrapped->voices.voices[0].Pitch(), 60.15f, 0.011f);
    EXPECT_EQ(rig.At(1030)->voices.LiveCount(), 0);
}

TEST(LooperPlayback, PreviewIsSilentWhenEmptyAndSoundsOneVoiceOnTheLeftAtItsPitch)
{
    LooperPlaybackRig<TrackModule> rig(0);
    SignalBuffer audio(128);
    VoderirFrame frame;
    double leftEnergy = 0.0, rightEnergy = 0.0;
    rig.looper->ProcessAudio(audio, &frame);
    for (int i = 0; i < 128; ++i)
        leftEnergy += std::fabs(audio.AsStereo()->left[i]);
    EXPECT_EQ(leftEnergy, 0.0);

    // Note 69 is 440 Hz, which gives the crossing count below its expected value.
    VoderirFrame::Voice v(1, 69, 1.0f, 69.0f, false, 0);
    v.Update(69.0f, 40.0f, 0.1f, 2.9f);
    v.harmonics[0].amplitude = 0.5f;
    frame.voices.AddVoice(v);
    int crossings = 0;
    float last = 0.0f;
    const int blocks = 345; // about 1 s
    for (int b = 0; b < blocks; ++b)
    {
        audio.count = 128;
        rig.looper->ProcessAudio(audio, &frame);
        const StereoBlock* out = audio.AsStereo();
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_TRUE(std::isfinite(out->left[i]));
            rightEnergy += std::fabs(out->right[i]);
            // Upward zero crossings count periods. The first block is left out, so the onset of
            // the voice adds no crossing.
            if (b > 0 && last <= 0.0f && out->left[i] > 0.0f)
                ++crossings;
            last = out->left[i];
        }
    }
    EXPECT_EQ(rightEnergy, 0.0);
    // 345 blocks of 128 samples are 44160 samples, a little over a second, hence about 440.6
    // periods.
    EXPECT_NEAR(crossings, 440.0 * blocks * 128 / 44100.0, 3.0);
    audio.Clear();
}

// A tracker that sounds one voice from block 10 to block 99 of each file.
int scriptedLooperBlock = 0;
LiveTracks::LiveTracksModule* scriptedLooperTarget = nullptr; // its frames are tried mid-transcription
bool scriptedLooperPassedThrough = true;
struct ScriptedLooperTracker : VoderirModule
{
    explicit ScriptedLooperTracker(ModuleAPI& api) : VoderirModule(api, 0, PanelTexturesOnly {}) {}
    // Called once per block of the file. While a target is set, each call also pushes a frame
    // through the busy looper and expects the same pointer back. One failure keeps the flag false
    // for good, as it is not reset between cases.
    const VoderirFrame* ProcessAudio(SignalBuffer&, const VoderirFrame*) override
    {
        frame.voices.Clear();
        const int b = scriptedLooperBlock++;
        if (scriptedLooperTarget != nullptr)
            scriptedLooperPassedThrough = scriptedLooperPassedThrough && scriptedLooperTarget->IsBusy()
                                          && scriptedLooperTarget->ProcessFrame(&frame) == &frame;
        if (b >= 10 && b < 100)
        {
            VoderirFrame::Voice v(424242, 50, 1.0f, 50.0f, false, 0);
            // The length of 5.8 ms matches blocks of 256 samples at 44100 Hz.
            v.Update(50.0f, 30.0f, 0.1f, 5.8f);
            frame.voices.AddVoice(v);
        }
        return &frame;
    }
    VoderirFrame frame;
};

// Writes a mono 16-bit sine into the user data folder. An old file is deleted first because a JUCE
// output stream continues at the end of an existing one. The writer owns the stream and completes
// the file when it is destroyed at the end of the function.
void WriteLooperWav(const char* name, double seconds)
{
    const juce::File file = GetUserDataFile().getChildFile(name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(1, int(seconds * 44100.0));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 0.3f * std::sin(float(i) * 0.05f));
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

TEST(LooperPlayback, AudioFileTranscriptionWithAScriptedTracker)
{
    const auto previous = LiveTracks::SetTranscriptionTrackerFactory(
        [](ModuleAPI& api) -> std::unique_ptr<VoderirModule> { return std::make_unique<ScriptedLooperTracker>(api); });
    WriteLooperWav("looper ten.wav", 10.0);
    WriteLooperWav("looper sixty.wav", 60.0);
    struct Case { const char* name; int blocks; };
    // Ten seconds are 441000 samples, or 1722 whole blocks of 256; the partial block is dropped.
    // Sixty seconds would be 10335 blocks and stop at the limit of 8000. A missing file leaves the
    // tracker uncalled and the loop empty.
    for (const Case c : { Case { "looper ten.wav", 1722 }, Case { "looper sixty.wav", 8000 }, Case { "looper missing.wav", 0 } })
    {
        scriptedLooperBlock = 0;
        FakeModuleAPI api;
        api.playHead.tempo = 96;
        LooperPlaybackProbe<LooperModule> m(api, LoadData {});
        ASSERT_TRUE(api.Connect(4, 2, 0, 10));
        api.playHead.playing = 1;
        for (int i = 0; i < VoderirModule::kNumParameters; ++i) // playback on: an idle looper would answer its own frame
            api.Row(api.process, 0)[i] = api.Row(api.edit, 0)[i];
        // The target is set just around the load, which finishes before it returns, so the tracker
        // never calls a looper of another case.
        scriptedLooperTarget = &m;
        m.LoadAudioFile(c.name);
        scriptedLooperTarget = nullptr;
        EXPECT_TRUE(scriptedLooperPassedThrough) << "busy: frames pass through untouched";
        EXPECT_FALSE(m.IsBusy());
        EXPECT_EQ(m.LoopLength(), c.blocks) << c.name;
        EXPECT_EQ(scriptedLooperBlock, c.blocks);
        EXPECT_EQ(api.Row(api.edit, 0)[10].kind, int(ModulationDesc::CABLE)) << "a cable stays";
        EXPECT_TRUE(api.messages.empty());
        if (c.blocks == 0)
            continue;
        ASSERT_EQ(m.PhraseCount(), 1);
        // The voice appears at block 10 and the phrase begins four steps earlier, at 6. It sounds
        // in blocks 10 to 99, which makes 90 steps.
        EXPECT_EQ(m.PhraseAt(0).start, 6);
        EXPECT_EQ(m.PhraseAt(0).count, 90);
        EXPECT_EQ(m.RecordedRate(), 44100);
        EXPECT_DOUBLE_EQ(m.RecordedBpm(), 96.0);
    }
    // The factory is shared by the whole program, so the former one is put back for later tests.
    LiveTracks::SetTranscriptionTrackerFactory(previous);
}
} // namespace
