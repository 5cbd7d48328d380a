// Build step: makes the sample tables of the two built-in pianos from Debian's General MIDI
// soundfont. Each table's notes are rendered in one fluidsynth run (reverb and chorus off, float
// output, so the result repeats byte for byte), cut into keygroup entries laid end to end, fitted
// so that every loop holds a whole number of root periods (the loop region resampled), evened in
// level across the loop and faded into its start, then quantised to 16 bits and written as one
// zstd frame:
// int32 entry count, entries of five int32 {root, high, start, end, loop}, int32 sample count,
// int16 samples, all little-endian.
// Usage: strandel_make_piano_tables <fluidsynth> <soundfont> <work folder> <epiano.tbl> <piano.tbl>
#include "resources/tools/StandardMidiFile.h"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Entry
{
    int root = 0, high = 0, start = 0, end = 0, loop = 0;
    int velocity = 100;
    bool fixed = false; // start, end and loop are given
};

struct TableSpec
{
    const char* name;
    int program;
    int rate;
    int guard;          // samples read past an entry's end: its loop continues there
    int minimumSamples;
    double releaseGap;  // seconds between one note's release and the next note
    std::vector<Entry> entries;
};

void Fix(TableSpec& spec, int k, int start, int end, int loop)
{
    Entry& e = spec.entries[size_t(k)];
    e.start = start;
    e.end = end;
    e.loop = loop;
    e.fixed = true;
}

double RootHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

TableSpec ElectricPiano()
{
    TableSpec spec { "epiano", 4, 32000, 0, 422410, 0.7, {} };
    const int roots[11] = { 36, 43, 48, 55, 60, 67, 72, 79, 84, 91, 96 };
    const int highs[11] = { 39, 45, 51, 57, 63, 69, 75, 81, 87, 93, 999 };
    const int velocities[3] = { 40, 64, 110 };
    for (int range = 0; range < 11; ++range)
        for (int layer = 0; layer < 3; ++layer)
        {
            Entry e;
            e.root = roots[range];
            e.high = layer == 0 ? highs[range] : 0;
            e.velocity = velocities[layer];
            spec.entries.push_back(e);
        }
    Fix(spec, 0, 0, 8476, 4400);
    Fix(spec, 1, 8477, 16248, 4903);
    Fix(spec, 32, 414487, 422408, 2169);
    // Only the range's first entry carries its keys.
    spec.entries[1].root = spec.entries[32].root = 0;
    for (size_t k = 0; k < spec.entries.size(); ++k)
        if (k % 3 != 0)
            spec.entries[k].root = 0;
    return spec;
}

TableSpec AcousticPiano()
{
    TableSpec spec { "piano", 0, 22050, 1, 586345, 1.0, {} };
    const int roots[15] = { 36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 93 };
    const int highs[15] = { 37, 41, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 999 };
    for (int k = 0; k < 15; ++k)
    {
        Entry e;
        e.root = roots[k];
        e.high = highs[k];
        spec.entries.push_back(e);
    }
    Fix(spec, 0, 0, 36275, 14774);
    Fix(spec, 6, 290980, 342948, 18002);
    Fix(spec, 14, 574123, 586343, 2399);
    return spec;
}

// The key whose pitch an entry holds: its range's root.
int PitchKey(const TableSpec& spec, size_t k)
{
    const size_t first = spec.guard == 0 ? k - k % 3 : k;
    return spec.entries[first].root;
}

// Lays the free entries end to end between the given ones: each run of free entries shares the
// room before the next given entry evenly; a loop takes about two fifths of its entry, a whole
// number of root periods.
void LayOut(TableSpec& spec)
{
    size_t k = 0;
    while (k < spec.entries.size())
    {
        if (spec.entries[k].fixed)
        {
            ++k;
            continue;
        }
        size_t next = k;
        while (!spec.entries[next].fixed)
            ++next;
        const int from = spec.entries[k - 1].end + spec.guard + 1;
        const int room = spec.entries[next].start - from; // entries, each with its guard samples
        const int count = int(next - k);
        int position = from;
        for (int i = 0; i < count; ++i)
        {
            Entry& e = spec.entries[k + size_t(i)];
            const int share = room / count + (i < room % count ? 1 : 0);
            e.start = position;
            e.end = position + share - 1 - spec.guard;
            const double period = spec.rate / RootHz(PitchKey(spec, k + size_t(i)));
            const double periods = std::max(1.0, std::round(0.4 * (e.end - e.start) / period));
            e.loop = int(std::lround(periods * period));
            position += share;
        }
        k = next;
    }
}

bool Render(const TableSpec& spec, const std::string& fluidsynth, const std::string& soundfont,
            const std::string& folder, std::vector<double>& onsets, std::vector<float>& mono)
{
    std::vector<MidiNote> notes;
    double t = 0.5;
    onsets.assign(spec.entries.size(), 0.0);
    for (size_t k = 0; k < spec.entries.size(); ++k)
    {
        const Entry& e = spec.entries[k];
        const double seconds = double(e.end + spec.guard + 1 - e.start) / spec.rate * 1.01 + 0.1;
        onsets[k] = t;
        notes.push_back({ t, seconds, PitchKey(spec, k), e.velocity });
        t += seconds + spec.releaseGap;
    }
    const std::string midiPath = folder + "/" + spec.name + ".mid", rawPath = folder + "/" + spec.name + ".raw";
    const std::vector<uint8_t> file = MidiFileOf(notes, spec.program);
    std::ofstream(midiPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    const std::string command = "'" + fluidsynth + "' -n -i -q -R 0 -C 0 -T raw -O float -E little -r "
                                + std::to_string(spec.rate) + " -F '" + rawPath + "' '" + soundfont + "' '"
                                + midiPath + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream raw(rawPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 8;
    mono.resize(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        float lr[2];
        std::memcpy(lr, bytes.data() + 8 * i, 8);
        mono[i] = 0.5f * (lr[0] + lr[1]);
    }
    std::remove(midiPath.c_str());
    std::remove(rawPath.c_str());
    return frames > 0;
}

double LinearAt(const std::vector<float>& x, double position)
{
    const size_t i = size_t(position);
    if (i + 1 >= x.size())
        return 0.0;
    const double f = position - double(i);
    return x[i] + f * (x[i + 1] - x[i]);
}

double Rms(const std::vector<double>& y, int from, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += y[size_t(from + i)] * y[size_t(from + i)];
    return std::sqrt(sum / std::max(count, 1));
}

// One entry, from its note in the rendering: [start, end + guard] of the table.
void Fit(const TableSpec& spec, size_t k, const std::vector<float>& rendered, double onset, std::vector<double>& table)
{
    const Entry& e = spec.entries[k];
    const int length = e.end + spec.guard + 1 - e.start;
    const int continuation = e.end + spec.guard - e.start; // where the loop starts over
    const int loopStart = continuation - e.loop;
    const double period = spec.rate / RootHz(PitchKey(spec, k));
    const double periods = std::max(1.0, std::round(e.loop / period));
    const double ratio = periods * period / e.loop; // a few cents at most

    size_t first = size_t(std::lround(onset * spec.rate));
    // The synthesiser starts notes at its own block boundaries.
    for (size_t i = first; i < first + 512 && i < rendered.size(); ++i)
        if (std::fabs(rendered[i]) > 1.0e-6f)
        {
            first = i;
            break;
        }
    std::vector<double> y(static_cast<size_t>(length));
    // The attack as rendered; from the loop start on, resampled so that the loop holds whole periods.
    for (int i = 0; i < length; ++i)
        y[size_t(i)] = LinearAt(rendered, double(first) + std::min(i, loopStart) + std::max(i - loopStart, 0) * ratio);

    // Even the level: the loop's end is raised or lowered to its start's level.
    const int window = std::max(int(std::ceil(period)), std::min(e.loop / 8, int(4 * std::ceil(period))));
    const double head = Rms(y, loopStart, window), tail = Rms(y, continuation - window, window);
    const double gain = tail > 0.0 ? head / tail : 1.0;
    for (int i = loopStart; i < length; ++i)
        y[size_t(i)] *= 1.0 + (gain - 1.0) * double(i - loopStart) / double(continuation - loopStart);

    // Fade the loop's end into what precedes its start, so the wrap continues the waveform.
    const int fade = std::min(e.loop / 2, loopStart);
    std::vector<double> faded = y;
    for (int i = continuation - fade; i <= continuation; ++i)
    {
        const double w = fade > 0 ? double(i - (continuation - fade)) / fade : 1.0;
        faded[size_t(i)] = (1.0 - w) * y[size_t(i)] + w * y[size_t(i - e.loop)];
    }
    for (int i = 0; i < length; ++i)
        table[size_t(e.start + i)] = faded[size_t(i)];
}

void Put32(std::vector<uint8_t>& out, int32_t v)
{
    for (int s = 0; s < 32; s += 8)
        out.push_back(uint8_t(uint32_t(v) >> s));
}

bool Make(TableSpec spec, const std::string& fluidsynth, const std::string& soundfont, const std::string& folder,
          const std::string& output)
{
    LayOut(spec);
    std::vector<double> onsets;
    std::vector<float> rendered;
    if (!Render(spec, fluidsynth, soundfont, folder, onsets, rendered))
    {
        std::cerr << "fluidsynth could not render the " << spec.name << " notes\n";
        return false;
    }
    const Entry& last = spec.entries.back();
    std::vector<double> table(size_t(std::max(spec.minimumSamples, last.end + spec.guard + 2)), 0.0);
    for (size_t k = 0; k < spec.entries.size(); ++k)
        Fit(spec, k, rendered, onsets[k], table);

    double peak = 0.0;
    for (double v : table)
        peak = std::max(peak, std::fabs(v));
    if (!(peak > 0.0))
    {
        std::cerr << "the " << spec.name << " notes are silent\n";
        return false;
    }
    std::vector<uint8_t> bytes;
    Put32(bytes, int32_t(spec.entries.size()));
    for (const Entry& e : spec.entries)
        for (int v : { e.root, e.high, e.start, e.end, e.loop })
            Put32(bytes, v);
    Put32(bytes, int32_t(table.size()));
    const double scale = 32000.0 / peak;
    for (double v : table)
    {
        const int16_t s = int16_t(std::lround(std::clamp(v * scale, -32767.0, 32767.0)));
        bytes.push_back(uint8_t(uint16_t(s)));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    std::vector<uint8_t> packed(ZSTD_compressBound(bytes.size()));
    const size_t n = ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), 12);
    if (ZSTD_isError(n))
    {
        std::cerr << "could not compress the " << spec.name << " table\n";
        return false;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), long(n));
    return bool(out);
}
}

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "usage: strandel_make_piano_tables <fluidsynth> <soundfont> <work folder> <epiano.tbl> "
                     "<piano.tbl>\n";
        return 2;
    }
    const std::string fluidsynth = argv[1], soundfont = argv[2], folder = argv[3];
    if (!Make(ElectricPiano(), fluidsynth, soundfont, folder, argv[4])
        || !Make(AcousticPiano(), fluidsynth, soundfont, folder, argv[5]))
        return 1;
    return 0;
}
