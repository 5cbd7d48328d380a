// Makes the instrument models the "... MOD" modules play, once, from Debian's General MIDI
// soundfont: for each model and dynamic layer one fluidsynth run of its notes (reverb and chorus
// off, float output), each note's partial levels measured over 600 frames of 256 samples, and
// the model written as one zstd frame of an archive whose entry "ddd" holds one type 2 raw
// record per note and layer (amplitude plane 128 x 1024, second plane 12 x 1024 and curve
// 1 x 1024, the last two zero). The results are kept in resources/models/; run it through
// scripts/make-instrument-models.
// Usage: strandel_make_instrument_models <fluidsynth> <soundfont> <work folder> <output folder>
#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "resources/tools/InstrumentModelAnalysis.h"

#include <chrono>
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
using namespace instrument_models;

// Mono samples of one run, or empty when fluidsynth failed. Every name on the command line is
// the caller's own.
std::vector<float> Render(const std::vector<MidiNote>& notes, int program, const std::string& fluidsynth,
                          const std::string& soundfont, const std::string& folder)
{
    const std::string midiPath = folder + "/model-run.mid", rawPath = folder + "/model-run.raw";
    const std::vector<uint8_t> file = MidiFileOf(notes, program);
    std::ofstream(midiPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    const std::string command = "'" + fluidsynth + "' -n -i -q -R 0 -C 0 -T raw -O float -E little -r "
                                + std::to_string(kRate) + " -F '" + rawPath + "' '" + soundfont + "' '" + midiPath
                                + "' > /dev/null 2>&1";
    std::vector<float> mono;
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream raw(rawPath, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        mono.resize(bytes.size() / 8);
        for (size_t i = 0; i < mono.size(); ++i)
        {
            float lr[2];
            std::memcpy(lr, bytes.data() + 8 * i, 8);
            mono[i] = 0.5f * (lr[0] + lr[1]);
        }
    }
    std::remove(midiPath.c_str());
    std::remove(rawPath.c_str());
    return mono;
}

// A column count (1 byte) and the row count 1024 (2 bytes, big-endian).
void PutShape(std::vector<uint8_t>& out, int columns)
{
    out.insert(out.end(), { uint8_t(columns), uint8_t(kRows >> 8), uint8_t(kRows & 0xff) });
}

// A plane stored raw: its shape, then each column's rows; an empty plane is all zero.
void PutPlane(std::vector<uint8_t>& out, const std::vector<uint8_t>& plane, int columns)
{
    PutShape(out, columns);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < kRows; ++r)
            out.push_back(plane.empty() ? 0 : plane[size_t(r) * kColumns + size_t(c)]);
}

void PutRecord(std::vector<uint8_t>& out, int note, int bank, const std::vector<uint8_t>& amplitude)
{
    out.insert(out.end(), { uint8_t(note), uint8_t(bank), 2, 0 }); // type 2, stored raw
    PutPlane(out, amplitude, kColumns);
    PutPlane(out, {}, 12);
    PutShape(out, 1); // the curve: one column of 16-bit values, zero
    out.insert(out.end(), size_t(2 * kRows), 0);
}
}

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: strandel_make_instrument_models <fluidsynth> <soundfont> <work folder> <output folder>\n";
        return 2;
    }
    const std::string fluidsynth = argv[1], soundfont = argv[2], work = argv[3], output = argv[4];
    const auto began = std::chrono::steady_clock::now();
    long total = 0;
    for (const ModelSpec& spec : kModels)
    {
        std::vector<uint8_t> records;
        int slots = 0;
        for (int bank = 0; bank < 3; ++bank)
        {
            if (spec.middleLayerOnly && bank != 1)
                continue;
            const std::vector<MidiNote> notes = RunNotes(spec.firstNote, spec.lastNote, kVelocities[bank]);
            const std::vector<float> mono = Render(notes, spec.program, fluidsynth, soundfont, work);
            if (mono.empty())
            {
                std::cerr << "fluidsynth failed for " << spec.name << " layer " << bank << "\n";
                return 1;
            }
            for (int k = 0; k < int(notes.size()); ++k)
            {
                const int note = spec.firstNote + k;
                PutRecord(records, note, bank, MeasureNote(mono, SoundingOnset(mono, k), note));
                ++slots;
            }
        }
        ArchiveFileTree tree;
        tree.WriteFile("ddd", records.data(), int(records.size()));
        ByteBuffer packed;
        const std::string path = output + "/" + spec.name + ".roam";
        std::ofstream file(path, std::ios::binary);
        if (!tree.SaveTo(packed) || !file.write(reinterpret_cast<const char*>(packed.GetData()), packed.GetLength()))
        {
            std::cerr << "could not write " << path << "\n";
            return 1;
        }
        total += packed.GetLength();
        std::printf("%s.roam: %d slots, %d bytes\n", spec.name, slots, packed.GetLength());
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%ld bytes in all, made in %.1f s\n", total, seconds);
    return 0;
}
