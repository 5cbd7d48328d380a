#pragma once
// How the instrument models are made from General MIDI notes, shared by the model tool and the
// check that the kept models are its output: the models and their notes, the layout of a rendering
// run (one held note after another) and the measurement of partial levels, 600 frames of 256 samples per note. Plain C++
// on FFTW through the tracker's FFT.
//
// Partial k's level in a frame: a Hann window of four periods (at least 1024 samples) centred on
// the frame, zero-padded to a power of two at least four times as long, and the peak of the
// magnitude spectrum within a quarter harmonic of k x f0, interpolated as a parabola in dB; a
// full-scale sine reads 0 dB. Stored as round(250 + 2.5 dB) in 0..255; partials above
// min(127, 20000 / f0) stay 0.

#include "resources/tools/StandardMidiFile.h"
#include "tracker/frontend/FFTWFFT.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace instrument_models
{
constexpr int kRate = 44100;
constexpr int kFrames = 600, kHop = 256;
constexpr int kRows = 1024, kColumns = 128;
// Notes start every 5.12 s after a 0.64 s lead: both whole numbers of milliseconds and of
// 64-sample synthesiser blocks.
constexpr int kLeadMs = 640, kSpacingMs = 5120;
constexpr double kHeldSeconds = double(kFrames * kHop) / kRate + 0.05;
constexpr int kVelocities[3] = { 35, 75, 115 };

// The models made: General MIDI program, notes, and whether only the middle layer is made.
struct ModelSpec
{
    const char* name;
    int program; // General MIDI, from 0
    int firstNote, lastNote;
    bool middleLayerOnly;
};

inline const ModelSpec kModels[] = {
    { "baritonesax", 67, 36, 69, false },       { "basstrombone", 57, 34, 70, false },
    { "frenchhornsustain", 60, 35, 77, false }, { "clarinetsustain", 71, 50, 94, false },
    { "bassoonsustain", 70, 34, 77, true },     { "numastrings", 42, 36, 76, false },
    { "rhodes", 4, 28, 96, false },             { "steinway", 0, 28, 96, false },
};

inline double NoteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

inline int HighestPartial(int note)
{
    return int(std::min(127.0, std::floor(20000.0 / NoteHz(note))));
}

// One run: notes first..last at one velocity, each held through its 600 frames.
inline std::vector<MidiNote> RunNotes(int first, int last, int velocity)
{
    std::vector<MidiNote> notes;
    for (int note = first; note <= last; ++note)
    {
        // A quarter of a millisecond late, so that the MIDI writer's truncation keeps the tick.
        const double onset = (kLeadMs + kSpacingMs * (note - first) + 0.25) / 1000.0;
        notes.push_back({ onset, kHeldSeconds, note, velocity });
    }
    return notes;
}

// Where the note of a run starts sounding: its first sample above -120 dB within 1024 samples
// of its nominal onset (the synthesiser starts notes at its own block boundaries).
inline size_t SoundingOnset(const std::vector<float>& mono, int indexInRun)
{
    const size_t nominal = size_t(kLeadMs + kSpacingMs * indexInRun) * kRate / 1000;
    for (size_t i = nominal; i < nominal + 1024 && i < mono.size(); ++i)
        if (std::fabs(mono[i]) > 1.0e-6f)
            return i;
    return nominal;
}

// The amplitude plane of one note (rows x 128 partials, byte k of row r at r x 128 + k) from the
// mono rendering, its frames counted from onset.
inline std::vector<uint8_t> MeasureNote(const std::vector<float>& mono, size_t onset, int note)
{
    const double f0 = NoteHz(note);
    const int window = std::max(1024, int(std::lround(4.0 * kRate / f0)));
    uint32_t size = 1;
    while (size < uint32_t(4 * window))
        size <<= 1;
    FFTWFFT fft(size);
    std::vector<float> hann(static_cast<size_t>(window)), input(size, 0.0f), magnitudes(size / 2);
    double sum = 0.0;
    for (int i = 0; i < window; ++i)
    {
        hann[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / window));
        sum += hann[size_t(i)];
    }
    const int highest = HighestPartial(note);
    const double binsPerHarmonic = f0 * size / kRate;
    const int reach = std::max(1, int(binsPerHarmonic / 4.0));
    std::vector<uint8_t> plane(size_t(kRows) * kColumns, 0);
    auto dB = [&](int bin) { return 20.0 * std::log10(std::max(1.0e-12, double(magnitudes[size_t(bin)]) / sum)); };
    for (int r = 0; r < kFrames; ++r)
    {
        const long start = long(onset) + long(r) * kHop + kHop / 2 - window / 2;
        for (int i = 0; i < window; ++i)
        {
            const long at = start + i;
            input[size_t(i)] = at >= 0 && size_t(at) < mono.size() ? mono[size_t(at)] * hann[size_t(i)] : 0.0f;
        }
        fft.MagnitudeSpectrum(input.data(), magnitudes.data(), int(magnitudes.size()));
        for (int k = 1; k <= highest; ++k)
        {
            const int centre = int(std::lround(k * binsPerHarmonic));
            int peak = std::max(1, centre - reach);
            for (int b = peak; b <= centre + reach && b + 1 < int(magnitudes.size()); ++b)
                if (magnitudes[size_t(b)] > magnitudes[size_t(peak)])
                    peak = b;
            if (peak + 1 >= int(magnitudes.size()))
                continue;
            const double a = dB(peak - 1), b = dB(peak), c = dB(peak + 1);
            const double curvature = a - 2.0 * b + c;
            const double p = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
            const double level = b - 0.25 * (a - c) * p;
            plane[size_t(r) * kColumns + size_t(k)] = uint8_t(std::clamp(std::lround(250.0 + 2.5 * level), 0L, 255L));
        }
    }
    return plane;
}
}
