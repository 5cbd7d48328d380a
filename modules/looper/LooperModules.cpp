/*
 * Sets up the two rack modules of the looper family and turns a frame's voices into an audible
 * preview. Each constructor hands its record limit to the shared base, then creates its textures
 * before having them painted. The preview replaces the block's audio with sine partials on the
 * left channel and returns the frame it was given. Level and phase of each partial carry over
 * between calls, so a partial resumes where the previous block left it.
 */
#include "modules/looper/LooperModules.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>

LooperModule::LooperModule(ModuleAPI& moduleApi, const LoadData& data)
    : LiveTracksModule(moduleApi, kMaxRecordSeconds, data)
{
    for (Texture*& t : textures)
        t = api.CreateTexture(1);
    LiveTracks::PaintLooperTextures(textures, kTextures);
}

TrackModule::TrackModule(ModuleAPI& moduleApi, const LoadData& data)
    : LiveTracksModule(moduleApi, kMaxRecordSeconds, data)
{
    for (Texture*& t : textures)
        t = api.CreateTexture(1);
    LiveTracks::PaintLooperTextures(textures, kTextures);
}

namespace
{
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
} // namespace

const VoderirFrame* TrackModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    const int n = std::clamp(int(audio.count), 0, kMaxSignalSamples);
    StereoBlock* out = audio.AsStereo();
    std::fill_n(out->left, kMaxSignalSamples, 0.0f);
    std::fill_n(out->right, kMaxSignalSamples, 0.0f);
    // The flag is consumed before the empty-block return, so a block of zero samples also clears
    // the old levels and phases.
    if (resetPreview)
    {
        std::fill_n(&amplitude[0][0], 8 * 12, 0.0f);
        std::fill_n(&phase[0][0], 8 * 12, 0.0f);
        resetPreview = false;
    }
    if (n == 0)
        return frame;
    const int voices = frame != nullptr ? frame->voices.LiveCount() : 0;
    const float rate = float(SampleRate());
    constexpr double twoPi = 6.283185307179586;
    for (int v = 0; v < kPreviewVoices; ++v)
        for (int h = 1; h <= kPreviewHarmonics; ++h)
        {
            float target = 0.0f, increment = 0.0f;
            // Slots past the live voices keep a target of 0, so a voice that ends ramps down over
            // one block instead of cutting off.
            if (v < voices)
            {
                const VoderirFrame::Voice& voice = frame->voices.voices[v];
                target = FiniteOrZero(voice.harmonics[h - 1].amplitude);
                const float p = FiniteOrZero(voice.Pitch());
                // Cycles per sample: pitch 69 gives 6.875 x 2^(72/12) = 440 Hz for the first
                // harmonic, divided by the sample rate.
                increment = FiniteOrZero(float(h) * 6.875f * std::exp2((p + 3.0f) / 12.0f) / rate);
            }
            float a = amplitude[v][h];
            const double start = phase[v][h];
            if (a != 0.0f || target != 0.0f)
            {
                // sin(2 pi (start + i x increment)) by rotating a unit phasor: one sine per partial.
                double re = std::cos(twoPi * start), im = std::sin(twoPi * start);
                const double cr = std::cos(twoPi * double(increment)), ci = std::sin(twoPi * double(increment));
                const float slope = (target - a) / float(n);
                for (int i = 0; i < n; ++i)
                {
                    out->left[i] += a * float(im);
                    a += slope;
                    const double nextRe = re * cr - im * ci;
                    im = re * ci + im * cr;
                    re = nextRe;
                }
            }
            // Wrapping to 0..1 keeps the stored float precise however long a note lasts.
            const double ph = start + double(increment) * n;
            amplitude[v][h] = FiniteOrZero(a);
            phase[v][h] = FiniteOrZero(float(ph - std::floor(ph)));
        }
    return frame;
}
