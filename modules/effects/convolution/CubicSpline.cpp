/*
 * Fits a natural cubic spline through knots and evaluates it. SetPoints fills a tridiagonal
 * BandMatrix with one equation per knot, solves it for the quadratic coefficients b and derives a
 * and c from them. Evaluate finds the interval that holds x and sums y + c h + b h^2 + a h^3, and
 * goes on in a straight line outside the knots. Until SetPoints has run, Evaluate gives 0.
 */
#include "modules/effects/convolution/CubicSpline.h"

#include <algorithm>
#include <stdexcept>

BandMatrix::BandMatrix(size_t size, size_t upperBands, size_t lowerBands)
    : n(size), upper(upperBands), lower(lowerBands), bands(size * (upperBands + lowerBands + 1), 0.0)
{
}

bool BandMatrix::InBand(size_t row, size_t column) const
{
    // Adding on both sides instead of subtracting keeps the unsigned indices from wrapping below
    // zero.
    return row < n && column < n && column + lower >= row && row + upper >= column;
}

double& BandMatrix::operator()(size_t row, size_t column)
{
    if (!InBand(row, column))
        throw std::out_of_range("outside the band");
    // Each row starts at its lowest band: with one band on each side, (2, 1) is entry 6, (2, 2)
    // entry 7 and (2, 3) entry 8.
    return bands[row * (upper + lower + 1) + (column + lower - row)];
}

double BandMatrix::operator()(size_t row, size_t column) const
{
    return InBand(row, column) ? bands[row * (upper + lower + 1) + (column + lower - row)] : 0.0;
}

void BandMatrix::Decompose()
{
    auto& m = *this;
    for (size_t k = 0; k < n; ++k)
    {
        const double pivot = m(k, k);
        const size_t rowEnd = std::min(n, k + lower + 1);
        const size_t columnEnd = std::min(n, k + upper + 1);
        for (size_t i = k + 1; i < rowEnd; ++i)
        {
            // The factor is stored where elimination leaves a zero, so both triangles share the
            // bands.
            const double factor = m(i, k) / pivot;
            m(i, k) = factor;
            for (size_t j = k + 1; j < columnEnd; ++j)
                m(i, j) -= factor * m(k, j);
        }
    }
    decomposed = true;
}

std::vector<double> BandMatrix::Solve(std::vector<double> r)
{
    // The factors are kept for later calls, so the entries must be set before the first Solve.
    if (!decomposed)
        Decompose();
    const auto& m = *this;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i > lower ? i - lower : 0; j < i; ++j)
            r[i] -= m(i, j) * r[j];
    for (size_t i = n; i-- > 0;)
    {
        for (size_t j = i + 1; j < std::min(n, i + upper + 1); ++j)
            r[i] -= m(i, j) * r[j];
        r[i] /= m(i, i);
    }
    return r;
}

void CubicSpline::SetPoints(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    if (n < 2 || y.size() != n)
        throw std::invalid_argument("a spline needs two knots or more");
    xs = x;
    ys = y;
    BandMatrix m(n, 1, 1);
    std::vector<double> rhs(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i)
    {
        m(i, i - 1) = (x[i] - x[i - 1]) / 3.0;
        m(i, i) = 2.0 * (x[i + 1] - x[i - 1]) / 3.0;
        m(i, i + 1) = (x[i + 1] - x[i]) / 3.0;
        rhs[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    }
    // Natural ends: no curvature at the first and last knot.
    m(0, 0) = 2.0;
    m(n - 1, n - 1) = 2.0;
    b = m.Solve(rhs);
    a.assign(n, 0.0);
    c.assign(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i)
    {
        // For knots (0, 0), (1, 1), (2, 0) the middle row reads 4/3 b = -2, so b[1] = -1.5, a[0] =
        // -0.5 and c[0] = 1.5, which reach 1 at h = 1.
        const double h = x[i + 1] - x[i];
        a[i] = (b[i + 1] - b[i]) / (3.0 * h);
        c[i] = (y[i + 1] - y[i]) / h - (2.0 * b[i] + b[i + 1]) * h / 3.0;
    }
    // The slope at the last knot, for the straight continuation beyond it.
    const double h = x[n - 1] - x[n - 2];
    c[n - 1] = 3.0 * a[n - 2] * h * h + 2.0 * b[n - 2] * h + c[n - 2];
    b[n - 1] = 0.0;
}

double CubicSpline::Evaluate(double x) const
{
    const size_t n = xs.size();
    if (n == 0)
        return 0.0;
    if (x < xs[0])
        return ys[0] + c[0] * (x - xs[0]);
    // x is at least xs[0] here, so upper_bound lands on index 1 or later and the subtraction can't
    // wrap.
    const size_t i = size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin()) - 1;
    const double h = x - xs[i];
    if (i == n - 1)
        return ys[i] + c[i] * h + b[i] * h * h;
    return ys[i] + c[i] * h + b[i] * h * h + a[i] * h * h * h;
}
