#pragma once
// The rack the real-time checks run in the real processor: the guitar tracker, a chain whose
// frames carry controller changes, a Sustain whose kind the editor keeps changing (its release
// cabled from the MIDI Device), a Test Synth, two Reverbs, a Cabinet, a Tube Amp, a DoridArav, an
// XY Pad, a Sequencer, a MIDI Device learning from a port that floods it, a MIDI Output to an
// open port, an SFZ sampler holding eight notes, a Looper the editor keeps recording and stopping
// (eight tracks a take), an Expressor and the patch settings, whose tempo the list page keeps
// choosing. Blocks run on a thread of their own as fast as they go, fed a looped guitar line and
// two controller changes per block, while the calling thread runs the editor's frames with the
// rack page open (the page commits the edit table every frame), the rack is saved every 200 ms
// on a thread of its own and another thread reloads the cabled MIDI Device with its state.
// The editor's stand-in edits take the locks the pages take: a panel's the module's, a selector
// page's the player lock (tried, as the page does).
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
#include "modules/samplers/SFZSamplerModule.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "app/TreeTextReader.h"
#include "ui/patches/PatchSettingsModule.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/SignalBuffer.h"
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
    static constexpr int kPatchSettings = 34;
    static constexpr int kFramesPerSustainChange = 15;
    static constexpr int kFramesPerRecordChange = 40;
    static constexpr int kFramesPerTempoChange = 7;
    static constexpr int kHeldNotes = 8;
    // The MIDI Device's state, as the patch holds it and each reload gives it back.
    static constexpr const char* kMidiDeviceState = "      device : \"Flood\"\n"
                                                    "      cc1 : Modulation\n      {\n         cc : 0\n      }\n"
                                                    "      cc2 : Modulation\n      {\n         cc : 21\n      }\n";
    // The Sustain's release reads the MIDI Device's second controller.
    static constexpr int kCabledParameter = 1;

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
            if (api != nullptr && d.fileOrIdentifier.endsWithIgnoreCase(".sfz"))
                return new HeldNotesSampler(*api, host, d.fileOrIdentifier, data, engine.GetAudioFormatManager());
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
                             "   host 6 : Sustain\n   {\n      kind : piano\n"
                             "      release : Cable\n      {\n         host : 15\n         parameter : 1\n      }\n   }\n"
                             "   host 7 : \"Test Synth\"\n   {\n   }\n"
                             "   host 8 : Reverb\n   {\n   }\n"
                             "   host 9 : Reverb\n   {\n   }\n"
                             "   host 10 : Cabinet\n   {\n   }\n"
                             "   host 11 : \"Tube Amp\"\n   {\n   }\n"
                             "   host 12 : DoridArav\n   {\n   }\n"
                             "   host 13 : \"XY Pad\"\n   {\n   }\n"
                             "   host 14 : Sequencer\n   {\n      switch : 1.00\n   }\n"
                             "   host 15 : \"MIDI Device\"\n   {\n" + juce::String(kMidiDeviceState) + "   }\n"
                             "   host 16 : \"MIDI Output\"\n   {\n   }\n"
                             "   host 17 : \"" + instrument.getFullPathName() + "\"\n   {\n   }\n"
                             "   host 18 : Looper\n   {\n   }\n"
                             "   host 20 : \"Halvard Expressor\"\n   {\n   }\n"
                             "   host 34 : \"Patch Settings\"\n   {\n   }\n"
                             "}\n");
        StrandelInterface& itf = Interface();
        auto* command = new LoadPatchCommand(file.getFullPathName().toStdString());
        command->itf = &itf;
        itf.PushCommand(StrandelInterface::Queue::B, command);
        for (int waited = 0; waited < 30000; waited += 10)
        {
            FrameDriver::Pump(10);
            if (itf.IsCommandQueueIdle() && Sustain() != nullptr && AllInPlace())
            {
                StartTransport();
                ChooseSamplerGroup();
                return true;
            }
        }
        return false;
    }

    bool AllInPlace()
    {
        for (int slot : { int(VoderirPlayer::kTrackerSlot), kSecondReverb, kCabinet, kTubeAmp, kDoridArav, kXYPad,
                          kSequencer, kMidiDevice, kMidiOutput, kSampler, kLooper, kExpressor, kPatchSettings })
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
    // before the first block and just after the last. The MIDI Device is reloaded reloads times,
    // one reload every blocksPerReload blocks (0: one after the other); the blocks go on until
    // all are done and half the run's blocks after the last.
    void Run(double seconds, const std::function<void()>& audioStart, const std::function<void()>& audioEnd,
             int reloads = 0, int blocksPerReload = 0)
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
            while (! finished.load())
            {
                save();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        std::atomic<int> blocksRun { 0 };
        std::thread reloader([&] {
            for (int next = blocksPerReload; ! finished.load() && reloaded < reloads;)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (blocksRun.load() < next)
                    continue;
                if (! ReloadMidiDevice())
                    continue;
                if (reloaded.load() + 1 == reloads)
                    lastReloadBlock = blocksRun.load(); // before the count the blocks read
                ++reloaded;
                next = blocksRun.load() + blocksPerReload;
            }
        });
        std::thread audio([&] {
            Ports().received.audioThread = std::this_thread::get_id();
            juce::AudioBuffer<float> buffer(2, FrameDriver::audioBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(4096);
            const int blocks = int(seconds * FrameDriver::audioRate / FrameDriver::audioBlock);
            size_t at = 0;
            audioStart();
            // After the last reload, half the run again: the last MIDI Device learns and plays. A
            // bound on the wait for the reloads, which another thread's locks may hold up.
            const auto more = [&](int b) {
                const bool reloadsDone = reloaded.load() >= reloads;
                return b < 4 * blocks && (b < blocks || ! reloadsDone || b < lastReloadBlock.load() + blocks / 2);
            };
            for (int b = 0; more(b); ++b, ++blocksRun)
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
            if (frames % kFramesPerTempoChange == 0)
                ChangeTempo(frames / kFramesPerTempoChange);
            CountRecordingTracks();
        }
        audio.join();
        saver.join();
        reloader.join();
    }

    int Frames() const { return frames; }
    int Saves() const { return saves.load(); }
    int Reloads() const { return reloaded.load(); }
    int LastReloadBlock() const { return lastReloadBlock.load(); }
    int TempoChoices() const { return tempoChoices; }
    // The most Looper tracks the editor saw recording at once, and how many takes it saw end
    // with none left recording after all of them had been.
    int MostTracksRecording() const { return mostTracksRecording; }
    int TakesOfAllTracksClosed() const { return takesOfAllTracksClosed; }
    // The sampler's blocks since it was built and those among them without a sound.
    static std::atomic<int>& SamplerBlocks()
    {
        static std::atomic<int> blocks { 0 };
        return blocks;
    }
    static std::atomic<int>& SilentSamplerBlocks()
    {
        static std::atomic<int> blocks { 0 };
        return blocks;
    }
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
    // The rack's sampler plays eight notes of its own for as long as it is in the rack and hands
    // them on (the Looper after it records them as eight tracks); it counts the blocks it sends
    // without a sound.
    struct HeldNotesSampler : SFZSamplerProcessor
    {
        HeldNotesSampler(ModuleAPI& api, int host, const juce::String& file, const LoadData& data,
                         juce::AudioFormatManager& formats)
            : SFZSamplerProcessor(api, host, file, data, formats)
        {
            for (int k = 0; k < kHeldNotes; ++k)
            {
                VoderirFrame::Voice v(NextVoiceId++, 48 + 3 * k, 100.0f, float(48 + 3 * k), false, 0);
                v.SetLevel(100.0f);
                v.SetBrightness(0.5f);
                held.voices.AddVoice(v);
            }
        }
        const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override
        {
            SFZSamplerProcessor::ProcessFrame(frame);
            held.durationInMs = frame != nullptr ? frame->durationInMs : held.durationInMs;
            held.playHead = frame != nullptr ? frame->playHead : held.playHead;
            for (int i = 0; i < held.voices.LiveCount(); ++i)
                ++held.voices.voices[i].age;
            return &held;
        }
        // A chain hands its members' audio steps the frame of its last member: the notes are its own.
        const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame*) override
        {
            const VoderirFrame* out = SFZSamplerProcessor::ProcessAudio(audio, &held);
            if (audio.kind == Stereo)
            {
                const auto* block = static_cast<const StereoBlock*>(audio.payload);
                float peak = 0.0f;
                for (int i = 0; i < block->count; ++i)
                    peak = std::max(peak, std::fabs(block->left[i]));
                SilentSamplerBlocks().fetch_add(peak == 0.0f ? 1 : 0);
                SamplerBlocks().fetch_add(1);
            }
            return out;
        }
        VoderirFrame held;
    };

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

    ModuleHostProcessor* HostIn(int slot)
    {
        return dynamic_cast<ModuleHostProcessor*>(Player().GetProcessor(slot).get());
    }

    // The editor's side: the looper's record switch goes on and off from its panel, each stop
    // closing its take.
    void ChangeRecord(int step)
    {
        ModuleHostProcessor* host = HostIn(kLooper);
        if (host == nullptr)
            return;
        const juce::ScopedLock panel(host->GetLock());
        auto* looper = dynamic_cast<LooperModule*>(host->GetModule());
        if (looper != nullptr && looper->GetModulations() != nullptr)
            looper->GetModulations()[LooperModule::kRecord].SetValue(step % 2 == 0 ? 1.0 : 0.0);
    }

    // The editor's side: the sustain goes on from its panel, then its selector page chooses a new
    // kind (which switches it off).
    void ChangeSustain(int step)
    {
        ModuleHostProcessor* host = HostIn(kSustain);
        if (host == nullptr)
            return;
        if (step % 2 == 0)
        {
            const juce::ScopedLock panel(host->GetLock());
            auto* sustain = dynamic_cast<SustainModule*>(host->GetModule());
            if (sustain != nullptr && sustain->GetModulations() != nullptr)
                sustain->GetModulations()[SustainModule::kSwitch].SetValue(1.0);
            return;
        }
        const juce::ScopedTryLock page(Player().GetPlayerLock());
        if (auto* sustain = dynamic_cast<SustainModule*>(host->GetModule()); page.isLocked() && sustain != nullptr)
            sustain->GetSelector().Choose((step / 2) % 3);
    }

    // The editor's side: the patch settings' play switch starts the transport the Looper records on.
    void StartTransport()
    {
        ModuleHostProcessor* host = HostIn(kPatchSettings);
        if (host == nullptr)
            return;
        const juce::ScopedLock panel(host->GetLock());
        if (auto* settings = dynamic_cast<PatchSettingsModule*>(host->GetModule()); settings != nullptr && settings->GetModulations() != nullptr)
            settings->GetModulations()[PatchSettingsModule::kPlay].SetValue(1.0);
    }

    // The editor's side: the sampler's group page chooses the instrument's one group for its
    // first layer (a patch that names no group loads none).
    void ChooseSamplerGroup()
    {
        const juce::ScopedTryLock page(Player().GetPlayerLock());
        if (auto* sampler = ModuleIn<SFZSamplerModule>(kSampler); page.isLocked() && sampler != nullptr)
            sampler->Layer(0).groupSelector->DoAction(1); // item 0 clears the layer
    }

    // The editor's side: the list page chooses a tempo for the patch settings.
    void ChangeTempo(int step)
    {
        const juce::ScopedTryLock page(Player().GetPlayerLock());
        auto* settings = ModuleIn<PatchSettingsModule>(kPatchSettings);
        if (page.isLocked() && settings != nullptr)
        {
            settings->GetBPMSelector().DoAction(60 + (step * 37) % 120);
            ++tempoChoices;
        }
    }

    // The editor's side: the Looper's tracks as its panels read them.
    void CountRecordingTracks()
    {
        auto* looper = ModuleIn<LooperModule>(kLooper);
        if (looper == nullptr)
            return;
        int recording = 0;
        for (int k = 0; k < LiveTracks::LiveTracksModule::kTracks; ++k)
            recording += looper->Track(k).voiceId.load() != 0 ? 1 : 0;
        mostTracksRecording = std::max(mostTracksRecording, recording);
        if (recording == LiveTracks::LiveTracksModule::kTracks)
            allTracksRecording = true;
        else if (recording == 0 && allTracksRecording)
        {
            allTracksRecording = false;
            ++takesOfAllTracksClosed;
        }
    }

    // As a patch load rebuilds a slot: under the player lock, the MIDI Device made again from its
    // state in its slot and its chain, and the cable into the Sustain drawn again (the new
    // module's rows are fresh, so the old cable went with the old module).
    bool ReloadMidiDevice()
    {
        StrandelInterface& itf = Interface();
        const std::string text = std::string("Module : {\n") + kMidiDeviceState + "}\n";
        const std::unique_ptr<TreeTextNode> tree = TreeTextReader::ParseText(text.c_str(), text.size());
        VoderirPlayer& player = Player();
        const juce::ScopedLock load(player.GetPlayerLock());
        const auto before = int32_t(player.GetSlotInfo(kMidiDevice)->hostId.load());
        std::string error;
        itf.CreateModule(error, kMidiDevice, "MIDI Device", LoadData { tree.get(), nullptr, nullptr }, true);
        ModuleHostProcessor* sustain = HostIn(kSustain);
        if (!error.empty() || sustain == nullptr)
            return false;
        // The chain names its members by id: it names the new module where the old one was.
        const auto after = int32_t(player.GetSlotInfo(kMidiDevice)->hostId.load());
        player.ChangeLayout([&](RackLayoutNode& live) {
            if (RackLayoutNode* node = before != 0 ? live.FindHost(before) : nullptr)
                node->SetValue(after);
        });
        sustain->GetModuleAPI().Connect(kMidiDevice, kCabledParameter, kSustain, SustainModule::kRelease);
        itf.RackChanged();
        return true;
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
    std::atomic<int> reloaded { 0 };
    std::atomic<int> lastReloadBlock { -1 };
    int tempoChoices = 0;
    int mostTracksRecording = 0, takesOfAllTracksClosed = 0;
    bool allTracksRecording = false;
};
