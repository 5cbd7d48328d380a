#pragma once
// Doubles the rate of a signal with the optimal 6-point, 5th-order polynomial interpolator for
// 2x oversampled input (z-form). For each input sample it emits the polynomial at z = -0.5 and
// z = 0 around the middle of its six points; the three samples of look-ahead those points need
// are latency (kLatency input samples, twice that at the output rate), not compensated.

#include <array>

class TwoTimesInterpolator
{
public:
    static constexpr int kPoints = 6;
    static constexpr int kLatency = 3; // input samples

    // Takes one input sample and writes two output samples.
    void Process(float x, float out[2]) noexcept;
    void Reset() noexcept;

private:
    std::array<float, kPoints> history {}; // oldest first: y[-2] .. y[3]
};

// Halves the rate: keeps the first of every pair.
struct Decimator
{
    static float Process(const float pair[2]) noexcept { return pair[0]; }
};
