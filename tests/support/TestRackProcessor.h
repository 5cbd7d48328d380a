/*
 * Provides configurable doubles for both sides of the player: processors that sit in rack slots,
 * and the output stage that runs those slots. A test sets a processor's public fields to choose
 * its answers, then reads back the counters and last-seen values. The stage passes frames from
 * slot to slot in ProcessRange, while Process records its arguments, copies the input to the
 * output and runs its own slot range on that copy. TrackerVoice builds voices for the frames.
 */
#pragma once
// Rack processors and an output stage for driving the player in tests and benchmarks: a fake
// tracker that answers every audio step with a given note frame, a fake effect that scales its
// audio, and a stage that runs a range of slots and hands the result back as stereo.
#include "engine/PluginManager.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/JUCEVSTHostProcessor.h"
#include "modules/framework/VoderirFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TestRackProcessor : public JUCEVSTHostProcessor
{
public:
    TestRackProcessor() : JUCEVSTHostProcessor(moduleHostProcessor) {}
    ~TestRackProcessor() override
    {
        // Runs while this object's members still exist, so a test can observe when its owner lets
        // go of it.
        if (onDestroy)
            onDestroy();
    }

    std::string GetName() override { return "Test"; }
    int GetNumPrograms() override { return 1; }
    std::string GetProgramName(int) override { return "default"; }
    void SetCurrentProgram(int) override {}
    int GetNumParameters() override { return 0; }
    std::string GetParameterName(int) override { return {}; }
    double GetParameter(int) override { return 0.0; }
    void SetParameter(int, double) override {}
    bool LoadBinary(const uint8_t*, int) override { return false; }
    int ReservedValue33() override { return 0; }
    int ReservedValue34() override { return 0; }
    void SaveBinary(ByteBuffer&) override {}
    void GetDescription(juce::PluginDescription&) override {}

    void SetSampleRate(double rate, int blockSize) override
    {
        prepareCalls.push_back({ rate, blockSize });
        prepared = true;
    }
    std::string LoadResource(const std::string& path) override { return "resource " + path; }
    bool LoadState(const LoadData&) override { return loadStateResult; }
    bool GetToneSettings(ToneSettings& out) override
    {
        // Without a tone callback the processor reports that it has no settings and leaves out
        // untouched.
        if (!tone)
            return false;
        tone(out);
        return true;
    }

    // Records the audio as it arrives, before the gain changes it. The answer is chosen in order:
    // emits wins over answersFrame, and with both false the result is null, which ProcessRange
    // takes as "keep the previous frame" when a slot returns it.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        ++audioCalls;
        seenKind = audio.kind;
        seenCount = audio.count;
        // seenLanes keeps its earlier value when a later step brings another kind, so read it
        // together with seenKind.
        if (audio.kind == Lanes)
            seenLanes = *audio.AsLanes();
        if (gain != 1.0f)
            audio.ApplyGain(gain);
        if (emits)
            return &emitted;
        return answersFrame ? frame : nullptr;
    }

    std::vector<std::pair<double, int>> prepareCalls;
    std::function<void()> onDestroy;
    std::function<void(ToneSettings&)> tone;
    bool loadStateResult = true;
    bool emits = false;       // a tracker: answers with `emitted`
    bool answersFrame = true; // an effect: hands the frame on
    float gain = 1.0f;
    VoderirFrame emitted;
    // Atomic so that a test thread can poll the count while another thread runs the audio steps.
    std::atomic<int> audioCalls { 0 };
    int seenKind = -1, seenCount = -1;
    LaneBlock seenLanes {};
};

// Runs slots first..last on a mono copy of the input and returns their audio as stereo; records
// what the player handed over.
class TestOutputStage : public VoderirPlayer::OutputProcessing
{
public:
    // The defaults, 2 to 1, form an empty range: Process then only copies input to output.
    TestOutputStage(int firstSlot = 2, int lastSlot = 1) : first(firstSlot), last(lastSlot) {}

    void Prepare(double rate, int blockSize) override { prepareCalls.push_back({ rate, blockSize }); }

    // Each slot gets the newest frame, first through ProcessFrame and then through ProcessAudio; a
    // null answer leaves the frame as it was. The audio buffer is local, so only the frame reaches
    // the caller.
    const VoderirFrame* ProcessRange(int from, int to, VoderirPlayer& player, const VoderirFrame* frame,
                                     int length, int rate) override
    {
        // Blocks longer than a signal buffer's capacity are refused before one is built.
        if (length > kMaxSignalSamples)
            return nullptr;
        SignalBuffer buffer(length);
        for (int s = from; s <= to; ++s)
        {
            auto* slot = player.GetPluginManager(s);
            if (const auto* r = slot->ProcessFrame(rate, length, frame))
                frame = r;
            if (const auto* a = slot->ProcessAudio(buffer, rate, frame))
                frame = a;
        }
        return frame;
    }

    void Process(VoderirPlayer& player, SignalBuffer& input, SignalBuffer& output, const VoderirFrame& frame,
                 const ToneSettings* toneRecord, int rate, int32_t& flags, bool split) override
    {
        ++calls;
        inputKind = input.kind;
        inputCount = input.count;
        // Read before CopyTo and the slots touch the output, so these show the state the player
        // handed over.
        outputKindOnEntry = output.kind;
        outputCountOnEntry = output.count;
        tone = toneRecord;
        splitInput = split;
        // flags is a reference, but this stage only reads it.
        flagsSeen = flags;
        numVoices = frame.voices.numVoices;
        // Clearing first keeps an earlier stereo block out of inputRight when this block is summed
        // to mono into inputLeft alone.
        std::fill(std::begin(inputLeft), std::end(inputLeft), 0.0f);
        std::fill(std::begin(inputRight), std::end(inputRight), 0.0f);
        if (input.kind == Stereo)
        {
            const auto* s = input.AsStereo();
            std::copy(s->left, s->left + kMaxSignalSamples, inputLeft);
            std::copy(s->right, s->right + kMaxSignalSamples, inputRight);
        }
        else
            input.SumToMono(inputLeft);

        input.CopyTo(output);
        // The slots' returned frames are ignored here: every slot in the range gets the frame
        // passed to Process.
        for (int s = first; s <= last; ++s)
            player.GetPluginManager(s)->ProcessAudio(output, rate, &frame);
    }

    int first, last;
    std::vector<std::pair<double, int>> prepareCalls;
    int calls = 0;
    int inputKind = -1, inputCount = -1, outputKindOnEntry = -1, outputCountOnEntry = -1;
    // Stored as a pointer, not a copy: read it only while the player's record still exists.
    const ToneSettings* tone = nullptr;
    bool splitInput = false;
    int32_t flagsSeen = 0;
    int numVoices = -1;
    float inputLeft[kMaxSignalSamples] = {}, inputRight[kMaxSignalSamples] = {};
};

// A voice of a tracker frame with the given id and newest pitch, level and brightness.
inline VoderirFrame::Voice TrackerVoice(int id, float pitch, float level = 80.0f, float brightness = 0.5f)
{
    // The integer note drops the fraction, so pitch 60.7 gives note 60, while the voice and its
    // update still receive 60.7.
    VoderirFrame::Voice v(id, int(pitch), level, pitch, false, 0);
    v.Update(pitch, level, brightness, 2.9f);
    return v;
}
