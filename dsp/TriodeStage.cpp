#include "dsp/TriodeStage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
constexpr TriodeStage::Circuit kCircuit;
constexpr TriodeStage::Tube kTube;
// The resistors as conductances: a sample's solve multiplies where it would divide.
constexpr double kGridG = 1.0 / kCircuit.rg, kCathodeG = 1.0 / kCircuit.rk, kPlateG = 1.0 / kCircuit.rp;
const double kTolerance = std::sqrt(DBL_EPSILON);
// The soft-plus arguments below which the grid and cathode currents are under 1e-20 A.
const double kGridOff = std::log(1e-13), kCathodeOff = -40.0;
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

// g * (softplus(c v) / c)^power and its slope in v: the tube's two currents as laws of one voltage.
double SoftPowerLaw(double g, double c, double power, double v, double& slope) noexcept
{
    double logistic = 0.0;
    const double base = SoftPlus(c * v, logistic) / c;
    const double p = std::pow(base, power);
    slope = base > 0.0 ? g * power * p / base * logistic : 0.0;
    return g * p;
}

double GridLaw(double vgk, double& slope) noexcept
{
    return SoftPowerLaw(kTube.Gg, kTube.Cg, kTube.xi, vgk, slope);
}

double CathodeLaw(double u, double& slope) noexcept
{
    return SoftPowerLaw(kTube.G, kTube.C, kTube.gamma, u, slope);
}

// A law sampled with its slope on a fine grid of its voltage and read back by cubic Hermite
// interpolation, one table lookup in place of an exponential, a logarithm and a power; outside
// the grid the law itself answers. With 1/(c x 100) volts between samples the reading is within
// 1e-9 of the law.
class LawTable
{
public:
    LawTable(double (*lawOf)(double, double&), double lowest, double highest, double perVolt)
        : law(lawOf), low(lowest), high(highest), scale(perVolt), step(1.0 / perVolt)
    {
        const int n = int(std::ceil((high - low) * scale)) + 1;
        high = low + double(n - 1) * step;
        points.resize(size_t(n));
        for (int i = 0; i < n; ++i)
        {
            double slope = 0.0;
            points[size_t(i)].value = law(low + double(i) * step, slope);
            points[size_t(i)].slope = slope * step; // per grid step
        }
    }

    double operator()(double v, double& slope) const noexcept
    {
        const double t = (v - low) * scale;
        if (!(t >= 0.0) || v >= high)
            return law(v, slope);
        const int k = int(t);
        const double s = t - double(k), r = 1.0 - s;
        const Point& a = points[size_t(k)];
        const Point& b = points[size_t(k) + 1];
        const double difference = b.value - a.value;
        slope = (6.0 * s * r * difference + r * (r - 2.0 * s) * a.slope + s * (s - 2.0 * r) * b.slope) * scale;
        return a.value + s * (a.slope + s * (3.0 * difference - 2.0 * a.slope - b.slope
                                             + s * (a.slope + b.slope - 2.0 * difference)));
    }

private:
    struct Point
    {
        double value, slope;
    };
    double (*law)(double, double&);
    double low, high, scale, step;
    std::vector<Point> points;
};

// The grid conducts from about -2.5 V on; the cathode current is cut off below u = -8 V.
const LawTable& GridTable()
{
    static const LawTable table(GridLaw, -2.5, 5.0, 100.0 * kTube.Cg);
    return table;
}

const LawTable& CathodeTable()
{
    static const LawTable table(CathodeLaw, -8.0, 8.0, 100.0 * kTube.C);
    return table;
}
}

TriodeStage::TriodeStage(double rate)
    : dt2C_k(2.0 * kCircuit.ck * rate), dt2C_o(2.0 * kCircuit.co * rate)
{
    // The tables are built here, off the audio thread, the first time a stage is made.
    GridTable();
    CathodeTable();
    Reset();
}

double TriodeStage::GridCurrent(double vgk, double* slope) noexcept
{
    double d = 0.0;
    const double i = kTube.Cg * vgk < kGridOff ? 0.0 : GridTable()(vgk, d); // below: under 1e-20 A
    if (slope != nullptr)
        *slope = d;
    return i + kTube.Ig0;
}

double TriodeStage::CathodeCurrent(double vpk, double vgk, double* slopePK, double* slopeGK) noexcept
{
    double d = 0.0;
    const double u = vpk / kTube.mu + vgk;
    const double i = kTube.C * u < kCathodeOff ? 0.0 : CathodeTable()(u, d); // below: under 1e-20 A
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
