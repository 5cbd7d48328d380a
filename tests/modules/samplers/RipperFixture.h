#pragma once
// What the Ripper tests share: a host with a raw sine-voice bank that records the panel's
// drawings with their colours, and a rig that feeds the module frames of one voice.

#include "SFZSamplerRig.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/RawVoiceBank.h"
#include "modules/samplers/RipperModule.h"

#include <memory>
#include <vector>

namespace ripper_tests
{
constexpr int kRate = 44100, kBlock = 128;

class RipperHost : public sfz_tests::SamplerHost
{
public:
    struct Drawn
    {
        Sprite sprite;
        uint32_t colour = 0;
        float thickness = 0.0f; // lines only
        int points = 0;
    };

    bool PrepareRawVoices(int, double rate) override
    {
        voices->Prepare(rate);
        return true;
    }
    bool HasRawVoices() override { return true; }
    void RestartRawVoices(int) override { voices->Restart(); }
    void SetRawVoice(int index, float ratio, float level, float second, bool active, bool restart) override
    {
        voices->Set(index, ratio, level, second, active, restart);
    }
    void RenderRawVoices(StereoBlock* block, ModulationDesc*, ModulationDesc*, ModulationDesc*, ModulationDesc*) override
    {
        if (block != nullptr)
            voices->Render(*block);
    }
    void SetColor(uint32_t argb) override { colour = argb; }
    void DrawSprite(const Sprite& sprite, Texture* t, float a, float m) override
    {
        drawn.push_back({ sprite, colour });
        SamplerHost::DrawSprite(sprite, t, a, m);
    }
    void DrawPointLine(const Sprite& parent, const float*, int count, float thickness, float, float) override
    {
        lines.push_back({ parent, colour, thickness, count });
    }

    std::unique_ptr<RawVoiceBank> voices = std::make_unique<RawVoiceBank>();
    uint32_t colour = 0;
    std::vector<Drawn> drawn, lines;
};

struct RipperRig
{
    RipperHost host;
    std::unique_ptr<Ripper::RipperModule> module;
    VoderirFrame frame;
    SignalBuffer audio;
    int voiceAge = 0;

    explicit RipperRig(int rate = kRate)
    {
        host.engineRate = rate;
        module = std::make_unique<Ripper::RipperModule>(host);
        module->SetSampleRate(false, rate, kBlock);
        frame.durationInMs = float(kBlock * 1000.0 / rate);
    }

    // From the next block on, one voice of this note and strike (its age 1 in the first block).
    void Strike(int note, float strike)
    {
        frame.voices.Clear();
        frame.voices.AddVoice(VoderirFrame::Voice(1, note, strike, float(note), false, 0));
        voiceAge = 0;
    }
    // Plays samples (both channels) through the module; returns the left output.
    std::vector<float> Play(const std::vector<float>& samples)
    {
        std::vector<float> out;
        out.reserve(samples.size());
        for (size_t b = 0; b + kBlock <= samples.size(); b += kBlock)
        {
            Block(samples.data() + b, samples.data() + b);
            out.insert(out.end(), audio.AsStereo()->left, audio.AsStereo()->left + kBlock);
        }
        return out;
    }
    void Block(const float* left, const float* right)
    {
        if (frame.voices.numVoices == 1)
            frame.voices.voices[0].age = ++voiceAge;
        StereoBlock* s = audio.AsStereo();
        s->count = kBlock;
        std::copy(left, left + kBlock, s->left);
        std::copy(right, right + kBlock, s->right);
        module->ProcessAudio(audio, &frame);
    }
};

// Harmonics 1..levels.size() of f0 with the given amplitudes, in sine phase.
inline std::vector<float> HarmonicTone(double f0, const std::vector<double>& levels, size_t frames, int rate = kRate)
{
    std::vector<float> out(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
    {
        double v = 0.0;
        for (size_t h = 0; h < levels.size(); ++h)
            v += levels[h] * std::sin(2.0 * M_PI * f0 * double(h + 1) * double(i) / rate);
        out[i] = float(v);
    }
    return out;
}
} // namespace ripper_tests
