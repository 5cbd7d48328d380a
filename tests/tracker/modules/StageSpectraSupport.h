#pragma once
// Hand-made spectra for the final tracking stage's tests: symmetric three-bin peaks (their vertex
// lies on the bin, at the bin's value) on a 4096-bin grid, and a front end used only for levels.
#include "modules/framework/FakeModuleAPI.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/StageSpectrum.h"

#include <vector>

struct HandSpectrum
{
    std::vector<float> bins = std::vector<float>(4096, 0.0f);

    HandSpectrum& Peak(int bin, float magnitude)
    {
        bins[size_t(bin)] = magnitude;
        bins[size_t(bin - 1)] = std::max(bins[size_t(bin - 1)], magnitude / 2);
        bins[size_t(bin + 1)] = std::max(bins[size_t(bin + 1)], magnitude / 2);
        return *this;
    }
    // Harmonics 1..count of a fundamental lying on bin spacing.
    HandSpectrum& Harmonics(int spacing, int count, float magnitude)
    {
        for (int k = 1; k <= count; ++k)
            Peak(k * spacing, magnitude);
        return *this;
    }
    StageSpectrum Stage() const
    {
        StageSpectrum s;
        s.Load(bins.data());
        return s;
    }
};

// A front end that only converts levels (floor -80 dB unless changed).
struct LevelFrontEnd
{
    FakeModuleAPI api;
    DFTModule dft { api, VoderirModule::PanelTexturesOnly {} };
};
