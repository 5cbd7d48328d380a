#pragma once
// One zero-delay-feedback one-pole stage in the trapezoidal (topology-preserving) form. Owners set
// the fields directly; the ladder filter is built from four of these.

class VAOnePoleFilter
{
public:
    virtual ~VAOnePoleFilter() = default;

    // One sample: the low-pass output, or the high-pass output x' - lp when lowPassOutput is off.
    double Tick(double x)
    {
        const double in = x * gamma + feedback + epsilon * FeedbackOutput();
        const double v = (a0 * in - z1) * alpha;
        const double lp = v + z1;
        z1 = v + lp;
        return lowPassOutput ? lp : in - lp;
    }

    double FeedbackOutput() const { return beta * (z1 + feedback * delta); }

    double alpha = 1.0;    // the stage gain G
    double beta = 0.0;     // scale of the feedback output
    double gamma = 1.0;    // input gain
    double delta = 0.0;    // weight of the feedback input inside the feedback output
    double epsilon = 0.0;  // weight of the feedback output added to the input
    double a0 = 1.0;       // input scale before the integrator
    double feedback = 0.0; // external feedback input
    double cutoff = 0.0;   // Hz; kept for the owner, not read here
    double sampleRate = 44100.0;
    bool lowPassOutput = true;
    double z1 = 0.0;       // integrator state
};
