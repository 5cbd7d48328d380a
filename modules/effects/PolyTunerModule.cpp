/*
 * Copies the pitches of the first live voices from the audio step into atomics, from which the
 * panel draws one line per voice. ProcessAudio writes them, Lines turns them into heights and
 * thicknesses, and DrawControls draws the result. Pitches and count are separate relaxed atomics,
 * so one picture may mix two blocks.
 */
#include "modules/effects/PolyTunerModule.h"

#include "engine/SignalBuffer.h"
#include "modules/effects/GlowingNotice.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirFrame.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

PolyTunerModule::PolyTunerModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 8)
{
    // The notice is written once; it glows amber in the colour the panel draws it with.
    notice = api.CreateTexture(1);
    WriteGlowingNotice(notice, kNotice, Style());
}

const VoderirFrame* PolyTunerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (audio.count > kMaxBlock)
        return nullptr;
    // Without a frame the last pitches and count stay on the panel.
    if (frame == nullptr)
        return frame;
    const int count = frame->voices.LiveCount();
    for (int i = 0; i < std::min(count, kMaxLines); ++i)
        pitches[i].store(frame->voices.voices[i].Pitch(), std::memory_order_relaxed);
    // The full count is stored, even above six; Lines clamps it before indexing.
    voiceCount.store(count, std::memory_order_relaxed);
    return frame;
}

int PolyTunerModule::Lines(float lowest, Line* out) const
{
    const int count = std::clamp(GetVoiceCount(), 0, kMaxLines);
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const float p = pitches[i].load(std::memory_order_relaxed);
        // With a lowest pitch of 40, pitch 56 gives 0.7 - 0.7 * 16 / 64 = 0.525.
        const float y = 0.7f - 0.7f * (p - lowest) / 64.0f;
        if (!std::isfinite(y))
            continue;
        // Pitch 56.3 is 0.3 from 56, giving 0.3 / 3 + 0.005 = 0.105. Skipped pitches leave no gap
        // in out, which needs room for kMaxLines entries.
        out[n++] = { p, y, std::abs(p - std::floor(p + 0.5f)) / 3.0f + 0.005f };
    }
    return n;
}

void PolyTunerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    Line lines[kMaxLines];
    const int n = Lines(float(api.GetTrackingRange().lowestPitch), lines);
    for (int i = 0; i < n; ++i)
    {
        // Each line needs its own row, or a later line would overwrite points still waiting to be
        // rendered.
        float* points = linePoints[i];
        points[0] = 0.0f;
        points[1] = lines[i].y;
        points[2] = 1.0f;
        points[3] = lines[i].y;
        SetColor(PitchToColor(lines[i].pitch, 0.5f, 1.0f));
        DrawLine(parent, points, 2, lines[i].thickness);
    }
    api.SetColor(kNoticeColour);
    DrawSprite(MakeSprite(parent, Bounds { 0.05f, 0.83f, 0.9f, 0.11f }), notice);
}

std::optional<VoderirModule::ParameterFace> PolyTunerModule::Describe(int i, bool focused)
{
    ParameterFace face;
    face.focused = focused;
    if (i == 1)
    {
        face.kind = ParameterFace::syncSwitch;
        face.caption = "P";
        return face;
    }
    // An empty result makes DrawParameter leave the texture alone.
    if (i != 0)
        return std::nullopt;
    face.kind = ParameterFace::valueLabel;
    face.value = modulations != nullptr ? float(modulations[0].Value()) : 0.0f;
    face.text = "...";
    return face;
}

void PolyTunerModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (const auto face = Describe(i, focused))
        DrawFace(tex, *face);
}
