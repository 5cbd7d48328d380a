// What both piano engines show and play, fixed only by their algorithms: display texts at chosen
// values and short snapshots of their output on tiny tables of a waveform.
// STRANDEL_GOLDEN=print prints fresh snapshots instead of checking them.
#include "PianoTestTables.h"

#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"

#include "GoldenSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace piano_tests;

namespace piano_engine_snapshot_test
{
// Holds two piano engines to fixed expectations: the text shown for a parameter value, the program
// names and a few samples of rendered sound. For the sound, Waveform replaces the samples of a
// tiny table, Snapshot plays one note on a fresh engine over that table, and Check compares the
// thinned output with the stored numbers. A change to the waveform, the note or the thinning
// therefore invalidates the stored numbers as much as a change to an engine does.
template <class Engine>
std::string DisplayOf(int index, float value)
{
    // DisplayText gets the whole array with every other parameter at 0; index must be below 12.
    float values[12] = {};
    values[index] = value;
    return Engine::DisplayText(index, values);
}

// Works on its own copy, so the caller's table is unchanged. The sum peaks at no more than 12000
// and fits int16_t. The last two samples keep their values, and writing the bound as i + 2 avoids
// unsigned wrap-around on a table shorter than two.
TinyTables Waveform(TinyTables t)
{
    for (size_t i = 0; i + 2 < t.samples.size(); ++i)
        t.samples[i] = int16_t(std::lround(9000.0 * std::sin(0.37 * double(i)) + 3000.0 * std::sin(1.9 * double(i))));
    return t;
}

template <class Engine>
std::vector<float> Snapshot(const TinyTables& tables, int program, int note, int velocity)
{
    Engine engine(tables.View());
    engine.SetSampleRate(44100.0);
    engine.SetProgram(program);
    const StereoRender o = RenderStereo(engine, synth_tests::Midi({ juce::MidiMessage::noteOn(1, note, uint8_t(velocity)) }), 12);
    std::vector<float> picks;
    // Starts after frame 0 and keeps frames 151, 302 and so on to 1510, left before right: ten
    // pairs, the twenty numbers of each snapshot.
    for (size_t i = 151; i < o.left.size(); i += 151)
    {
        picks.push_back(o.left[i]);
        picks.push_back(o.right[i]);
    }
    return picks;
}

using golden_snapshot::Check;
}
using namespace piano_engine_snapshot_test;

TEST(PianoEngineTexts, DisplayTextsAtChosenValues)
{
    // Parameter 4 of the electric engine appears twice because its label changes with the value:
    // 0.25 reads as Pan, 0.75 as Trem.
    struct Case
    {
        bool electric;
        int index;
        float value;
        const char* text;
    } cases[] = {
        { true, 0, 0.5f, "50" },        { true, 2, 0.5f, "0" },        { true, 3, 0.8f, "30" },
        { true, 4, 0.25f, "Pan 50" },   { true, 4, 0.75f, "Trem 50" }, { true, 5, 0.65f, "4.19" },
        { true, 7, 0.5f, "100" },       { true, 8, 0.5f, "32" },       { true, 9, 0.5f, "0" },
        { true, 10, 0.146f, "1.1" },    { true, 11, 0.5f, "50.0" },
        { false, 0, 0.648f, "65" },     { false, 2, 0.5f, "+0.0" },    { false, 2, 0.0f, "-50.0" },
        { false, 3, 0.5f, "50" },       { false, 4, 0.803f, "20" },    { false, 7, 0.85f, "170" },
        { false, 8, 0.33f, "32" },      { false, 9, 0.45f, "-5.0" },   { false, 10, 0.718f, "25.8" },
        { false, 11, 0.66f, "+16.0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.electric ? DisplayOf<mdaEPiano>(c.index, c.value) : DisplayOf<mdaPiano>(c.index, c.value), c.text)
            << (c.electric ? "electric " : "piano ") << c.index << " at " << c.value;
}

TEST(PianoEngineTexts, ProgramNames)
{
    const char* const electric[] = { "Plain", "Bright", "Mellow", "Autopan", "Tremolo" };
    const char* const acoustic[] = { "Bright", "Plain", "Compressed", "Dance", "Concert", "Dark", "School", "Broken" };
    // The loops run to each engine's own program count, so a program added there needs a name here
    // too, or the index passes the end of the array.
    for (int i = 0; i < mdaEPiano::numPrograms; ++i)
        EXPECT_STREQ(mdaEPiano::FactoryProgram(i).name, electric[i]);
    for (int i = 0; i < mdaPiano::numPrograms; ++i)
        EXPECT_STREQ(mdaPiano::FactoryProgram(i).name, acoustic[i]);
}

TEST(PianoEngineSnapshot, BothEngines)
{
    const TinyTables electric = Waveform(ElectricPianoTables()), acoustic = Waveform(PianoTables());
    // The arguments are program, note and velocity, and the label repeats the program. In this
    // snapshot right over left stays near 1.13.
    Check("EPiano 1", Snapshot<mdaEPiano>(electric, 1, 64, 100),
          { -0.0505901128f, -0.0570483766f, -0.153102398f, -0.172647357f, 0.236534849f, 0.266730756f, -0.28944701f,
            -0.326397657f, 0.119306952f, 0.134537622f, -0.108273059f, -0.12209516f, -0.192291155f, -0.216838956f,
            -0.120683067f, -0.136089414f, -0.0493900403f, -0.0556951687f, -0.152694628f, -0.172187537f });
    // Here right over left drifts from about 2.2 down to 1.4, so the snapshot also pins the
    // movement between the sides.
    Check("EPiano 3", Snapshot<mdaEPiano>(electric, 3, 50, 60),
          { 0.0298189558f, 0.0657565147f, -0.0446267165f, -0.0968288705f, -0.0546499975f, -0.115475163f, 0.0500404052f,
            0.101974532f, -0.0275441632f, -0.0536522977f, -0.0368268751f, -0.0680152923f, 0.0699081123f, 0.121548824f,
            -0.0505108312f, -0.0821665898f, -0.0548921414f, -0.0831011236f, 0.0263142753f, 0.0369096845f });
    Check("Piano 4", Snapshot<mdaPiano>(acoustic, 4, 60, 100),
          { -0.151837796f, 0.0322635844f, -0.130562991f, -0.0872975588f, -0.123662718f, 0.253123492f, 0.145313248f,
            0.0642461181f, -0.0151579194f, -0.138191313f, -0.305989146f, 0.0990116447f, 0.0742252618f, 0.122621536f,
            0.143219411f, -0.279977649f, -0.129005745f, -0.0824919343f, -0.12033812f, 0.267752975f });
    Check("Piano 7", Snapshot<mdaPiano>(acoustic, 7, 90, 70),
          { -0.0530093685f, -0.0668161958f, -0.0334523804f, -0.083336778f, -0.0130349677f, 0.0563126057f,
            -0.00603132509f, 0.116138488f, 0.031455379f, 0.0703979135f, 0.0169573091f, -0.065659754f, 0.00365718454f,
            -0.106693923f, -0.00682700146f, 0.0352330804f, -0.0139691914f, 0.0690266788f, 0.0267378353f, 0.0710167438f });
}
