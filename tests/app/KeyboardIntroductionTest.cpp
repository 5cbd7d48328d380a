#include "StandaloneProgram.h"

#include "modules/framework/KeyRecords.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/notes/ModulationSourceProcessors.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

// The standalone program's first patch played from its on-screen keyboard: the pointer on a key
// of the keyboard's panel sounds that note on the Test Synth, and leaving the keyboard ends it.
namespace
{
using namespace standalone_program;

constexpr int kKeyboardSlot = 33;

TEST(KeyboardIntroduction, APressedKeyOnThePanelSoundsOnTheTestSynthAndEndsOffTheKeyboard)
{
    StandaloneProgram program(44100, 128);
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("INTRODUCTION", error)) << error;
    auto* keyboard = program.Slot<KeyboardProcessor>(kKeyboardSlot);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->Module().GetType(), KeyboardModule::mpe);

    // Six octaves, 42 white keys across 900 pixels, 90.9 high and centred. Key 69 is the A of the
    // third octave from the start note 36: white key 19.
    const Sprite panel(900, 100);
    const Sprite board = panel.FitAspect(1.65f * 6.0f);
    KeyRecords keys;
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    MouseState onA;
    onA.mx = int(board.xx + 19.5f * board.ww / 42.0f);
    onA.my = int(board.yy + 0.75f * board.hh);
    onA.pressed = onA.justPressed = 1;
    MouseState away;
    away.mx = away.my = -1000;

    const std::vector<float> silence(size_t(program.rate) * 6, 0.0f);
    keyboard->InvalidatePanel();
    program.Play(silence, [&](double t) {
        MouseState mouse = t < 2.0 ? onA : away;
        keyboard->DrawPanel(panel, mouse, keys, page);
        onA.justPressed = 0;
    });
    EXPECT_EQ(keyboard->Module().GetStartNote(), 36);

    const auto held = program.Left(0.8, 1.8);
    EXPECT_GT(Peak(held.data(), held.size()), 1e-3);
    const double hz = program.PitchOf(0.8, 1.8, 440.0);
    EXPECT_LT(std::abs(Cents(hz, 440.0)), 20.0) << hz;
    const double rightHz = FundamentalInBand(
        std::vector<float>(program.right.begin() + long(program.At(0.8)), program.right.begin() + long(program.At(1.8))),
        program.rate, 352.0, 550.0);
    EXPECT_LT(std::abs(Cents(rightHz, 440.0)), 20.0) << rightHz;

    // Released at 2 s: once the synth's release has passed, both channels are exact zeros.
    for (size_t i = program.At(5.0); i < program.left.size(); ++i)
    {
        ASSERT_EQ(program.left[i], 0.0f) << double(i) / program.rate;
        ASSERT_EQ(program.right[i], 0.0f) << double(i) / program.rate;
    }
}
}

namespace
{
TEST(KeyboardIntroduction, TheChosenTypeIsSavedWithThePatchAndReopened)
{
    standalone_program::StandaloneProgram program(44100, 128);
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("INTRODUCTION", error)) << error;
    auto* keyboard = program.Slot<KeyboardProcessor>(kKeyboardSlot);
    ASSERT_NE(keyboard, nullptr);
    keyboard->Module().GetTypeSelector().DoAction(KeyboardModule::keys);

    const juce::File file = TemporaryHomeEnvironment::Home().getChildFile("keys-choice.patch");
    ASSERT_TRUE(program.Interface().SavePatchFile(file));
    ASSERT_TRUE(program.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    auto* reopened = program.Slot<KeyboardProcessor>(kKeyboardSlot);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Module().GetType(), KeyboardModule::keys);
}
}
