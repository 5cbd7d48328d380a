#pragma once
// A cascade of first- and second-order IIR sections (transposed direct form II, double state),
// and the Butterworth designs the amp models use. Sections come from JUCE's bilinear designs with
// pre-warping, so the digital response at f equals the analog prototype's at the warped frequency.

#include <array>

class IIRSections
{
public:
    static constexpr int kMaxSections = 2;

    // One section: y = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    // Butterworth of order 1 to 4 at cutoff hz for the given rate.
    static IIRSections ButterworthHighPass(int order, double hz, double rate);
    static IIRSections ButterworthLowPass(int order, double hz, double rate);

    float Process(float x) noexcept;
    void Reset() noexcept;
    // |H| at hz for the given rate (the design's own response, for tests and displays).
    double Magnitude(double hz, double rate) const;
    int NumSections() const noexcept { return count; }

private:
    std::array<Section, kMaxSections> sections {};
    int count = 0;
};
