#include "dsp/TriodeStage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const TriodeStage::Circuit kCircuit;
const TriodeStage::Tube kTube;
const double kTolerance = std::sqrt(DBL_EPSILON);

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
    double logistic = 0.0, dBase = 0.0;
    const double base = SoftPlus(kTube.Cg * vgk, logistic) / kTube.Cg;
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

bool TriodeStage::Solve(double input, const Companions& c, Nodes& x, int maxSteps, double stepLimit) noexcept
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
        const double f[3] = {
            (input - x.grid) / kCircuit.rg - ig,
            ik - x.cathode / kCircuit.rk - iCk,
            (kCircuit.supply - x.plate) / kCircuit.rp - ip - CouplingCurrent(x.plate, c),
        };
        const double ipg = ikg - ig1, ipk = -ikp - ikg + ig1, ipp = ikp;
        const double j[3][3] = {
            { -1.0 / kCircuit.rg - ig1, ig1, 0.0 },
            { ikg, -ikp - ikg - 1.0 / kCircuit.rk - c.gk, ikp },
            { -ipg, -ipk, -1.0 / kCircuit.rp - ipp - geo },
        };
        // J dx = -f by Cramer's rule.
        const auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                   + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double det = det3(j);
        if (!(std::abs(det) > 0.0) || !std::isfinite(det))
            return false;
        double dx[3];
        for (int col = 0; col < 3; ++col)
        {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    m[r][k] = k == col ? -f[r] : j[r][k];
            dx[col] = std::clamp(det3(m) / det, -stepLimit, stepLimit);
        }
        if (!std::isfinite(dx[0]) || !std::isfinite(dx[1]) || !std::isfinite(dx[2]))
            return false;
        x.grid += dx[0];
        x.cathode += dx[1];
        x.plate += dx[2];
        if (std::abs(dx[0]) < kTolerance && std::abs(dx[1]) < kTolerance && std::abs(dx[2]) < kTolerance)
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
    Solve(0.0, Companions {}, x, 500, 5.0);
    x.output = 0.0;
    return x;
}

void TriodeStage::Reset() noexcept
{
    static const Nodes dc = OperatingPoint();
    nodes = dc;
    companions = Companions {};
    companions.gk = dt2C_k;
    companions.go = dt2C_o;
    companions.cathodeVoltage = dc.cathode;
    companions.couplingVoltage = dc.plate - dc.output;
}

double TriodeStage::Process(double input) noexcept
{
    Nodes x = nodes;
    if (!Solve(input, companions, x, kMaxNewtonSteps, 1e300))
    {
        ++unconverged;
        return nodes.output;
    }
    const double iCo = CouplingCurrent(x.plate, companions);
    x.output = iCo * kCircuit.ro;
    companions.cathodeCurrent = companions.gk * (x.cathode - companions.cathodeVoltage) - companions.cathodeCurrent;
    companions.cathodeVoltage = x.cathode;
    companions.couplingCurrent = iCo;
    companions.couplingVoltage = x.plate - x.output;
    nodes = x;
    return x.output;
}
