// Snapshots of the engines' output, fixed only by their algorithms: a few samples of one note on
// a few programs. STRANDEL_GOLDEN=print prints fresh snapshots instead of checking them.
#include "SynthTestRig.h"

#include "modules/synths/engines/DX10.h"
#include "modules/synths/engines/JX10.h"

#include "GoldenSnapshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace synth_tests;

namespace
{
constexpr int kBlocks = 12;
// Picks fall at samples 151, 302 and so on up to 1510, which gives the ten numbers in each
// snapshot.
constexpr int kStride = 151;

// Only the left channel is kept, so a change confined to the right one goes unnoticed here.
std::vector<float> Picks(const Output& o)
{
    std::vector<float> picks;
    for (size_t i = kStride; i < o.left.size(); i += kStride)
        picks.push_back(o.left[i]);
    return picks;
}

using golden_snapshot::Check;

// The engine is new for each call, so no snapshot depends on the one before. The program is set
// before the note starts, and no note-off follows: the picks show a held note.
template <typename Engine>
std::vector<float> PlayNote(int program, int note)
{
    Engine engine;
    engine.SetProgram(program);
    return Picks(Render(engine, Midi({ juce::MidiMessage::noteOn(1, note, uint8_t(100)) }), kBlocks));
}
}

TEST(SynthGolden, DX10Programs)
{
    // Nine significant digits are enough to restore a float exactly, so the printed text loses
    // nothing.
    Check("DX10 0", PlayNote<DX10>(0, 60),
          { -0.0765504986f, 0.152435154f, 0.00551293697f, -0.000482074422f, 0.122883596f, 0.0882663429f, -0.0684283897f, -0.172252566f, -0.0746824965f, -0.0456590317f });
    Check("DX10 13", PlayNote<DX10>(13, 64),
          { 0.000692822505f, 0.00572692463f, -0.0072814771f, -0.0197457857f, -0.0172296911f, -0.0236246195f, -0.00167705852f, 0.029257521f, -0.0434899554f, 0.0197917111f });
}

TEST(SynthGolden, JX10Presets)
{
    // The three presets are played at different notes, 60, 48 and 40.
    Check("JX10 0", PlayNote<JX10>(0, 60),
          { -0.0665060654f, 0.0322013907f, -0.0623797327f, 0.045301497f, -0.0667229667f, 0.0670195743f, -0.109935172f, 0.169230178f, 0.0716146454f, -0.088666968f });
    Check("JX10 36", PlayNote<JX10>(36, 48),
          { 0.0463947132f, 0.100387178f, -0.0257713553f, -0.0438899323f, 0.0813714936f, 0.0241094567f, -0.0197486673f, -0.160101742f, -0.00835592393f, 0.0280779433f });
    Check("JX10 13", PlayNote<JX10>(13, 40),
          { 0.114783466f, 0.252929598f, 0.104753062f, -0.0527873859f, -0.0262373984f, 0.0373292752f, -0.0411005951f, -0.0769745857f, -0.00548529811f, -0.033879783f });
}
