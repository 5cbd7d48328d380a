#pragma once
// A common-cathode triode stage, solved per sample: grid resistor from the input to the grid,
// plate resistor from the supply to the plate, a resistor and a bypass capacitor from the cathode
// to ground, and a coupling capacitor from the plate to the output across the output resistor.
// Capacitors are trapezoidal companions; the tube follows the published smooth triode model with
// grid current, its two currents read from fine tables of the model. Each sample runs Newton's
// method from the cubic through the last four solutions.

class TriodeStage
{
public:
    struct Circuit
    {
        double rg = 220e3, rp = 200e3, rk = 1e3, ro = 220e3;
        double ck = 1e-6, co = 22e-9;
        double supply = 300.0;
    };
    struct Tube
    {
        double G = 1.371e-3, mu = 83.9, gamma = 1.349, C = 4.56;
        double Gg = 3.263e-4, xi = 1.156, Cg = 11.99, Ig0 = 3.917e-8;
    };
    // Node voltages.
    struct Nodes
    {
        double grid = 0.0, cathode = 0.0, plate = 0.0, output = 0.0;
    };

    static constexpr int kMaxNewtonSteps = 10;

    // rate: the rate the stage runs at (twice the audio rate in the amp).
    explicit TriodeStage(double rate);

    // One input sample (volts at the grid resistor) to the output voltage.
    double Process(double input) noexcept;
    // Back to the DC operating point with discharged companions' history.
    void Reset() noexcept;

    const Nodes& State() const noexcept { return nodes; }
    // The operating point with no input (capacitors open).
    static Nodes OperatingPoint();
    // Samples whose Newton solve did not converge (the previous state was kept).
    long Unconverged() const noexcept { return unconverged; }

    // The tube's currents: grid current, and the cathode current (plate plus grid current), each
    // within 1e-9 of the model (and 1e-15 A).
    static double GridCurrent(double vgk, double* slope = nullptr) noexcept;
    static double CathodeCurrent(double vpk, double vgk, double* slopePK = nullptr, double* slopeGK = nullptr) noexcept;

private:
    // Companion history of the two capacitors; zero conductances model the DC case.
    struct Companions
    {
        double gk = 0.0, cathodeVoltage = 0.0, cathodeCurrent = 0.0;
        double go = 0.0, couplingVoltage = 0.0, couplingCurrent = 0.0;
    };
    // Newton's method on the three node voltages from x; true when every node's step fell below
    // the tolerance.
    static bool Solve(double input, const Companions& c, Nodes& x, int maxSteps, double stepLimit,
                      double tolerance) noexcept;
    static double CouplingCurrent(double plate, const Companions& c) noexcept;

    double dt2C_k, dt2C_o; // 2C/dt of each capacitor
    Nodes nodes;   // the last sample's solution
    Nodes past[3]; // the three before it, newest first
    Companions companions;
    long unconverged = 0;
};
