/*
 * Feeds the chain's audio to a ResonatorBank and draws the levels it reads as a curve.
 * SetSampleRate tunes the bank and must succeed before ProcessAudio analyses anything; until then
 * the frame just passes through. ProcessAudio writes the curve and DrawControls reads it, with
 * relaxed atomics as the only link between them, so a drawn curve can mix points of two blocks.
 */
#include "modules/effects/SpectrumModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

SpectrumModule::SpectrumModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1), bank(new ResonatorBank)
{
    grid = api.CreateTexture(1);
    for (auto& c : curve)
        c.store(1.0f, std::memory_order_relaxed); // silence, at the bottom
    // One length for all bins gives them equal bandwidth, about 23.4 Hz at 48000 Hz, although
    // their spacing grows with frequency. The bank keeps only the pointer, so the table is a
    // member and is set before Configure.
    std::fill(std::begin(windowLengths), std::end(windowLengths), kWindowLength);
    bank->SetWindowLengths(windowLengths);
}

SpectrumModule::~SpectrumModule()
{
    DeleteResonatorBank(&bank);
}

PanelAppearance SpectrumModule::Apperance()
{
    PanelAppearance a;
    a.width = 6.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

void SpectrumModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
    const float ratio = kHighest / kLowest;
    // Equal ratios from bin to bin: bin 0 is 280 Hz, bin 128 about 1190 Hz and bin 255 is 5000 Hz.
    for (int i = 0; i < kBins; ++i)
        frequencies[i] = double(float(double(kLowest) * std::pow(double(ratio), double(i) / 255.0)));
    frequencies[kBins] = 0.0;
    analysing = bank->Configure(frequencies, kBins, 3, float(rate));
}

const VoderirFrame* SpectrumModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    const float* samples = nullptr;
    if (audio.kind == Mono)
        samples = audio.AsMono()->samples;
    else if (audio.kind == Stereo)
        samples = audio.AsStereo()->left;
    else
        return nullptr;
    if (!analysing)
        return frame;
    bank->Process(samples, std::clamp(int(audio.count), 0, kMaxSignalSamples));
    // The bank has already advanced at this point, so a released curve shows the current sound at
    // once.
    if (frozen.load(std::memory_order_relaxed))
        return frame;
    bank->ReadBins(bins, kBins, nullptr);
    for (int i = 0; i < kBins; ++i)
    {
        // 20 log10 |X| as 10 log10 |X|^2, without the square root; a power that underflows or
        // overflows lies below -100 dB or above 0 dB either way.
        const float power = bins[i].re * bins[i].re + bins[i].im * bins[i].im;
        const float level = power > 0.0f ? std::max(10.0f * std::log10(power), -100.0f) : -100.0f;
        // 0 dB maps to 0 at the top and -100 dB to 1 at the bottom: a power of 0.01 is -20 dB and
        // gives 0.2.
        curve[i].store(std::min(1.0f, std::max(0.0f, 1.0f - (level + 100.0f) / 100.0f)), std::memory_order_relaxed);
    }
    return frame;
}

void SpectrumModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (grid == nullptr)
        return;
    grid->Clear();
    grid->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.2f);
}

float SpectrumModule::GridPosition(float hz)
{
    // The inverse of the tuning in SetSampleRate: 1000 Hz falls at bin 112.6 and so at about 0.44.
    return float(255.0 * std::log(double(hz) / double(kLowest)) / std::log(double(kHighest) / double(kLowest))) / 256.0f;
}

void SpectrumModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // Loading and then storing is not one atomic step, which is enough because only this method
    // writes frozen.
    if (mouse.Over(parent) && mouse.justPressed != 0 && mouse.mute == 0)
        frozen.store(!frozen.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (int g = 100; g <= 3000; g += 100)
        if (float(g) >= kLowest)
            DrawSprite(MakeSprite(parent, Bounds { GridPosition(float(g)) - 0.001f, 0.0f, 0.002f, 1.0f }), grid);
    // These go over the thin lines at the same centres, four times as wide.
    for (int g : { 1000, 2000, 3000 })
        if (kHighest >= float(g))
            DrawSprite(MakeSprite(parent, Bounds { GridPosition(float(g)) - 0.004f, 0.0f, 0.008f, 1.0f }), grid);
    for (int i = 0; i < kBins; ++i)
        drawnCurve[i] = GetCurve(i);
    api.SetColor(kCurveColour);
    api.DrawPointLine(parent, drawnCurve, kBins, kCurveThickness, 0.0f, 1.0f);
}
