// The triode stage's per-sample solve against a plain Newton solve of the same circuit: from the
// previous solution, the full 3x3 Jacobian by Cramer's rule, every step down to sqrt(epsilon).
// The stage's faster solve must land on the same output for the amp's drives and inputs, and for
// inputs no guess from the past can follow.
#include "dsp/TriodeStage.h"
#include "modules/effects/atk/PreAmpModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

namespace triode_solve_test
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 88200.0; // the amp's triode runs at twice 44.1 kHz

// Each capacitor is replaced by a conductance and a history term, so a sample becomes a static
// three-node problem in grid, cathode and plate. Process solves it, then advances the histories
// for the next sample.
class ReferenceTriode
{
public:
    ReferenceTriode()
    {
        x.cathode = 1.0;
        x.plate = circuit.supply / 2.0;
        // Zero conductances and zero histories make both capacitor currents 0. The start is only a
        // rough guess, so each step is held to 5 V.
        Solve(0.0, 0.0, 0.0, 500, 5.0); // the DC point, capacitors open
        x.output = 0.0;
        // Trapezoidal rule: the new current is 2 C rate times the change in voltage, minus the old
        // current. These are set after the DC solve, which needs the capacitors out of the way.
        gk = 2.0 * circuit.ck * kRate;
        go = 2.0 * circuit.co * kRate;
        cathodeVoltage = x.cathode;
        // With the output at 0, the coupling capacitor holds the full plate voltage, so silence
        // stays at rest.
        couplingVoltage = x.plate;
    }

    double Process(double input)
    {
        // A failed solve leaves x at its last iterate. Restoring it, with the histories untouched,
        // repeats the previous output.
        const TriodeStage::Nodes before = x;
        if (!Solve(input, gk, go, TriodeStage::kMaxNewtonSteps, 1e300))
        {
            x = before;
            ++unconverged;
            return x.output;
        }
        // Must come before the histories change, since Coupling reads them.
        const double iCo = Coupling(x.plate, go);
        x.output = iCo * circuit.ro;
        // Needs the old cathodeVoltage, so the voltage is updated on the next line, not before.
        cathodeCurrent = gk * (x.cathode - cathodeVoltage) - cathodeCurrent;
        cathodeVoltage = x.cathode;
        couplingCurrent = iCo;
        couplingVoltage = x.plate - x.output;
        return x.output;
    }

    long unconverged = 0;

private:
    // g * softplus(c v) / c, raised to power, and its slope in v.
    static double Law(double g, double c, double power, double v, double& slope)
    {
        const double e = std::exp(c * v);
        // Above 30, log1p(exp(z)) equals z to within 1e-13, and the shortcut avoids infinity over
        // infinity once exp overflows.
        const double base = (c * v > 30.0 ? c * v : std::log1p(e)) / c;
        const double logistic = c * v > 30.0 ? 1.0 : e / (1.0 + e);
        const double p = std::pow(base, power);
        // p / base is base to the power - 1. For a far negative v the base underflows to 0, and
        // the guard avoids 0 / 0.
        slope = base > 0.0 ? g * power * p / base * logistic : 0.0;
        return g * p;
    }

    double Coupling(double plate, double g) const
    {
        // The output voltage is this current times ro, so it is solved for directly and needs no
        // fourth unknown.
        return (g * (plate - couplingVoltage) - couplingCurrent) / (1.0 + g * circuit.ro);
    }

    bool Solve(double input, double ck, double co, int steps, double limit)
    {
        // The slope of Coupling in the plate voltage, used in the last Jacobian entry.
        const double geo = co / (1.0 + co * circuit.ro);
        for (int step = 0; step < steps; ++step)
        {
            const double vgk = x.grid - x.cathode, vpk = x.plate - x.cathode;
            double ig1 = 0.0, d = 0.0;
            const double ig = Law(tube.Gg, tube.Cg, tube.xi, vgk, ig1) + tube.Ig0;
            const double ik = Law(tube.G, tube.C, tube.gamma, vpk / tube.mu + vgk, d);
            // The law sees vpk / mu + vgk, so its slope d applies fully to the grid and divided by
            // mu to the plate.
            const double ikp = d / tube.mu, ikg = d;
            const double iCk = ck * (x.cathode - cathodeVoltage) - cathodeCurrent;
            // Current balances at grid, cathode and plate, each 0 at the solution. The plate
            // carries the cathode current less the grid current.
            const double f[3] = { (input - x.grid) / circuit.rg - ig, ik - x.cathode / circuit.rk - iCk,
                                  (circuit.supply - x.plate) / circuit.rp - (ik - ig) - Coupling(x.plate, co) };
            // Rows follow f, columns are grid, cathode and plate. Both tube laws depend on
            // voltages relative to the cathode, so its column takes their slopes with the opposite
            // sign.
            const double j[3][3] = {
                { -1.0 / circuit.rg - ig1, ig1, 0.0 },
                { ikg, -ikp - ikg - 1.0 / circuit.rk - ck, ikp },
                { -(ikg - ig1), ikp + ikg - ig1, -1.0 / circuit.rp - ikp - geo },
            };
            const auto det3 = [](const double m[3][3]) {
                return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            };
            const double det = det3(j);
            // Written as a negation so that a NaN determinant fails too.
            if (!(std::abs(det) > 0.0))
                return false;
            double dx[3];
            for (int col = 0; col < 3; ++col)
            {
                double m[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k)
                        m[r][k] = k == col ? -f[r] : j[r][k];
                // Cramer's rule: m is the Jacobian with this column replaced by -f.
                dx[col] = std::clamp(det3(m) / det, -limit, limit);
            }
            x.grid += dx[0];
            x.cathode += dx[1];
            x.plate += dx[2];
            // The step is applied before the test, so the accepted point includes the last
            // correction, below about 1.5e-8 V at each node.
            if (std::max({ std::abs(dx[0]), std::abs(dx[1]), std::abs(dx[2]) }) < std::sqrt(DBL_EPSILON))
                return true;
        }
        return false;
    }

    const TriodeStage::Circuit circuit;
    const TriodeStage::Tube tube;
    TriodeStage::Nodes x;
    double gk = 0.0, go = 0.0;
    // Voltage across and current through each capacitor at the last converged sample.
    double cathodeVoltage = 0.0, cathodeCurrent = 0.0, couplingVoltage = 0.0, couplingCurrent = 0.0;
};

double Sine(double hz, long i)
{
    return std::sin(2.0 * kPi * hz * double(i) / kRate);
}

TEST(TriodeSolve, TheStageGivesThePlainNewtonSolvesOutputForEveryDriveAndInput)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Input
    {
        const char* name;
        std::function<double(long)> at; // full scale at sample i of the doubled rate
    };
    // The two stereo inputs give radians per sample at 44.1 kHz, hence the halved index at the
    // doubled rate.
    const Input inputs[] = {
        { "two partials", [](long i) { return 0.5 * Sine(110.0, i) + 0.3 * Sine(330.0, i); } },
        { "the stereo frame's left", [](long i) { return 0.5 * std::sin(0.031 * double(i) / 2.0); } },
        { "the stereo frame's right", [](long i) { return 0.5 * std::sin(0.047 * double(i) / 2.0); } },
        { "full-scale 110 Hz", [](long i) { return Sine(110.0, i); } },
        { "full-scale 440 Hz", [](long i) { return Sine(440.0, i); } },
        // Nothing the guess from the last samples can follow.
        { "white noise", [&](long) { return unit(random); } },
        { "square wave", [](long i) { return std::fmod(double(i) * 110.0 / kRate, 1.0) < 0.5 ? 1.0 : -1.0; } },
        { "clicks", [](long i) { return i % 5000 < 10 ? 1.0 : 0.0; } },
    };
    for (const Input& input : inputs)
        for (const float drive : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE(std::string(input.name) + " at drive " + std::to_string(drive));
            const double gain = PreAmpModule::PreGain(drive);
            // Both solvers start afresh for each pairing of input and drive, so no run inherits
            // capacitor charge from another.
            TriodeStage stage(kRate);
            ReferenceTriode reference;
            double worst = 0.0, peak = 0.0;
            for (long i = 0; i < long(kRate / 4); ++i)
            {
                // Evaluated once and shared, because the noise input returns a new value on every
                // call.
                const double x = gain * input.at(i);
                const double want = reference.Process(x);
                worst = std::max(worst, std::abs(stage.Process(x) - want));
                peak = std::max(peak, std::abs(want));
            }
            EXPECT_LT(worst, 1e-5) << "volts, on a plate swinging by " << peak;
            // Rules out a pass on a nearly silent output, where the error bound would mean little.
            EXPECT_GT(peak, 10.0);
            // A solve that gave up would repeat old output, so agreement counts only if neither
            // side did.
            EXPECT_EQ(reference.unconverged, 0);
            EXPECT_EQ(stage.Unconverged(), 0);
        }
}
} // namespace triode_solve_test
