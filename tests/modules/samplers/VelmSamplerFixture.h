#pragma once
// What the instrument-description sampler tests share: a folder of test-written tones, SFZ and
// EXS24 sources and descriptions, and a module on a host with a frame to play it.

#include "EXSWriter.h"
#include "SFZSamplerRig.h"

#include "modules/samplers/VelmSamplerModule.h"

namespace velm_tests
{
using sfz_tests::SamplerHost;

// "tone.wav" (a looped A3 at 44.1 kHz) and sources whose regions all play it at their key centres.
struct SourceFolder
{
    ScratchFolder scratch;

    SourceFolder()
    {
        sfz_tests::WriteWav(scratch.Path("tone.wav"), { Tone(sfz_tests::NoteHz(57), 44100, 22050, 0.5) }, 44100, SF_FORMAT_PCM_16);
    }

    // An SFZ region over every key and strike, playing tone.wav at the given key centre.
    static std::string Region(int centre, const std::string& sample = "tone.wav")
    {
        return "<region> sample=" + sample + " lokey=0 hikey=127 lovel=1 hivel=127 pitch_keycenter="
               + std::to_string(centre) + " loop_start=0 loop_end=" + std::to_string(sfz_tests::KitFolder::LoopEnd(57, 44100))
               + "\n";
    }

    // groups: label and key centres of each, in order.
    std::string WriteSfz(const std::string& name, const std::vector<std::pair<std::string, std::vector<int>>>& groups,
                         const std::string& sample = "tone.wav")
    {
        std::string text;
        for (const auto& [label, centres] : groups)
        {
            text += "<group> group_label=" + label + "\n";
            for (int c : centres)
                text += Region(c, sample);
        }
        WriteText(Path(name), text);
        return Path(name);
    }

    // One group "Strings" with one zone at key 60 playing tone.wav.
    std::string WriteExs(const std::string& name)
    {
        EXSWriter w("SOBT");
        w.Chunk(0, 200, 200, "instrument");
        w.Zone(0, 0, 0, false, 0, 20000);
        w.Group("Strings");
        w.Sample(scratch.folder.getFullPathName().toStdString(), "tone.wav");
        WriteText(Path(name), w.out);
        return Path(name);
    }

    std::string WriteDescription(const std::string& name, const std::string& body)
    {
        WriteText(Path(name), "Test : Instrument {\n" + body + "}\n");
        return Path(name);
    }

    std::string Path(const std::string& name) const { return scratch.Path(name); }
};

struct VelmRig
{
    SamplerHost host;
    juce::AudioFormatManager formats;
    std::unique_ptr<VelmSamplerModule> module;
    VoderirFrame frame;
    SignalBuffer audio;

    VelmRig()
    {
        RegisterAudioFormats(formats);
        frame.durationInMs = 2.9f;
    }

    VelmSamplerModule& Make(const std::string& description)
    {
        module.reset();
        module = std::make_unique<VelmSamplerModule>(host, juce::String(description), formats);
        host.Publish();
        return *module;
    }

    VoderirFrame::Voice& Start(int id, float pitch, float strike = 100.0f)
    {
        VoderirFrame::Voice v(id, int(pitch + 0.5f), strike, pitch, false, 0);
        v.SetLevel(strike);
        v.SetBrightness(0.5f);
        v.age = 1;
        return *frame.voices.AddVoice(v);
    }
    void End(int id) { frame.voices.RemoveVoice(id); }

    // Blocks of 128 samples; the left channel of all of them.
    std::vector<float> Run(int blocks, float input = 0.0f)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            StereoBlock* s = audio.AsStereo();
            s->count = 128;
            std::fill(std::begin(s->left), std::end(s->left), input);
            std::fill(std::begin(s->right), std::end(s->right), input);
            module->ProcessAudio(audio, &frame);
            out.insert(out.end(), s->left, s->left + 128);
            for (int i = 0; i < frame.voices.LiveCount(); ++i)
                ++frame.voices.voices[i].age;
        }
        return out;
    }

    // The key centres a new voice would play.
    std::vector<int> Centres(int note, float strike = 100.0f, bool legato = false) const
    {
        SamplerVoiceState state;
        module->ChooseZones(note, strike, legato, state);
        std::vector<int> centres;
        for (int r = 0; r < state.regionCount; ++r)
            centres.push_back(state.regions[r]->keyCentre);
        return centres;
    }
};
} // namespace velm_tests
