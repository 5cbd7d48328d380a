// The light beams of the tracker panels: the input beam entering the prism and one beam per tracked
// pitch leaving it, coloured by pitch class.

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirModule.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float kTwoPi = 6.283185307179586f;
    // Matches the first dimension of noteBeams and noteBeams2; a larger value would write past
    // them.
    constexpr int kMaxPrismPitches = 6;

    bool SplitsIntoTwoPoints(InstrumentType instrument)
    {
        return instrument == TESSALY || instrument == VIOLIN;
    }

    void WriteBeam(float* out, float x1, float y1, float x2, float y2)
    {
        out[0] = x1;
        out[1] = y1;
        out[2] = x2;
        out[3] = y2;
    }
}

// Outlines an open arrow in four points: from the right edge to two points just behind the centre,
// and back to the edge. The angle a is in turns. With r = 1 and a = 0 the two ends at x = 1 lie
// about 0.025 apart in y, and the inner points 0.026 left of cx. blob must hold 8 floats, which
// are overwritten.
void VoderirModule::DrawArrowBlob(const Sprite& parent, float cx, float cy, float r, float a, float* blob,
                                  float thickness)
{
    if (blob == nullptr)
        return;
    blob[0] = 1.0f;
    blob[1] = cy + 2.0f * r * std::sin(kTwoPi * (a + 0.001f));
    blob[2] = cx - r / 12.0f * std::cos(kTwoPi * (a + 0.2f));
    blob[3] = cy - r / 12.0f * std::sin(kTwoPi * (a + 0.2f));
    blob[4] = cx - r / 12.0f * std::cos(kTwoPi * (a - 0.2f));
    blob[5] = cy - r / 12.0f * std::sin(kTwoPi * (a - 0.2f));
    blob[6] = 1.0f;
    blob[7] = cy + 2.0f * r * std::sin(kTwoPi * (a - 0.001f));
    DrawLine(parent, blob, 4, thickness);
}

// Traces a circle from angle a, in turns, into blob, which must hold 2 × numBeamPoints floats.
void VoderirModule::DrawLineBlob(const Sprite& parent, float cx, float cy, float r, float a, float* blob,
                                 int numBeamPoints, float thickness)
{
    // One point has no circle to follow.
    if (blob == nullptr || numBeamPoints < 2)
        return;
    for (int i = 0; i < numBeamPoints; ++i)
    {
        // Dividing by one less than the count brings the last point back onto the first: 5 points
        // lie at 0, 1/4, 1/2, 3/4 and 1 turn from a.
        const float angle = kTwoPi * (a + float(i) / float(numBeamPoints - 1));
        blob[2 * i] = cx + r * std::cos(angle);
        blob[2 * i + 1] = cy + r * std::sin(angle);
    }
    DrawLine(parent, blob, numBeamPoints, thickness);
}

void VoderirModule::DrawPrism(InstrumentType instrument, VoderirModule& module, const Sprite& parent, int lowestPitch,
                              float inputVelocity, const int*, const float* pitches, const float* velocities,
                              int numPitches, float inBeam[64], float noteBeams[6][8], float noteBeams2[6][4], bool,
                              const MouseState&)
{
    constexpr float cx = 0.33f, cy = 0.65f;
    // Missing arrays count as no pitches, and then the input beam below is not drawn either.
    const int count = pitches == nullptr || velocities == nullptr ? 0 : std::clamp(numPitches, 0, kMaxPrismPitches);
    for (int i = 0; i < count; ++i)
    {
        const float velocity = velocities[i];
        // The angle in turns falls as the pitch rises: 0.05 at lowestPitch, and 24 steps higher
        // 0.05 - 24 / 250 = -0.046, on the other side of horizontal.
        const float p = 0.05f - (pitches[i] - float(lowestPitch)) / 250.0f;
        const float s = std::sin(kTwoPi * p);
        if (noteBeams2 != nullptr)
        {
            // These beams cross the whole width and pass cy halfway; the others fan out from (cx,
            // cy).
            if (SplitsIntoTwoPoints(instrument))
                WriteBeam(noteBeams2[i], 0.0f, cy - s / 2.0f, 1.0f, cy + s / 2.0f);
            else
                WriteBeam(noteBeams2[i], cx, cy, 1.0f, cy + 2.0f * s);
        }
        CanvasColor colour = PitchToColor(pitches[i], 0.5f, 1.0f);
        colour.a = 60;
        module.SetColor(colour);
        if (noteBeams2 != nullptr)
            module.DrawLine(parent, noteBeams2[i], 2, 0.0009f * velocity);

        colour.a = 30;
        module.SetColor(colour);
        const float t = std::min(0.7f, 180.0f * std::max(0.01f, 0.0001f * velocity) / 2.0f);
        if (noteBeams == nullptr)
            continue;
        if (SplitsIntoTwoPoints(instrument))
        {
            WriteBeam(noteBeams[i], 0.0f, cy - s / 2.0f, 1.0f, cy + s / 2.0f);
            module.DrawLine(parent, noteBeams[i], 2, 2.0f * t);
        }
        else
            module.DrawArrowBlob(parent, cx, cy, 1.0f, p, noteBeams[i], t);
    }
    if (inBeam != nullptr && count > 0)
    {
        module.SetColor(Color(0xa0ffffff));
        // Ends at the height of cy, just left of cx (0.3 against 0.33), where the fanned beams
        // begin.
        WriteBeam(inBeam, 0.0f, 0.8f, 0.3f, 0.65f);
        module.DrawLine(parent, inBeam, 2, std::min(0.2f, 120.0f * inputVelocity));
    }
}

// Draws four points with y falling by about 0.04 each, from 0.78 to 0.66. The last point is fixed,
// so the beam's end holds still while the others flicker.
void VoderirModule::DrawPrismInput(VoderirModule& module, const Sprite& parent, float inputVelocity, float inBeam[64],
                                   bool, const MouseState&)
{
    if (inBeam == nullptr)
        return;
    constexpr float y = 0.54f;
    const float s = std::min(0.1f, inputVelocity);
    // At most 0.1 / 200 = 0.0005, so the vertical shake stops growing at a velocity of 0.1.
    const float jitter = s / 200.0f;
    inBeam[0] = -0.09f;
    inBeam[1] = y + 0.24f + (RND() - 0.5f) * jitter;
    inBeam[2] = 0.12f + (RND() - 0.5f) * 0.2f;
    inBeam[3] = y + 0.2f + (RND() - 0.5f) * jitter;
    inBeam[4] = 0.3f + (RND() - 0.5f) * 0.2f;
    inBeam[5] = y + 0.16f + (RND() - 0.5f) * jitter;
    inBeam[6] = 0.45f;
    inBeam[7] = y + 0.12f;
    module.SetColor(Color(0xffffffff));
    // The width grows with the velocity up to 0.03, reached at 0.015.
    module.DrawLine(parent, inBeam, 4, std::min(0.03f, 2.0f * inputVelocity));
}
