#pragma once
// Scala scales (.scl), keyboard mappings (.kbm) and the tuning of 512 keys built from them. Plain
// C++, no audio-thread use: parsing and building allocate. Tuning files come from outside, so
// every malformed input raises TuningError; nothing is sized by a count read from a file.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tunings
{
constexpr double MIDI_0_FREQ = 8.17579891564371; // key 0
constexpr size_t maxFileBytes = 1 << 20;
// Far beyond any keyboard; a larger size is refused rather than sized.
constexpr int maxMapSize = 65536;

struct TuningError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Tone
{
    enum Type { kToneCents, kToneRatio } type = kToneRatio;
    double cents = 0.0;
    int64_t ratio_n = 1, ratio_d = 1;
    std::string stringRep = "1/1";
    double floatValue = 1.0; // cents / 1200 + 1
    int lineno = -1;
};

struct Scale
{
    std::string name = "empty scale";
    std::string description;
    std::string rawText;
    int count = 0;
    std::vector<Tone> tones; // degrees 1..count; 1/1 is implicit, the last one is the period
};

struct KeyboardMapping
{
    int count = 0; // 0: every key is one degree
    int firstMidi = 0, lastMidi = 127;
    int middleNote = 60;
    int tuningConstantNote = 60;
    double tuningFrequency = 261.6255653;
    int octaveDegrees = 0;
    std::vector<int> keys; // a degree per entry, -1 unmapped
    std::string rawText;
    std::string name;
};

// The 12-tone equal temperament; its text starts "! 12 Tone Equal Temperament.scl".
const std::string& evenTemperament12NoteText();
Scale evenTemperament12NoteScale();

Scale parseSCLData(const std::string& text);
KeyboardMapping parseKBMData(const std::string& text);
// Regular files of at most maxFileBytes only (a FIFO or a device is refused without opening it).
Scale readSCLFile(const std::string& path);
KeyboardMapping readKBMFile(const std::string& path);

class Tuning
{
public:
    static constexpr int N = 512;
    static constexpr int lowestKey = -256;

    // 12-tone equal temperament on the linear mapping: every key at its own pitch.
    Tuning();
    // Throws TuningError when the reference key has no degree or a key gets no usable frequency.
    Tuning(const Scale& scale, const KeyboardMapping& mapping);

    // Frequency over MIDI_0_FREQ for keys -256..255 (the nearest end beyond); 0 for an unmapped key.
    double ratio(int key) const { return ratios[size_t(Index(key))]; }
    double frequencyForMidiNote(int key) const { return ratio(key) * MIDI_0_FREQ; }
    bool isMidiNoteMapped(int key) const { return ratio(key) > 0.0; }

    const Scale& GetScale() const { return scale; }
    const KeyboardMapping& GetMapping() const { return mapping; }

private:
    static int Index(int key) { return key < lowestKey ? 0 : (key >= lowestKey + N ? N - 1 : key - lowestKey); }
    Scale scale;
    KeyboardMapping mapping;
    std::array<double, N> ratios {};
};
}
