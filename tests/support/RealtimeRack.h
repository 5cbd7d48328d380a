#pragma once
// The rack the real-time checks run in the real processor: the guitar tracker, a chain whose
// frames carry controller changes, a Sustain whose kind the editor keeps changing, a Test Synth,
// two Reverbs, a Cabinet, a Tube Amp, a DoridArav, an XY Pad, a Sequencer, a MIDI Device learning
// from a port that floods it, a MIDI Output to an open port, an SFZ sampler, a Looper the editor
// keeps recording and stopping, and an Expressor. Blocks run on a thread of their own as fast as
// they go, fed a looped guitar line and two controller changes per block, while the calling
// thread runs the editor's frames with the rack page open (the page commits the edit table every
// frame) and the rack is saved every 200 ms: on a thread of its own, or (savesOnOwnThread false)
// between the editor's frames, as a host asking on the message thread does.
#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/looper/LooperModules.h"
#include "modules/midi/MIDIDeviceModule.h"
#include "modules/midi/MIDIOutputModule.h"
#include "modules/notes/SustainModule.h"
#include "engine/PluginManager.h"
#include "support/FrameDriver.h"
#include "support/PluckedStrings.h"
#include "support/RealtimeMidiPorts.h"
#include "ui/rack/Rack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class RealtimeRack
{
public:
    static constexpr int kChain = 5, kSustain = 6, kSynth = 7, kFirstReverb = 8, kSecondReverb = 9;
    static constexpr int kCabinet = 10, kTubeAmp = 11, kDoridArav = 12, kXYPad = 13, kSequencer = 14;
    static constexpr int kMidiDevice = 15, kMidiOutput = 16, kSampler = 17, kLooper = 18, kExpressor = 20;
    static constexpr int kFramesPerSustainChange = 15;
    static constexpr int kFramesPerRecordChange = 40;

    // The MIDI modules are made on the rack's own ports; every other module as the program makes it.
    explicit RealtimeRack(FrameDriver& d) : driver(d)
    {
        PluginManager::SetProcessorFactory([](ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& d,
                                                  const LoadData* state, int host, std::string& error) -> VSTHostProcessor* {
            const LoadData none;
            const LoadData& data = state != nullptr ? *state : none;
            if (api != nullptr && d.fileOrIdentifier == "MIDI Device")
                return new OnPorts<MIDIDeviceModule>(*api, host, "MIDI Device", data, Ports());
            if (api != nullptr && d.fileOrIdentifier == "MIDI Output")
                return new OnPorts<MIDIOutputModule>(*api, host, "MIDI Output", engine, data, Ports());
            return CreateProcessor(api, engine, d, state, host, error);
        });
    }
    ~RealtimeRack() { InstallModuleFactory(); }

    StrandelInterface& Interface() { return driver.processor.GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }

    // Writes the patch into the folder (unpacked: a folder named like the patch holding its text)
    // and loads it through the command queue; false when its modules are not in place in time.
    bool Load(const juce::File& folder)
    {
        const juce::File instrument = WriteInstrument(folder);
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
                             "   host 13 : \"XY Pad\"\n   {\n   }\n"
                             "   host 14 : Sequencer\n   {\n      switch : 1.00\n   }\n"
                             "   host 15 : \"MIDI Device\"\n   {\n      device : \"Flood\"\n"
                             "      cc1 : Modulation\n      {\n         cc : 0\n      }\n   }\n"
                             "   host 16 : \"MIDI Output\"\n   {\n   }\n"
                             "   host 17 : \"" + instrument.getFullPathName() + "\"\n   {\n   }\n"
                             "   host 18 : Looper\n   {\n   }\n"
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
        for (int slot : { int(VoderirPlayer::kTrackerSlot), kSecondReverb, kCabinet, kTubeAmp, kDoridArav, kXYPad,
                          kSequencer, kMidiDevice, kMidiOutput, kSampler, kLooper, kExpressor })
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
    void Run(double seconds, const std::function<void()>& audioStart, const std::function<void()>& audioEnd,
             bool savesOnOwnThread = true)
    {
        driver.FeedAudio(true); // prepares the processor
        driver.FeedAudio(false); // the blocks run on the audio thread below, not after each frame
        const std::vector<float> guitar = GuitarLine();
        std::atomic<bool> finished { false };
        const auto save = [this] {
            juce::MemoryBlock state;
            if (Interface().SavePatchToState("Realtime Rack", state))
                ++saves;
        };
        std::thread saver([&] {
            while (savesOnOwnThread && ! finished.load())
            {
                save();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        auto nextSave = std::chrono::steady_clock::now();
        std::thread audio([&] {
            Ports().received.audioThread = std::this_thread::get_id();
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
            if (frames % kFramesPerRecordChange == 0)
                ChangeRecord(frames / kFramesPerRecordChange);
            if (! savesOnOwnThread && std::chrono::steady_clock::now() >= nextSave)
            {
                save();
                nextSave += std::chrono::milliseconds(200);
            }
        }
        audio.join();
        saver.join();
    }

    int Frames() const { return frames; }
    int Saves() const { return saves.load(); }
    // For the whole program: the modules on them may outlive the rack object.
    static RealtimeMidiPorts& Ports()
    {
        static RealtimeMidiPorts ports;
        return ports;
    }
    template <typename Module>
    Module* ModuleIn(int slot)
    {
        auto* host = dynamic_cast<ModuleHostProcessor*>(Player().GetProcessor(slot).get());
        return host != nullptr ? dynamic_cast<Module*>(host->GetModule()) : nullptr;
    }
    bool RackPageOpen() const
    {
        const auto* rack = driver.TopAs<Rack>();
        return rack != nullptr && rack->GetChild() != nullptr;
    }

private:
    // A built-in MIDI module of the given name, made on the rack's ports.
    template <typename Module>
    struct OnPorts : ModuleHostProcessor
    {
        template <typename... Args>
        OnPorts(ModuleAPI& api, int host, const char* name, Args&&... args) : ModuleHostProcessor(api, name, name, host)
        {
            BuildModule<Module>(std::forward<Args>(args)...);
        }
    };

    // A looped tone and the instrument that plays it over the whole keyboard.
    static juce::File WriteInstrument(const juce::File& folder)
    {
        juce::AudioBuffer<float> tone(1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.3f * std::sin(2.0f * 3.14159265f * 261.6256f * float(i) / 44100.0f));
        const juce::File wav = folder.getChildFile("tone.wav");
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(wav.createOutputStream().release(), 44100, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
        writer.reset();
        const juce::File sfz = folder.getChildFile("rack.sfz");
        sfz.replaceWithText("<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous "
                            "loop_start=0 loop_end=44099\n");
        return sfz;
    }

    // The editor's side: the looper's record switch goes on and off, each stop closing its take.
    void ChangeRecord(int step)
    {
        auto* looper = ModuleIn<LooperModule>(kLooper);
        if (looper != nullptr && looper->GetModulations() != nullptr)
            looper->GetModulations()[LooperModule::kRecord].SetValue(step % 2 == 0 ? 1.0 : 0.0);
    }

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
    std::atomic<int> saves { 0 };
};
