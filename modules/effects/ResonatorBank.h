#pragma once
// A sliding spectral analyser of damped complex one-pole resonators. Each analysis frequency (a
// bin) has three resonators a sixteenth of a bin apart; read with the weights -0.5, 1, -0.5 they
// make a bin whose response is much narrower than one resonator's, updated sample by sample with
// no block transform. The three also give an interpolated peak offset per bin.
//
// Bins are kept in groups of 4 (the lanes of one 4-wide vector): per group and tap slot 0, 1, 2,
// four real parts and then four imaginary parts, for the coefficients and the states alike. The
// areas are aligned to 16 bytes and have room for 1024 bins.

#include <cstddef>
#include <cstdint>
#include <vector>

class ResonatorBank
{
public:
    static constexpr int kMaxBins = 1024;
    static constexpr int kLanes = 4;
    static constexpr int kTapSlots = 3;
    static constexpr int kGroupFloats = kTapSlots * 2 * kLanes;
    static constexpr int64_t kBins = 256;     // bins the bank is made with
    static constexpr int64_t kProcessedTaps = 3;

    struct Complex
    {
        float re, im;
    };

    // 256 bins to configure and to read, one tap centred on 0 until configured, every state 0.
    ResonatorBank();

    // A window length per bin in samples, or null to derive it from the frequencies' spacing. The
    // table stays the caller's and is read by Configure only.
    void SetWindowLengths(const double* lengthsPerBin) { windowLengths = lengthsPerBin; }

    // Tunes bins 0 .. n-1 to frequencies (Hz) with taps resonators each, at rate, and clears their
    // states; the states of the bins from n on are cleared too. n above the bin count configures
    // the bin count. Refused, with nothing changed, for an even tap count or one above 3, a rate,
    // frequency or window length that is not a positive finite number, or a single bin without a
    // window-length table (its spacing is unknown). n = 0 configures nothing.
    bool Configure(const double* frequencies, int64_t n, int64_t taps, float rate);

    // Advances every resonator over the n samples; only a bank of exactly 3 taps is advanced.
    // A sample that is no number enters as 0; a bin whose state stops being finite starts again
    // from 0. Allocates nothing.
    void Process(const float* x, int64_t n);

    // Writes min(bin count, n) bins into out, and their peak offsets (in tap spacings) into
    // offsets when it is given.
    void ReadBins(Complex* out, int64_t n, float* offsets) const;

    int64_t GetBinCount() const { return binCount; }
    int64_t GetBinsToRead() const { return binsToRead; }
    int64_t GetTaps() const { return taps; }
    int64_t GetCenterTap() const { return centerTap; }
    float GetGain(int64_t bin) const { return gains[size_t(bin)]; }
    Complex GetCoefficient(int64_t bin, int tap) const { return At(coefficients, bin, tap); }
    Complex GetState(int64_t bin, int tap) const { return At(states, bin, tap); }

    // The offset of a bin's peak from its centre in tap spacings, from the states of its three
    // resonators: Re((z0 - z2) / (2 z1 - z0 - z2 + 1e-9)) by scaled complex division; NaN when
    // the denominator is not finite or scales to 0.
    static float PeakOffset(Complex z0, Complex z1, Complex z2);

private:
    static Complex At(const float* area, int64_t bin, int tap);
    static void Put(float* area, int64_t bin, int tap, Complex value);
    void ClearStates(int64_t fromBin);

    alignas(16) float coefficients[kMaxBins / kLanes * kGroupFloats] = {};
    alignas(16) float states[kMaxBins / kLanes * kGroupFloats] = {};
    int64_t centerTap = 0;
    int64_t taps = 1;
    int64_t binsToRead = kBins;
    int64_t binCount = kBins;
    const double* windowLengths = nullptr;
    std::vector<float> gains;
};

// Frees the bank *bank points at, when there is one, and clears the pointer.
void DeleteResonatorBank(ResonatorBank** bank);
