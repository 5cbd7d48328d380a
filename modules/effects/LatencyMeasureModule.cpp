/*
 * Records two values per processed block, the mono peak and the first voice's level, and plots the
 * newest half of each history. ProcessAudio pushes both in the same call, so equal positions in
 * the two histories belong to the same block. A click on the panel toggles the pause, which stops
 * recording while the curves and cursor are still drawn. The histories and the pause flag are
 * relaxed atomics, shared between the audio step and the panel without a lock.
 */
#include "modules/effects/LatencyMeasureModule.h"

#include "engine/SignalBuffer.h"
#include "modules/effects/PlainEllipseFace.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirFrame.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

LatencyMeasureModule::LatencyMeasureModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1)
{
    cursor = api.CreateTexture(1);
    if (cursor != nullptr)
        cursor->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.1f, 0.8f);
}

float LatencyMeasureModule::VoiceValue(const VoderirFrame* frame)
{
    if (frame == nullptr || frame->voices.LiveCount() == 0)
        return 0.0f;
    const float b = frame->voices.voices[0].Level();
    // A level that is no number shows at the floor, as a quiet voice does.
    return b > 1.0f && std::isfinite(b) ? b / 127.0f * 0.5f : 0.5f / 127.0f;
}

void LatencyMeasureModule::Push(std::atomic<float> (&history)[kHistory], float value)
{
    // Shifts everything one place towards the oldest end. Going upwards reads each entry before it
    // is overwritten, and the last slot is left for the new value.
    for (int k = 0; k + 1 < kHistory; ++k)
        history[k].store(history[k + 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    history[kHistory - 1].store(value, std::memory_order_relaxed);
}

const VoderirFrame* LatencyMeasureModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (paused.load(std::memory_order_relaxed))
        return frame;
    Push(voiceLevels, VoiceValue(frame));
    const int n = std::clamp(int(audio.count), 0, kMaxSignalSamples);
    audio.SumToMono(mono);
    float peak = 0.0f;
    // Skipping non-finite samples keeps an infinity from becoming the peak.
    for (int i = 0; i < n; ++i)
        if (std::isfinite(mono[i]))
            peak = std::max(peak, std::abs(mono[i]));
    Push(audioPeaks, peak);
    return frame;
}

int LatencyMeasureModule::CursorColumn(const Sprite& panel, float pointerX)
{
    // The negated comparisons also turn away a NaN pointer or width, and a zero width never
    // reaches the division.
    if (!(pointerX > panel.xx) || !(panel.ww > 0.0f))
        return -1;
    // Past the right edge the cursor stays on the last column, inside the panel.
    const float k = std::floor((pointerX - panel.xx) / panel.ww * float(kShown) + 0.5f);
    // Limiting happens before the conversion, so a far-off pointer cannot overflow the int. At the
    // right edge the rounding gives 128, which becomes 127.
    return int(std::min(k, float(kShown - 1)));
}

void LatencyMeasureModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (mouse.Over(parent) && mouse.Click())
        paused.store(!paused.load(std::memory_order_relaxed), std::memory_order_relaxed);
    const int k = CursorColumn(parent, float(mouse.mx));
    if (k >= 0)
        DrawSprite(MakeSprite(parent, Bounds { float(k) / kShown, 0.0f, 1.0f / kShown, 1.0f }), cursor);

    for (int i = 0; i < kShown; ++i)
    {
        // Reads entries 128 to 255, so the newest frame lands at the right end.
        drawnPeaks[i] = AudioPeak(kHistory - kShown + i);
        drawnLevels[i] = VoiceLevel(kHistory - kShown + i);
    }
    // Levels rise from the bottom edge (offset 1, scale -1).
    api.SetColor(kAudioColour);
    api.DrawPointLine(parent, drawnPeaks, kShown, kLineThickness, 1.0f, -1.0f);
    api.SetColor(kVoiceColour);
    api.DrawPointLine(parent, drawnLevels, kShown, kLineThickness, 1.0f, -1.0f);
}

void LatencyMeasureModule::DrawParameter(int i, Texture* tex, bool)
{
    if (i >= 0 && i < 20)
        DrawPlainEllipseFace(tex);
}
