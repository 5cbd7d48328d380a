#pragma once
// The passive three-knob tone stack (treble, bass and mid pots, a slope resistor and three
// capacitors) as its third-order transfer function, discretised with the bilinear transform
// without pre-warping. Changing the knobs recomputes the coefficients and keeps the history.

#include <array>

struct ToneStackComponents
{
    double r1 = 250e3, r2 = 1e6, r3 = 25e3, r4 = 45e3;
    double c1 = 250e-12, c2 = 20e-9, c3 = 20e-9;
};

class ToneStack
{
public:
    using Components = ToneStackComponents;
    // H(s) = (b0 + b1 s + b2 s^2 + b3 s^3) / (a0 + a1 s + a2 s^2 + a3 s^3).
    struct Analog
    {
        std::array<double, 4> b {}, a {};
    };

    explicit ToneStack(double rate);

    // Knob positions, each clamped to [0, 1] (NaN reads as 0); coefficients follow at once.
    void SetValues(double low, double middle, double high) noexcept;
    float Process(float x) noexcept;
    void Reset() noexcept;

    double Low() const noexcept { return low; }
    double Middle() const noexcept { return middle; }
    double High() const noexcept { return high; }

    static Analog AnalogTransfer(double low, double middle, double high, const Components& c = Components {}) noexcept;
    // |H| of the digital filter at hz.
    double Magnitude(double hz) const;

private:
    double rate;
    double low = 0.5, middle = 0.5, high = 0.5;
    std::array<double, 4> b {}, a {}; // z^-k coefficients, a[0] == 1
    std::array<double, 3> state {};
};
