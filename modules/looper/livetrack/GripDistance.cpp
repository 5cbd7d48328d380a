/*
 * Measures how far apart two grips are as a sum of squared fret differences over the strings,
 * without taking a root.
 */
#include "modules/looper/livetrack/GripDistance.h"

namespace grip_distance
{
float MeanFret(const Grip& grip) noexcept
{
    int sum = 0, played = 0;
    for (int s = 0; s < Grip::kStrings; ++s)
        if (grip.Plays(s))
        {
            sum += grip[s];
            ++played;
        }
    return played > 0 ? float(sum) / float(played) : 0.0f;
}
}

float GripDistance(const Grip& a, const Grip& b) noexcept
{
    const float meanA = grip_distance::MeanFret(a), meanB = grip_distance::MeanFret(b);
    float distance = 0.0f;
    for (int s = 0; s < Grip::kStrings; ++s)
    {
        // An unplayed string takes its grip's mean, open strings included, so two silent strings
        // still add the squared difference of the means.
        const float fa = a.Plays(s) ? float(a[s]) : meanA;
        const float fb = b.Plays(s) ? float(b[s]) : meanB;
        distance += (fa - fb) * (fa - fb);
    }
    return distance;
}
