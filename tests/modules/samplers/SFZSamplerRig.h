#pragma once
// What the SFZ sampler tests share: a host with a sample rate and recording textures, WAV files
// written as the tests run, a small instrument of synthesised tones and a frame source to play it.

#include "modules/framework/FakeModuleAPI.h"
#include "SamplerFixtures.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/AudioFormatList.h"
#include "modules/framework/LoadData.h"
#include "modules/samplers/SFZSamplerModule.h"
#include "render/SecretTexture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

namespace sfz_tests
{
class SamplerHost : public FakeModuleAPI
{
public:
    void GetSampleRate(int& rate, int& blockSize) override
    {
        rate = engineRate;
        blockSize = 128;
    }
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    // The canvas of a page the panel opens (the page deletes it).
    ModuleAPI* CreateChildAPI() override { return new SamplerHost(); }
    void Publish() { process = edit; }
    ModulationDesc& Edit(int i) { return GetRenderModulations(0)[i]; }

    int engineRate = 44100;
    std::vector<std::unique_ptr<SecretTexture>> textures;
};

// Channels of equal length as a WAV file; subtype SF_FORMAT_PCM_16 or SF_FORMAT_FLOAT.
inline void WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels, int rate, int subtype)
{
    WriteSoundFile(path, channels, rate, SF_FORMAT_WAV | subtype);
}

inline double NoteHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// "Kit.sfz" with two groups: "Soft" (four looped tones: A2 16-bit mono 22050 Hz, D3 float stereo
// 44100 Hz, A3 16-bit stereo 44100 Hz, E4 float mono 22050 Hz; key centres off the played notes)
// and "Hard" (one region over every key). Its folder also holds "Broken.sfz", whose sample is missing.
struct KitFolder
{
    ScratchFolder scratch;
    std::string kit = scratch.Path("Kit.sfz");

    KitFolder()
    {
        juce::File(scratch.Path("samples")).createDirectory();
        const size_t frames = 22050;
        auto tone = [](double note, double rate, size_t n) { return Tone(NoteHz(note), rate, n, 0.5); };
        WriteWav(scratch.Path("samples/a2.wav"), { tone(46, 22050, frames / 2) }, 22050, SF_FORMAT_PCM_16);
        WriteWav(scratch.Path("samples/d3.wav"), { tone(49, 44100, frames), tone(49, 44100, frames) }, 44100, SF_FORMAT_FLOAT);
        WriteWav(scratch.Path("samples/a3.wav"), { tone(58, 44100, frames), tone(58, 44100, frames) }, 44100, SF_FORMAT_PCM_16);
        WriteWav(scratch.Path("samples/e4.wav"), { tone(63, 22050, frames / 2) }, 22050, SF_FORMAT_FLOAT);
        WriteWav(scratch.Path("samples/hard.wav"), { tone(60, 44100, frames) }, 44100, SF_FORMAT_PCM_16);
        // Loops of whole periods keep the tones going while a note is held.
        WriteText(kit, "<group> group_label=Soft\n"
                       "<region> sample=samples/a2.wav lokey=40 hikey=47 lovel=1 hivel=127 pitch_keycenter=46"
                       " loop_start=0 loop_end=" + std::to_string(LoopEnd(46, 22050)) + "\n"
                       "<region> sample=samples/d3.wav lokey=48 hikey=52 lovel=1 hivel=127 pitch_keycenter=49"
                       " loop_start=0 loop_end=" + std::to_string(LoopEnd(49, 44100)) + "\n"
                       "<region> sample=samples/a3.wav lokey=53 hikey=59 lovel=1 hivel=127 pitch_keycenter=58"
                       " loop_start=0 loop_end=" + std::to_string(LoopEnd(58, 44100)) + "\n"
                       "<region> sample=samples/e4.wav lokey=60 hikey=70 lovel=1 hivel=127 pitch_keycenter=63"
                       " loop_start=0 loop_end=" + std::to_string(LoopEnd(63, 22050)) + "\n"
                       "<group> group_label=Hard\n"
                       "<region> sample=samples/hard.wav lokey=0 hikey=127 lovel=1 hivel=127 pitch_keycenter=60"
                       " loop_start=0 loop_end=" + std::to_string(LoopEnd(60, 44100)) + "\n");
        WriteText(scratch.Path("Broken.sfz"), "<group> group_label=Lost\n<region> sample=samples/none.wav lokey=0 "
                                              "hikey=127 lovel=1 hivel=127 pitch_keycenter=60\n");
    }

    // The end of the last whole period that fits 9000 frames.
    static int LoopEnd(double note, double rate)
    {
        const double period = rate / NoteHz(note);
        return int(std::floor(9000.0 / period) * period + 0.5);
    }
};

struct StateText
{
    explicit StateText(const std::string& body)
    {
        const std::string text = "Module : {\n" + body + "}\n";
        tree = TreeTextReader::ParseText(text.c_str(), text.size());
    }
    LoadData Data() const { return LoadData { tree.get(), nullptr, nullptr }; }
    std::unique_ptr<TreeTextNode> tree;
};

// A module on a host, an audio buffer and a frame to play it.
struct SamplerRig
{
    SamplerHost host;
    juce::AudioFormatManager formats;
    std::unique_ptr<SFZSamplerModule> module;
    VoderirFrame frame;
    SignalBuffer audio;

    SamplerRig()
    {
        RegisterAudioFormats(formats); // the engine's list
        frame.durationInMs = 2.9f;
    }

    SFZSamplerModule& Make(const std::string& file, const std::string& state = std::string(), bool withTree = false)
    {
        module.reset();
        const StateText text(state);
        const LoadData none;
        module = std::make_unique<SFZSamplerModule>(host, juce::File(file), withTree ? text.Data() : none, formats);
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

    // Runs blocks of 128 samples; the left channel of all of them.
    std::vector<float> Run(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            StereoBlock* s = audio.AsStereo();
            s->count = 128;
            module->ProcessAudio(audio, &frame);
            out.insert(out.end(), s->left, s->left + 128);
            for (int i = 0; i < frame.voices.LiveCount(); ++i)
                ++frame.voices.voices[i].age;
        }
        return out;
    }
};

inline double Rms(const std::vector<float>& x, size_t from = 0)
{
    double s = 0;
    for (size_t i = from; i < x.size(); ++i)
        s += double(x[i]) * x[i];
    return x.size() > from ? std::sqrt(s / double(x.size() - from)) : 0.0;
}

// Frequency by rising zero crossings, interpolated between frames.
inline double ZeroCrossingHz(const std::vector<float>& x, size_t from, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

inline double Cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}
}
