/*
 * Turns an analog state matrix into a discrete one and steps it sample by sample. The constructor
 * lays down the fixed entries of the matrix, and SetCoefficients fills in the variable ones,
 * inverts I - gA and derives from the inverse the matrices that Process uses. Process works in
 * place on the oversampler's buffer, carrying the four states from call to call. Until
 * SetCoefficients has run, the discrete matrices are zero and so is the output.
 */
#include "modules/synths/StateSpaceLadderFilter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int n = StateSpaceLadderFilter::kOrder;

// The inverse of a 4 x 4 matrix (by columns) by Gauss-Jordan elimination with partial pivoting,
// in double. False when the matrix is singular; I - gA never is for g in range.
bool Invert(const double (&in)[n][n], double (&out)[n][n])
{
    // Holds the input on the left and the identity on the right; the row operations that turn the
    // left half into the identity turn the right half into the inverse.
    double w[n][2 * n];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            w[r][c] = in[r][c];
            w[r][n + c] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(w[r][c]) > std::abs(w[pivot][c]))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot is refused too.
        if (!(std::abs(w[pivot][c]) > 1e-300))
            return false;
        if (pivot != c)
            for (int k = 0; k < 2 * n; ++k)
                std::swap(w[c][k], w[pivot][k]);
        const double scale = 1.0 / w[c][c];
        for (int k = 0; k < 2 * n; ++k)
            w[c][k] *= scale;
        // Clears the column above the pivot as well as below it, so no back substitution is
        // needed.
        for (int r = 0; r < n; ++r)
            if (r != c && w[r][c] != 0.0)
            {
                const double f = w[r][c];
                for (int k = 0; k < 2 * n; ++k)
                    w[r][k] -= f * w[c][k];
            }
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            out[r][c] = w[r][n + c];
    return true;
}
}

StateSpaceLadderFilter::StateSpaceLadderFilter()
{
    // Rows: x0' = x1, x1' = -x0, x2' = -x1 + x3, x3' = -x2, before the first update.
    const float rows[n][n] = { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, -1, 0, 1 }, { 0, 0, -1, 0 } };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            At(a, r, c) = rows[r][c];
}

void StateSpaceLadderFilter::Prepare(float sampleRate)
{
    for (BaseOversampling* o : oversamplers)
        o->Prepare(sampleRate);
    for (float& s : x)
        s = 0.0f;
}

void StateSpaceLadderFilter::SetCoefficients(float damping, float resonance, float w)
{
    // clamp would let a NaN through, so anything not finite becomes 0. Then g is 0, M is the
    // identity and Nd is zero: the input no longer moves the states.
    w = std::isfinite(w) ? std::clamp(w, 0.0f, float(kHighestW)) : 0.0f;
    g = std::tan(w);
    At(a, 0, 0) = -2.0f * damping;
    At(a, 0, 3) = 4.0f * resonance * damping * damping;
    At(a, 2, 2) = -2.0f * damping;

    double ga[n][n], lhs[n][n], h[n][n];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            ga[r][c] = double(g) * A(r, c);
            lhs[r][c] = (r == c ? 1.0 : 0.0) - ga[r][c];
        }
    // A NaN damping fails at the first pivot and so does not reach m, nd or cd.
    if (!Invert(lhs, h))
        return; // keeps the last coefficients
    double hga[n][n]; // H g A
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += h[r][k] * ga[k][c];
            hga[r][c] = s;
        }
    for (int r = 0; r < n; ++r)
    {
        // Since H (I - gA) = I, the bilinear step H (I + gA) equals I + 2 H g A, which needs no
        // second product.
        for (int c = 0; c < n; ++c)
            At(m, r, c) = float((r == c ? 1.0 : 0.0) + 2.0 * hga[r][c]);
        double s = 0.0;
        for (int k = 0; k < n; ++k)
            s += h[r][k] * bv[k];
        nd[r] = float(2.0 * double(g) * s);
    }
    for (int j = 0; j < n; ++j)
    {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += double(cv[i]) * ((i == j ? 1.0 : 0.0) + hga[i][j]);
        // I + H g A is H itself, so with cv = (0, 0, 0, -1) this is the negated last row of H.
        cd[j] = float(s);
    }
    dd = 0.0f;
    for (int i = 0; i < n; ++i)
        dd += bv[i] * cv[i];
}

void StateSpaceLadderFilter::SetDrive(float newDrive, float newMakeup)
{
    drive = newDrive;
    // The drive must not be 0. Dividing by it after the tanh keeps small signals at unit gain and
    // limits a state to 1 / drive: with drive 2, 0.1 becomes about 0.099 and 10 becomes 0.5.
    inverseDrive = 1.0f / newDrive;
    makeup = newMakeup;
}

float StateSpaceLadderFilter::Process(float input)
{
    BaseOversampling& o = *oversamplers[kOversamplingIndex];
    o.Upsample(input);
    float* buffer = o.GetBuffer();
    for (int s = 0, count = o.Factor(); s < count; ++s)
    {
        const float u = buffer[s];
        // y and the new states are computed from the old x; c holds the results until the last row
        // is done, because each row reads all four old states.
        float y = dd * u, c[n];
        for (int r = 0; r < n; ++r)
        {
            y += cd[r] * x[r];
            float v = nd[r] * u;
            for (int k = 0; k < n; ++k)
                v += At(m, r, k) * x[k];
            c[r] = v;
        }
        x[0] = std::tanh(drive * c[0]) * inverseDrive;
        x[1] = c[1]; // the one state left unsaturated
        x[2] = std::tanh(drive * c[2]) * inverseDrive;
        x[3] = std::tanh(drive * c[3]) * inverseDrive;
        // The makeup scales the output alone and does not feed back into the states.
        buffer[s] = y * makeup;
    }
    return o.Downsample();
}
