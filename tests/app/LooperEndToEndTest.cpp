// A looper in a chain, through the real processor: plucked A3 and E4 tracked and recorded over
// eight beats, then played back by the Test Synth from silence; then the patch saved, reopened
// and played again.
#include "StandaloneProgram.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/looper/LooperModules.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

namespace
{
using namespace standalone_program;

constexpr int kLooperE2ERate = 44100, kLooperE2ESlot = 6;

// Gives the layout [1, [5, 6, 9]], with the looper ahead of the synth it plays. The modules are
// created first because the layout refers to them by host id. The player lock is then held until
// the function returns, so the tree is cleared, rebuilt and published as one change.
void BuildLooperRack(StandaloneProgram& program)
{
    StrandelInterface& itf = program.Interface();
    const std::pair<int, const char*> modules[] = { { 1, "Strandel 3" }, { 5, "Chain" }, { kLooperE2ESlot, "Looper" }, { 9, "Test Synth" } };
    std::string error;
    for (const auto& [slot, type] : modules)
        EXPECT_EQ(itf.CreateModule(error, slot, type, LoadData(), false), "") << type;
    const juce::ScopedLock held(program.Player().GetPlayerLock());
    RackLayoutNode& root = program.Player().GetLayout();
    root.ClearChildren();
    root.InsertChild(0).SetValue(int(program.Player().GetSlotInfo(1)->hostId.load()));
    RackLayoutNode& chain = root.InsertChild(1);
    for (const auto& [slot, type] : modules)
        if (slot != 1)
            chain.InsertChild(chain.GetNumChildren()).SetValue(int(program.Player().GetSlotInfo(slot)->hostId.load()));
    program.Player().PublishLayout();
}

// The first time after from that the output's 10 ms peak passes a share of the loudest peak.
double LooperOnset(const StandaloneProgram& p, double from, double to, double threshold)
{
    // The window looks 10 ms ahead in steps of 2 ms, so the result can lie up to 10 ms before the
    // true onset. The threshold is an absolute level, and -1 means that nothing passed it.
    for (double t = from; t < to; t += 0.002)
        if (Peak(p.left.data() + p.At(t), p.At(t + 0.01) - p.At(t)) > threshold)
            return t;
    return -1.0;
}

double LooperPeak(const StandaloneProgram& p, double from, double to)
{
    return Peak(p.left.data() + p.At(from), p.At(to) - p.At(from));
}

// All windows count from pass, the time at which the loop starts over. With pass at 4.0 the A is
// sought from 4.2 to 5.5 s, and subtracting pass makes its onset comparable with the live one. A
// missing note gives -1 - 4 = -5, far outside the 0.06 s tolerance.
void ExpectTheLoop(const StandaloneProgram& p, double pass, double recordedA, double recordedE, double loudest)
{
    EXPECT_LT(std::abs(Cents(p.PitchOf(pass + 0.9, pass + 1.5, 220.0), 220.0)), 20.0) << pass;
    EXPECT_LT(std::abs(Cents(p.PitchOf(pass + 2.6, pass + 3.2, 329.63), 329.63)), 20.0) << pass;
    const double a = LooperOnset(p, pass + 0.2, pass + 1.5, 0.1 * loudest) - pass;
    const double e = LooperOnset(p, pass + 1.9, pass + 3.0, 0.1 * loudest) - pass;
    EXPECT_NEAR(a, recordedA, 0.06) << pass;
    EXPECT_NEAR(e, recordedE, 0.06) << pass;
    EXPECT_LT(LooperPeak(p, pass + 0.05, pass + 0.4), 0.01 * loudest) << "nothing sounds where nothing was played";
}
}

TEST(LooperEndToEnd, RecordsPluckedNotesAndLoopsThemFromSilenceAlsoAfterReopening)
{
    // Notes 57 and 64 are A3 at 220 Hz and E4 at 329.63 Hz. Both start within the first 4 s, and
    // the input runs to 8 s so that the second half can hold the first loop pass.
    const std::vector<float> played = RenderPlucks({ Pluck { 0.5, 57, 1.2 }, Pluck { 2.2, 64, 1.2 } }, kLooperE2ERate, 8.0);
    StandaloneProgram program(kLooperE2ERate, 128);
    BuildLooperRack(program);
    // Recording is switched on before the engine starts, so the loop begins at time zero and its
    // first repeat at 4.0 s.
    program.Set(kLooperE2ESlot, LooperModule::kRecord, 1.0);
    program.Interface().GetEngine().Start();
    bool released = false;
    program.Play(played, [&](double t) {
        // The callback runs throughout playback; the flag makes sure that recording is ended just
        // once.
        if (!released && t >= 4.0)
        {
            program.Set(kLooperE2ESlot, LooperModule::kRecord, 0.0);
            released = true;
        }
    });
    auto* looper = program.Slot<ModuleHostProcessor>(kLooperE2ESlot);
    ASSERT_NE(looper, nullptr);
    auto& module = *static_cast<LooperModule*>(looper->GetModule());
    // Four seconds are 176400 samples, or 1378.125 blocks of 128, which leaves 1378 whole blocks.
    EXPECT_EQ(module.LoopLength(), 1378);
    ASSERT_GE(module.PhraseCount(), 2);

    // Thresholds are shares of the live pass's peak, so the test does not depend on the synth's
    // absolute level.
    const double loudest = LooperPeak(program, 0.0, 4.0);
    ASSERT_GT(loudest, 1e-4);
    const double recordedA = LooperOnset(program, 0.2, 1.5, 0.1 * loudest);
    const double recordedE = LooperOnset(program, 1.9, 3.0, 0.1 * loudest);
    ASSERT_GT(recordedA, 0.0);
    ASSERT_GT(recordedE, 0.0);
    EXPECT_LT(std::abs(Cents(program.PitchOf(0.9, 1.5, 220.0), 220.0)), 20.0) << "the live pass";
    ExpectTheLoop(program, 4.0, recordedA, recordedE, loudest);

    const juce::File file = program.Interface().GetPatchesFolder().getChildFile("Looper.patch");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(program.Interface().SavePatchFile(file));

    // The first program stays alive beside this one, because module still refers to its looper.
    StandaloneProgram reopened(kLooperE2ERate, 128);
    std::string error;
    ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    auto* again = reopened.Slot<ModuleHostProcessor>(kLooperE2ESlot);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<LooperModule*>(again->GetModule())->PhraseCount(), module.PhraseCount());
    reopened.Interface().GetEngine().Start();
    // Silent input and no record switch: what sounds can only come from the saved phrases. The
    // loop now starts at time zero, hence a pass of 0.0, and is held to the onsets of the original
    // live playing.
    reopened.Play(std::vector<float>(size_t(4.0 * kLooperE2ERate), 0.0f));
    ExpectTheLoop(reopened, 0.0, recordedA, recordedE, loudest);
}
