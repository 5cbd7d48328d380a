#pragma once
// A natural cubic spline through knots, solved as a tridiagonal system in a band matrix by LU
// decomposition without pivoting (the system is diagonally dominant).

#include <cstddef>
#include <vector>

class BandMatrix
{
public:
    BandMatrix(size_t size, size_t upperBands, size_t lowerBands);

    size_t Size() const { return n; }
    double& operator()(size_t row, size_t column);
    double operator()(size_t row, size_t column) const;
    // Replaces the matrix by its LU factors (unit lower diagonal), then solves for the right side.
    std::vector<double> Solve(std::vector<double> rightSide);

private:
    bool InBand(size_t row, size_t column) const;
    void Decompose();

    size_t n, upper, lower;
    std::vector<double> bands; // row-major, (upper + lower + 1) entries per row
    bool decomposed = false;
};

class CubicSpline
{
public:
    // x strictly increasing, x and y of the same length (at least 2).
    void SetPoints(const std::vector<double>& x, const std::vector<double>& y);
    double Evaluate(double x) const;

private:
    std::vector<double> xs, ys, a, b, c;
};
