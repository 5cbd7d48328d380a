// The model-based instruments through the program's processor with the guitar tracker: a
// "Clarinet MOD" and a "Piano MOD" in a chain play synthesised plucks in tune, left and right
// moving apart; saved and opened again they play the same; switched off they are silent.
#include "app/StandaloneProgram.h"

#include "modules/framework/LoadData.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/synths/ROAM2Module.h"
#include "modules/synths/ROAM2Processor.h"
#include "support/PluckedStrings.h"

namespace model_e2e
{
// Puts the tracker and one model instrument into a rack, plays two rendered plucks through it and
// judges pitch, level and the difference between the sides from the recorded output. For each
// instrument type, run 0 builds the rack by hand and saves it as a patch, and run 1 opens that
// patch in a fresh program, so the second run depends on the file the first one wrote. The levels
// of both runs are collected in one list and compared at the end.
constexpr int kRate = 44100, kBlock = 128, kSlot = 10;

// The program's processor; the tracker in 1, the chain in 5 with an empty place and the
// instrument: [1, [5, -, 10]].
struct Program : standalone_program::StandaloneProgram
{
    Program() : StandaloneProgram(kRate, kBlock) {}

    ROAM2Processor* Instrument() { return Slot<ROAM2Processor>(kSlot); }
    int Host(int slot) { return Player().GetSlotInfo(slot)->hostId.load(); }

    // The modules come first because the layout nodes hold their host ids, not slot numbers. A
    // failed ASSERT here leaves only Build, not the test that called it, which is why the caller
    // checks Instrument() again.
    void Build(const std::string& type)
    {
        std::string error;
        Interface().CreateModule(error, 1, "Strandel 3", LoadData {}, false);
        Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
        Interface().CreateModule(error, kSlot, type, LoadData {}, false);
        ASSERT_EQ(error, "");
        RackLayoutNode root;
        root.InsertChild(0).SetValue(Host(1));
        RackLayoutNode& chain = root.InsertChild(1);
        chain.InsertChild(0).SetValue(Host(5));
        chain.InsertChild(1).SetValue(0);
        chain.InsertChild(2).SetValue(Host(kSlot));
        Player().GetLayout().CopyFrom(root);
        Player().PublishLayout();
        Player().CommitModulations(); // the modules' defaults reach the audio side, as the editor's frame does
    }
    // Emptying both sides first makes second 0 of the recording the start of this input, which
    // every span given in seconds relies on.
    void PlayAgain(const std::vector<float>& input)
    {
        left.clear();
        right.clear();
        Play(input);
    }
};

// Copies [from, to) in seconds, 1.0 being sample 44100. Nothing is clamped, so both ends must lie
// within x.
std::vector<float> Span(const std::vector<float>& x, double from, double to)
{
    return std::vector<float>(x.begin() + long(from * kRate), x.begin() + long(to * kRate));
}

double Cents(const std::vector<float>& out, double from, double to, int note)
{
    // For A3 at 220 Hz the search band is 176 to 275 Hz, about 386 cents either way, so the
    // octaves at 110 and 440 Hz lie outside it.
    const double hz = NoteHz(note);
    return 1200.0 * std::log2(FundamentalInBand(Span(out, from, to), kRate, hz * 0.8, hz * 1.25) / hz);
}

double Rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += double(v) * v;
    // An empty span gives 0 instead of 0 / 0.
    return std::sqrt(sum / double(std::max<size_t>(1, x.size())));
}

TEST(ModelInstrumentsEndToEnd, TrackedPlucksComeOutInTuneAndStereoSavedAndOpenedAgainAndSilentWhenOff)
{
    const int notes[2] = { 57, 62 }; // A3, D4
    std::vector<Pluck> plucks;
    for (int i = 0; i < 2; ++i)
    {
        Pluck p;
        p.onset = 0.3 + 1.6 * i;
        p.note = notes[i];
        p.duration = 1.3;
        p.amplitude = 0.3;
        plucks.push_back(p);
    }
    const auto input = RenderPlucks(plucks, kRate, 3.6);

    for (const char* type : { "Clarinet MOD", "Piano MOD" })
    {
        SCOPED_TRACE(type);
        const juce::File patch = TemporaryHomeEnvironment::Home().getChildFile(juce::String(type) + ".patch");
        std::vector<double> heard;
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "built" : "opened again");
            Program program;
            if (run == 0)
                program.Build(type);
            else
            {
                std::string error;
                ASSERT_TRUE(program.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
            }
            ASSERT_NE(program.Instrument(), nullptr);
            EXPECT_EQ(program.Instrument()->GetName(), type);
            EXPECT_GT(program.Instrument()->Module().GetModel().FilledSlots(), 0);

            program.PlayAgain(input);
            for (int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(notes[i]);
                // The windows are 0.6 to 1.4 s and 2.2 to 3.0 s: past the attack, and over 0.2 s
                // before the pluck's duration ends.
                const double from = plucks[size_t(i)].onset + 0.3, to = plucks[size_t(i)].onset + 1.1;
                EXPECT_NEAR(Cents(program.left, from, to, notes[i]), 0.0, 20.0);
                EXPECT_NEAR(Cents(program.right, from, to, notes[i]), 0.0, 20.0);
                const auto l = Span(program.left, from, to), r = Span(program.right, from, to);
                std::vector<float> difference(l.size());
                for (size_t k = 0; k < l.size(); ++k)
                    difference[k] = l[k] - r[k];
                EXPECT_GT(Rms(l), 1e-3);
                EXPECT_GT(Rms(difference), 0.05 * Rms(l)) << "each side moves on its own";
                heard.push_back(Rms(l));
            }
            if (run == 0)
                ASSERT_TRUE(program.Interface().SavePatchFile(patch));
            else
            {
                // Switched off on the slot's edit table, as the panel's switch does.
                program.Set(kSlot, BaseMOD::kSwitch, 0.0);
                program.PlayAgain(input);
                EXPECT_EQ(Rms(Span(program.left, 1.0, 3.5)), 0.0);
            }
        }
        // The order is run 0's two notes, then run 1's, so i + 2 is the same note after reopening.
        ASSERT_EQ(heard.size(), 4u);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(heard[size_t(i) + 2] / heard[size_t(i)], 1.0, 0.25) << "the same level again";
    }
}
}
