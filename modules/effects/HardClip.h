#pragma once
// A hard clipper to +-1 with three interchangeable processing policies: plain per-sample clipping,
// and first- and second-order antiderivative anti-aliasing. All arithmetic is in double precision;
// samples are widened on the way in and rounded back to float on the way out. Nothing allocates.

#include <algorithm>
#include <cmath>

class BaseNL
{
public:
    virtual ~BaseNL() = default;
    // Returns the history to silence; the arguments are not used.
    virtual void Prepare(double sampleRate, int blockSize) = 0;
    // In place over count samples; keeps no pointer to them.
    virtual void Process(float* samples, int count) noexcept = 0;
};

// The nonlinearity and its first two antiderivatives, supplied by the clipper.
class StandardNL
{
public:
    static constexpr double kTolerance = 1e-5;
    virtual ~StandardNL() = default;
    virtual double f(double x) const noexcept = 0;
    virtual double F1(double x) const noexcept = 0;
    virtual double F2(double x) const noexcept = 0;

protected:
    void Reset() noexcept {}
    void Run(float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = float(f(double(samples[i])));
    }
};

class ADAA1 : public StandardNL
{
public:
    double x1 = 0.0, a1 = 0.0;

protected:
    void Reset() noexcept { x1 = a1 = 0.0; }
    double Step(double x) noexcept
    {
        const double a = F1(x);
        const double y = std::abs(x - x1) < kTolerance ? f((x + x1) / 2.0) : (a - a1) / (x - x1);
        a1 = a;
        x1 = x;
        return y;
    }
    void Run(float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = float(Step(double(samples[i])));
    }
};

class ADAA2 : public ADAA1
{
public:
    double x2 = 0.0, a2 = 0.0, d1 = 0.0;

protected:
    void Reset() noexcept
    {
        ADAA1::Reset();
        x2 = a2 = d1 = 0.0;
    }
    double Step(double x) noexcept
    {
        const double b = F2(x);
        const double d = std::abs(x - x1) < kTolerance ? F1((x + x1) / 2.0) : (b - a2) / (x - x1);
        a2 = b;
        double y;
        if (std::abs(x - x2) >= kTolerance)
            y = 2.0 * (d - d1) / (x - x2);
        else
        {
            const double m = (x + x2) / 2.0, delta = m - x;
            y = std::abs(delta) < kTolerance ? f((m + x) / 2.0)
                                             : (2.0 / delta) * (F1(m) + (F2(x) - F2(m)) / delta);
        }
        d1 = d;
        x2 = x1;
        x1 = x;
        return y;
    }
    void Run(float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = float(Step(double(samples[i])));
    }
};

template <typename Policy>
class HardClip final : public BaseNL, public Policy
{
public:
    double f(double x) const noexcept override { return x < -1.0 ? -1.0 : std::min(x, 1.0); }
    double F1(double x) const noexcept override { return std::abs(x) <= 1.0 ? x * x / 2.0 : Sign(x) * x - 0.5; }
    double F2(double x) const noexcept override
    {
        return std::abs(x) <= 1.0 ? x * x * x / 6.0 : Sign(x) * (x * x / 2.0 + 1.0 / 6.0) - x / 2.0;
    }

    void Prepare(double, int) override { Policy::Reset(); }
    void Process(float* samples, int count) noexcept override { Policy::Run(samples, count); }

private:
    static double Sign(double x) noexcept { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }
};
