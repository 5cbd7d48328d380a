#pragma once

// The three magnitude spectra that a DFT front end publishes every hop. Each array holds 4096
// floats on one 4096-point bin grid (bin k at k x sampleRate / 4096 Hz): entries 0 to 2047 are
// linear amplitudes 2 |X_k| / L of the newest L samples under a Kaiser window, entries 2048 to
// 4095 are always 0. Null until the first hop after the front end is prepared.
struct DFTSpectra
{
    const float* longSpectrum = nullptr;     // L = 4096
    const float* mediumSpectrum = nullptr;   // L = 2043
    const float* shortSpectrum = nullptr;    // L = 1019
};
