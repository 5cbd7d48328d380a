#include "dsp/TriodeStage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr TriodeStage::Circuit kCircuit;
constexpr TriodeStage::Tube kTube;
// The resistors as conductances: a sample's solve multiplies where it would divide.
constexpr double kGridG = 1.0 / kCircuit.rg, kCathodeG = 1.0 / kCircuit.rk, kPlateG = 1.0 / kCircuit.rp;
const double kTolerance = std::sqrt(DBL_EPSILON);
// The grid current's soft-plus arguments below which e^x < 1e-4 and e^x < 1e-13, and ln Cg.
const double kGridCutoff = std::log(1e-4), kGridOff = std::log(1e-13);
const double kLogCg = std::log(kTube.Cg);
// A sample's solve stops once no node moved by more than this: Newton's error then falls to
// about the square of the step, microvolts at most on a plate that swings by a hundred volts.
const double kSampleTolerance = 1e-4;

// ln(1 + e^x) and its slope, the logistic function, from one exponential.
double SoftPlus(double x, double& slope) noexcept
{
    if (x > 30.0)
    {
        slope = 1.0;
        return x;
    }
    const double e = std::exp(x);
    slope = e / (1.0 + e);
    return std::log1p(e);
}

// g * base^power and its slope with respect to base.
double PowerLaw(double g, double base, double power, double& slope) noexcept
{
    const double p = std::pow(base, power);
    slope = base > 0.0 ? g * power * p / base : 0.0;
    return g * p;
}
}

TriodeStage::TriodeStage(double rate)
    : dt2C_k(2.0 * kCircuit.ck * rate), dt2C_o(2.0 * kCircuit.co * rate)
{
    Reset();
}

double TriodeStage::GridCurrent(double vgk, double* slope) noexcept
{
    const double x = kTube.Cg * vgk;
    if (x < kGridOff)
    {
        // e^(xi x) is below 1e-15 of a microampere.
        if (slope != nullptr)
            *slope = 0.0;
        return kTube.Ig0;
    }
    if (x < kGridCutoff)
    {
        // Below the knee ln(1 + e^x) = e^x (1 - e^x / 2 + ...), so the power of the soft-plus is one
        // exponential; what the series leaves out is below 1e-8 of a current of picoamperes.
        const double e = std::exp(x);
        const double i = kTube.Gg * std::exp(kTube.xi * (x - 0.5 * e - kLogCg));
        if (slope != nullptr)
            *slope = i * kTube.xi * kTube.Cg * (1.0 - 0.5 * e);
        return i + kTube.Ig0;
    }
    double logistic = 0.0, dBase = 0.0;
    const double base = SoftPlus(x, logistic) / kTube.Cg;
    const double i = PowerLaw(kTube.Gg, base, kTube.xi, dBase);
    if (slope != nullptr)
        *slope = dBase * logistic;
    return i + kTube.Ig0;
}

double TriodeStage::CathodeCurrent(double vpk, double vgk, double* slopePK, double* slopeGK) noexcept
{
    double logistic = 0.0, dBase = 0.0;
    const double base = SoftPlus(kTube.C * (vpk / kTube.mu + vgk), logistic) / kTube.C;
    const double i = PowerLaw(kTube.G, base, kTube.gamma, dBase);
    const double d = dBase * logistic;
    if (slopePK != nullptr)
        *slopePK = d / kTube.mu;
    if (slopeGK != nullptr)
        *slopeGK = d;
    return i;
}

double TriodeStage::CouplingCurrent(double plate, const Companions& c) noexcept
{
    // The coupling capacitor in series with the output resistor, solved for its current.
    return (c.go * (plate - c.couplingVoltage) - c.couplingCurrent) / (1.0 + c.go * kCircuit.ro);
}

bool TriodeStage::Solve(double input, const Companions& c, Nodes& x, int maxSteps, double stepLimit,
                        double tolerance) noexcept
{
    const double geo = c.go / (1.0 + c.go * kCircuit.ro);
    for (int step = 0; step < maxSteps; ++step)
    {
        const double vgk = x.grid - x.cathode, vpk = x.plate - x.cathode;
        double ig1 = 0.0, ikp = 0.0, ikg = 0.0;
        const double ig = GridCurrent(vgk, &ig1);
        const double ik = CathodeCurrent(vpk, vgk, &ikp, &ikg);
        const double ip = ik - ig;
        const double iCk = c.gk * (x.cathode - c.cathodeVoltage) - c.cathodeCurrent;
        // Residuals r = -f of the grid, cathode and plate nodes.
        const double r0 = ig - (input - x.grid) * kGridG;
        const double r1 = x.cathode * kCathodeG + iCk - ik;
        const double r2 = ip + CouplingCurrent(x.plate, c) - (kCircuit.supply - x.plate) * kPlateG;
        const double ipg = ikg - ig1, ipk = -ikp - ikg + ig1, ipp = ikp;
        // The Jacobian's first row has no plate term, and its diagonal is at most -1/rg: the grid
        // step is eliminated without pivoting, leaving two equations in the cathode and plate.
        const double j00 = -kGridG - ig1, j01 = ig1;
        const double j10 = ikg, j11 = -ikp - ikg - kCathodeG - c.gk, j12 = ikp;
        const double j20 = -ipg, j21 = -ipk, j22 = -kPlateG - ipp - geo;
        const double inverse00 = 1.0 / j00;
        const double m10 = j10 * inverse00, m20 = j20 * inverse00;
        const double a11 = j11 - m10 * j01, a21 = j21 - m20 * j01;
        const double b1 = r1 - m10 * r0, b2 = r2 - m20 * r0;
        const double det = a11 * j22 - j12 * a21;
        if (!(std::abs(det) > 0.0) || !std::isfinite(det))
            return false;
        const double inverseDet = 1.0 / det;
        const double k = (b1 * j22 - j12 * b2) * inverseDet, p = (a11 * b2 - a21 * b1) * inverseDet;
        const double dg = std::clamp((r0 - j01 * k) * inverse00, -stepLimit, stepLimit);
        const double dk = std::clamp(k, -stepLimit, stepLimit), dp = std::clamp(p, -stepLimit, stepLimit);
        if (!std::isfinite(dg) || !std::isfinite(dk) || !std::isfinite(dp))
            return false;
        x.grid += dg;
        x.cathode += dk;
        x.plate += dp;
        if (std::abs(dg) < tolerance && std::abs(dk) < tolerance && std::abs(dp) < tolerance)
            return true;
    }
    return false;
}

TriodeStage::Nodes TriodeStage::OperatingPoint()
{
    Nodes x;
    x.cathode = 1.0;
    x.plate = kCircuit.supply / 2.0;
    // Capacitors open; damped steps from a rough guess.
    Solve(0.0, Companions {}, x, 500, 5.0, kTolerance);
    x.output = 0.0;
    return x;
}

void TriodeStage::Reset() noexcept
{
    static const Nodes dc = OperatingPoint();
    nodes = past[0] = past[1] = past[2] = dc;
    companions = Companions {};
    companions.gk = dt2C_k;
    companions.go = dt2C_o;
    companions.cathodeVoltage = dc.cathode;
    companions.couplingVoltage = dc.plate - dc.output;
}

double TriodeStage::Process(double input) noexcept
{
    // At twice the audio rate the nodes move smoothly: the cubic through the last four solutions
    // lands so close that one step mostly finishes the solve.
    Nodes x = nodes;
    const auto extrapolate = [this](double Nodes::*v) {
        return 4.0 * (nodes.*v - past[0].*v + past[1].*v) - 2.0 * past[0].*v - past[2].*v;
    };
    x.grid = extrapolate(&Nodes::grid);
    x.cathode = extrapolate(&Nodes::cathode);
    x.plate = extrapolate(&Nodes::plate);
    if (!Solve(input, companions, x, kMaxNewtonSteps, 1e300, kSampleTolerance))
    {
        // A corner the line overshoots: from the last solution, as a stage without the guess.
        x = nodes;
        if (!Solve(input, companions, x, kMaxNewtonSteps, 1e300, kTolerance))
        {
            ++unconverged;
            return nodes.output;
        }
    }
    const double iCo = CouplingCurrent(x.plate, companions);
    x.output = iCo * kCircuit.ro;
    companions.cathodeCurrent = companions.gk * (x.cathode - companions.cathodeVoltage) - companions.cathodeCurrent;
    companions.cathodeVoltage = x.cathode;
    companions.couplingCurrent = iCo;
    companions.couplingVoltage = x.plate - x.output;
    past[2] = past[1];
    past[1] = past[0];
    past[0] = nodes;
    nodes = x;
    return x.output;
}
