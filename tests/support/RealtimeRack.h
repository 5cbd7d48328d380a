#pragma once
// The rack the real-time checks run in the real processor: the guitar tracker, a chain whose
// frames carry controller changes, a Sustain whose kind the editor keeps changing, a Test Synth,
// two Reverbs, a Cabinet, a Tube Amp, a DoridArav and an Expressor. Blocks run on a thread of their own as fast as they go, fed a looped guitar
// line and two controller changes per block, while the calling thread runs the editor's frames
// with the rack page open (the page commits the edit table every frame).
#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/notes/SustainModule.h"
#include "support/FrameDriver.h"
#include "support/PluckedStrings.h"
#include "ui/rack/Rack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class RealtimeRack
{
public:
    static constexpr int kChain = 5, kSustain = 6, kSynth = 7, kFirstReverb = 8, kSecondReverb = 9;
    static constexpr int kCabinet = 10, kTubeAmp = 11, kDoridArav = 12, kExpressor = 20;
    static constexpr int kFramesPerSustainChange = 15;

    explicit RealtimeRack(FrameDriver& d) : driver(d) {}

    StrandelInterface& Interface() { return driver.processor.GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }

    // Writes the patch into the folder (unpacked: a folder named like the patch holding its text)
    // and loads it through the command queue; false when its modules are not in place in time.
    bool Load(const juce::File& folder)
    {
        const juce::File file = folder.getChildFile("Realtime Rack.patch");
        file.createDirectory();
        file.getChildFile(file.getFileName()).replaceWithText("\"Realtime Rack\" : Patch\n{\n"
                             "   host 1 : \"Strandel 3\"\n   {\n   }\n"
                             "   host 5 : Chain\n   {\n   }\n"
                             "   host 6 : Sustain\n   {\n      kind : piano\n   }\n"
                             "   host 7 : \"Test Synth\"\n   {\n   }\n"
                             "   host 8 : Reverb\n   {\n   }\n"
                             "   host 9 : Reverb\n   {\n   }\n"
                             "   host 10 : Cabinet\n   {\n   }\n"
                             "   host 11 : \"Tube Amp\"\n   {\n   }\n"
                             "   host 12 : DoridArav\n   {\n   }\n"
                             "   host 20 : \"Halvard Expressor\"\n   {\n   }\n"
                             "}\n");
        StrandelInterface& itf = Interface();
        auto* command = new LoadPatchCommand(file.getFullPathName().toStdString());
        command->itf = &itf;
        itf.PushCommand(StrandelInterface::Queue::B, command);
        for (int waited = 0; waited < 30000; waited += 10)
        {
            FrameDriver::Pump(10);
            if (itf.IsCommandQueueIdle() && Sustain() != nullptr && AllInPlace())
                return true;
        }
        return false;
    }

    bool AllInPlace()
    {
        for (int slot : { int(VoderirPlayer::kTrackerSlot), kSecondReverb, kCabinet, kTubeAmp, kDoridArav, kExpressor })
            if (Player().GetProcessor(slot) == nullptr)
                return false;
        return true;
    }

    SustainModule* Sustain()
    {
        auto* host = dynamic_cast<ModuleHostProcessor*>(Player().GetProcessor(kSustain).get());
        return host != nullptr ? dynamic_cast<SustainModule*>(host->GetModule()) : nullptr;
    }

    // Runs seconds of audio time in blocks; audioStart and audioEnd run on the audio thread just
    // before the first block and just after the last.
    void Run(double seconds, const std::function<void()>& audioStart, const std::function<void()>& audioEnd)
    {
        driver.FeedAudio(true); // prepares the processor
        driver.FeedAudio(false); // the blocks run on the audio thread below, not after each frame
        const std::vector<float> guitar = GuitarLine();
        std::atomic<bool> finished { false };
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, FrameDriver::audioBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(4096);
            const int blocks = int(seconds * FrameDriver::audioRate / FrameDriver::audioBlock);
            size_t at = 0;
            audioStart();
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < FrameDriver::audioBlock; ++i, at = (at + 1) % guitar.size())
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, guitar[at]);
                midi.clear();
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, b % 128), 0);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 11, (b * 7) % 128), 64);
                driver.processor.processBlock(buffer, midi);
            }
            audioEnd();
            finished = true;
        });
        while (! finished.load())
        {
            driver.Frame();
            if (++frames % kFramesPerSustainChange == 0)
                ChangeSustain(frames / kFramesPerSustainChange);
        }
        audio.join();
    }

    int Frames() const { return frames; }
    bool RackPageOpen() const
    {
        const auto* rack = driver.TopAs<Rack>();
        return rack != nullptr && rack->GetChild() != nullptr;
    }

private:
    // The editor's side: the sustain goes on, then a new kind is chosen (which switches it off).
    void ChangeSustain(int step)
    {
        SustainModule* sustain = Sustain();
        if (sustain == nullptr || sustain->GetModulations() == nullptr)
            return;
        if (step % 2 == 0)
            sustain->GetModulations()[SustainModule::kSwitch].SetValue(1.0);
        else
            sustain->GetSelector().Choose((step / 2) % 3);
    }

    // Four seconds of chords and single notes, looped.
    static std::vector<float> GuitarLine()
    {
        std::vector<Pluck> plucks;
        const int chords[][3] = { { 40, 47, 52 }, { 45, 52, 57 }, { 50, 57, 62 }, { 43, 50, 55 } };
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
            {
                Pluck p;
                p.onset = c * 1.0 + k * 0.02;
                p.note = chords[c][k];
                p.duration = 0.8;
                plucks.push_back(p);
            }
        return RenderPlucks(plucks, FrameDriver::audioRate, 4.0);
    }

    FrameDriver& driver;
    int frames = 0;
};
