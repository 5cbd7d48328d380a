#pragma once
// A four-pole low-pass solved in state-space form: two resonant two-pole sections in series with
// feedback from the last state into the first, discretised with the bilinear (tangent-prewarped)
// transform and run twice oversampled with tanh saturation on three of its four states. Single
// precision; every member is fixed storage, so coefficient updates and processing never allocate.

#include "modules/synths/Oversampling.h"

class StateSpaceLadderFilter
{
public:
    static constexpr int kOrder = 4;
    static constexpr int kOversamplingIndex = 1; // factor 2
    static constexpr double kHighestW = 0.49 * 3.141592653589793;

    StateSpaceLadderFilter();

    // Prepares all five oversamplers for the base rate and clears the four states.
    void Prepare(float sampleRate);
    // Damping a, resonance b and the prewarp angle w (limited to 0..0.49 pi: tan's pole lies at
    // pi/2, and the filter diverges at and past it).
    void SetCoefficients(float a, float b, float w);
    // Drive of the per-state saturation; the output is scaled by the makeup.
    void SetDrive(float drive, float makeup);
    // One input sample at the base rate.
    float Process(float x);

    // A(row, column) of the analog state matrix; stored by columns.
    float A(int row, int column) const { return a[column * kOrder + row]; }
    const float* M() const { return m; }   // by columns, as A
    const float* Nd() const { return nd; }
    const float* Cd() const { return cd; }
    float Dd() const { return dd; }
    float G() const { return g; }
    const float* States() const { return x; }
    float GetDrive() const { return drive; }
    float GetMakeup() const { return makeup; }
    BaseOversampling& Oversampler(int index) { return *oversamplers[index]; }

private:
    float& At(float* matrix, int row, int column) { return matrix[column * kOrder + row]; }

    float a[kOrder * kOrder];
    float bv[kOrder] = { 1.0f, 0.0f, 0.0f, 0.0f };
    float cv[kOrder] = { 0.0f, 0.0f, 0.0f, -1.0f };
    float m[kOrder * kOrder] = {};
    float nd[kOrder] = {};
    float cd[kOrder] = {};
    float dd = 0.0f;
    float g = 0.0f;
    float x[kOrder] = {};
    float drive = 1.0f, inverseDrive = 1.0f, makeup = 1.0f;

    Oversampling<1> by1;
    Oversampling<2> by2;
    Oversampling<4> by4;
    Oversampling<8> by8;
    Oversampling<16> by16;
    BaseOversampling* oversamplers[5] = { &by1, &by2, &by4, &by8, &by16 };
};
