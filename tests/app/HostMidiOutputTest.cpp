// The MIDI a host receives from the processor: every event at the start of the frame that made it
// inside the host block, and nothing lost at big host blocks.
#include "app/St2AudioProcessor.h"
#include "engine/MidiBufferRoom.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/NextVoiceId.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr int kRate = 44100;

// JUCE's VST3 wrapper reserves this much for the plug-in's outgoing MIDI.
constexpr int kWrapperMidiBytes = 2048;

struct PluginProgram
{
    explicit PluginProgram(int block) : block(block)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay(kRate, block);
        host.ensureSize(kWrapperMidiBytes);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }

    // One chain holding the module of slot.
    void Chain(int slot)
    {
        const int id = Player().GetSlotInfo(slot)->hostId.load();
        Player().ChangeLayout([id](RackLayoutNode& root) {
            root.ClearChildren();
            root.InsertChild(0).InsertChild(0).SetValue(id);
        });
    }
    void Place(int slot, std::shared_ptr<VSTHostProcessor> p)
    {
        Player().GetPluginManager(slot)->Install(std::move(p));
        Player().GetSlotInfo(slot)->hostId = 50000 + slot;
        Player().GetSlotInfo(slot)->slotIndex = slot;
    }

    // One host block of a quiet tone; the MIDI it gave the host.
    const juce::MidiBuffer& Block(int n)
    {
        juce::AudioBuffer<float> buffer(2, n);
        for (int i = 0; i < n; ++i)
            buffer.setSample(0, i, 0.1f * std::sin(float(i) * 0.05f));
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
        host.clear(); // the wrapper's buffer, cleared and handed in again every block
        processor->processBlock(buffer, host);
        return host;
    }

    int block;
    std::unique_ptr<St2AudioProcessor> processor;
    juce::MidiBuffer host;
};

// An effect that sends, every frame, a controller carrying the frame's number.
class FrameCounter : public TestRackProcessor
{
public:
    explicit FrameCounter(VoderirEngine& e) : engine(e) { out.ensureSize(64); }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        out.clear();
        out.addEvent(juce::MidiMessage::controllerEvent(1, 20, frames / 128), 0);
        out.addEvent(juce::MidiMessage::controllerEvent(1, 21, frames % 128), 0);
        ++frames;
        engine.SendMidiBuffer(out);
        return TestRackProcessor::ProcessAudio(audio, frame);
    }
    VoderirEngine& engine;
    juce::MidiBuffer out;
    int frames = 0;
};

// A tracker with six voices that bend every frame; every few hundred frames one voice is
// replaced by a new note, and after `endAt` frames all fall silent.
class BendingTracker : public TestRackProcessor
{
public:
    explicit BendingTracker(int endAtFrame) : endAt(endAtFrame)
    {
        emits = true;
        for (int v = 0; v < 6; ++v)
            Start(v);
    }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        ++frames;
        if (frames >= endAt)
            emitted.voices.Clear();
        else if (frames % 150 == 0)
            Replace(int(frames / 150) % 6);
        for (int i = 0; i < emitted.voices.LiveCount(); ++i)
        {
            auto& v = emitted.voices.voices[i];
            const float wobble = 0.4f * std::sin(0.07f * float(frames + 11 * i));
            v.Update(float(v.note) + wobble, 70.0f + 20.0f * wobble, 0.5f, 2.9f);
        }
        TestRackProcessor::ProcessAudio(audio, frame);
        return &emitted;
    }

private:
    void Start(int v)
    {
        const int note = 40 + 5 * v + (frames / 150) % 7;
        emitted.voices.AddVoice(VoderirFrame::Voice(NextVoiceId++, note, 90.0f, float(note), false, 0));
    }
    void Replace(int v)
    {
        emitted.voices.RemoveVoiceAt(v);
        Start(v);
    }
    int endAt, frames = 0;
};
} // namespace

// A 1024-sample block holds eight frames: each frame's events sit at its start; with blocks that
// do not divide into frames, at the start of the frame's input inside the block (0 for a frame
// whose input began in the block before).
TEST(HostMidiOutput, EventPositionsInsideAHostBlockMatchTheProducingFrame)
{
    for (const int block : { 1024, 1000 })
    {
        PluginProgram program(block);
        auto counter = std::make_shared<FrameCounter>(program.Interface().GetEngine());
        program.Place(6, counter);
        program.Chain(6);
        program.host.ensureSize(16 * 1024);
        int64_t blockStart = 0;
        int seen = 0;
        for (int b = 0; b < 12; ++b, blockStart += block)
        {
            int high = 0, previous = -1;
            for (const auto meta : program.Block(block))
            {
                const auto m = meta.getMessage();
                if (! m.isController())
                    continue;
                if (m.getControllerNumber() == 20)
                {
                    high = m.getControllerValue();
                    continue;
                }
                const int frame = high * 128 + m.getControllerValue();
                const int64_t expected = std::max<int64_t>(0, int64_t(frame) * 128 - blockStart);
                EXPECT_EQ(meta.samplePosition, expected) << "block size " << block << ", frame " << frame;
                EXPECT_GT(frame, previous) << "in order";
                previous = frame;
                ++seen;
            }
        }
        EXPECT_EQ(seen, counter->frames) << "block size " << block;
    }
}

TEST(HostMidiOutput, BigHostBlocksWithSixBendingMpeVoicesLoseNoNoteOff)
{
    constexpr int kBlock = 4096;
    const int blocks = 30 * kRate / kBlock;
    const int frames = blocks * kBlock / 128;
    PluginProgram program(kBlock);
    program.Place(1, std::make_shared<BendingTracker>(frames - 200));
    std::string error;
    ASSERT_EQ(program.Interface().CreateModule(error, 6, "MIDI Output", {}, false), "") << error;
    program.Chain(6);

    std::map<std::pair<int, int>, int> sounding; // (channel, note) -> note-ons not yet ended
    int noteOns = 0, mostInABlock = 0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto& midi = program.Block(kBlock);
        EXPECT_LE(midi.data.size(), MidiBufferCapacity(midi));
        mostInABlock = std::max(mostInABlock, midi.getNumEvents());
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            if (m.isNoteOn())
            {
                ++sounding[{ m.getChannel(), m.getNoteNumber() }];
                ++noteOns;
            }
            else if (m.isNoteOff())
                --sounding[{ m.getChannel(), m.getNoteNumber() }];
        }
    }
    EXPECT_GT(noteOns, 60);
    EXPECT_GT(mostInABlock, kWrapperMidiBytes / MidiBufferEventBytes(3)) << "more than the wrapper's own buffer holds";
    for (const auto& [key, count] : sounding)
        EXPECT_EQ(count, 0) << "channel " << key.first << " note " << key.second;
    EXPECT_EQ(program.Interface().GetEngine().GetMidiOutputDrops(), 0);
    EXPECT_EQ(program.Interface().GetEngine().GetMidiOutputQueue().GetNumReady(), 0);
}
