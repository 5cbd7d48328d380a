/*
 * Plays a keyboard panel with the pointer and with key events pushed directly, and checks the
 * voice it adds to the voices of its input. A pointer step draws the panel with a mouse state and
 * then runs one audio block, in that order, since the block is what shows the effect of the
 * pointer. The added voice is recognised by an id that the input does not have. Further tests
 * cover the key geometry, the type chosen from patch path and state text, and the event queue,
 * including its use from two threads.
 */
#include "modules/notes/KeyboardModule.h"

#include "NoteModuleRig.h"
#include "app/StrandelInterface.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace note_tests;

// Gives the module a patch whose path the tests can change, as the path takes part in choosing the
// keyboard type.
struct PatchHost : NoteHost
{
    CurrentPatch patch;
    CurrentPatch& GetCurrentPatch() override { return patch; }
};

struct KeyboardTest : ::testing::Test
{
    // The host is declared before the module, because the module's initialiser already uses it.
    PatchHost host;
    std::unique_ptr<KeyboardModule> module = Make("");
    SignalBuffer audio;
    FrameSource source;
    // Seven octaves: 49 white keys over the whole width, 1050 / 11.55 high, centred.
    Sprite panel { 1050, 100 };
    const VoderirFrame* out = nullptr;

    std::unique_ptr<KeyboardModule> Make(const std::string& state)
    {
        const StateText text(state);
        auto m = std::make_unique<KeyboardModule>(host, text.Data());
        Publish(host);
        return m;
    }

    // Pointer positions are worked out from this rectangle, so it has to agree with where the
    // module puts its keys.
    Sprite Board() const { return panel.FitAspect(1.65f * 7.0f); }
    // A point on white key j at relative height y.
    MouseState OnWhite(int j, float y, bool pressed) const
    {
        const Sprite b = Board();
        MouseState m;
        // The point lies a fifth of a key in from its left edge. A key is 1050 / 49, about 21.4
        // wide, so key 14 is hit about 304 from the left edge of the board.
        m.mx = int(b.xx + (float(j) + 0.2f) * b.ww / 49.0f);
        m.my = int(b.yy + y * b.hh);
        m.pressed = pressed ? 1 : 0;
        return m;
    }
    // One render pass with the pointer, then one audio block and its post-processing.
    void Frame(MouseState mouse)
    {
        alignas(64) unsigned char pageStorage[64] = {};
        module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        Block();
    }
    void Block()
    {
        // The source ages last, after the module has processed and post-processed the frame, so a
        // voice just started is seen once at its first age.
        out = module->ProcessAudio(audio, &source.frame);
        module->PostProcess(out);
        source.Age();
    }
    const Voice* KeyVoice() const
    {
        // Returns the first output voice whose id is missing from the input, or null when there is
        // none or no block has run. The pointer leads into the last output, so the tests ask again
        // after each frame.
        for (int i = 0; out != nullptr && i < out->voices.LiveCount(); ++i)
            if (source.frame.voices.FindVoice(out->voices.voices[i].id) == nullptr)
                return &out->voices.voices[i];
        return nullptr;
    }
};

TEST_F(KeyboardTest, StartNoteFollowsTheLowestPitchOfTheRange)
{
    // The start is the highest C strictly below the lowest pitch, and at least 24. So 49 gives 48,
    // but 48 itself gives 36, and 10 is raised to 24.
    const struct { int lowest, start; } cases[] = { { 40, 36 }, { 37, 36 }, { 48, 36 }, { 49, 48 }, { 36, 24 }, { 10, 24 }, { 61, 60 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KeyboardModule::StartNoteFor(c.lowest), c.start) << c.lowest;
        source.frame.lowestPitch = c.lowest;
        Block();
        EXPECT_EQ(module->GetStartNote(), c.start) << c.lowest;
    }
}

TEST_F(KeyboardTest, KeyPositionsAndOctaves)
{
    // Positions count white keys from the left, and a black key lies halfway between its
    // neighbours: note 1 is at 0.5 and note 13, an octave up, at 7.5. Negative notes stay at 0.
    EXPECT_EQ(KeyboardModule::KeyPosition(-3), 0.0f);
    EXPECT_EQ(KeyboardModule::KeyPosition(1), 0.5f);
    EXPECT_EQ(KeyboardModule::KeyPosition(5), 3.0f);
    EXPECT_EQ(KeyboardModule::KeyPosition(13), 7.5f);
    // Note 4 is at 2 and note 5 at 3, so 4.5 falls between them at 2.5.
    EXPECT_FLOAT_EQ(KeyboardModule::ExactKeyPosition(4.5f), 2.5f);
    EXPECT_EQ(KeyboardModule::ExactKeyPosition(std::nanf("")), 0.0f);
    // An octave is 1.65 times as wide as high: 1100 by 100 holds 6.67 octaves and gives 7, 300 by
    // 100 holds 1.82 and gives 2. The result stays within 1 to 7, also for a height of zero.
    EXPECT_EQ(KeyboardModule::OctavesFor(1100, 100), 7);
    EXPECT_EQ(KeyboardModule::OctavesFor(5000, 100), 7);
    EXPECT_EQ(KeyboardModule::OctavesFor(100, 100), 1);
    EXPECT_EQ(KeyboardModule::OctavesFor(300, 100), 2);
    EXPECT_EQ(KeyboardModule::OctavesFor(100, 0), 1);
}

TEST_F(KeyboardTest, HeightOnTheKeySetsStrikeAndBrightnessAndTheVoiceGoesOn)
{
    Block(); // start note 36: key 60 is white key 14
    Frame(OnWhite(14, 0.01f, true));
    const Voice* v = KeyVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->note, 60);
    EXPECT_EQ(v->age, 1);
    EXPECT_LT(v->strike, 3.0f);
    EXPECT_NEAR(v->Brightness(), 1.0f, 0.03f);
    // Id and level are copied, since v points into a frame that the next block replaces.
    const int id = v->id;
    const float firstLevel = v->Level();

    MouseState down = OnWhite(14, 0.01f, true);
    down.dragging = 1;
    // During a drag the press position stays and the movement comes as an offset, so the pointer
    // is now at 0.01 + 0.9 = 0.91 of the height. The level rises with it, while the voice keeps
    // its id because the key is the same.
    down.dy = int(0.9f * Board().hh);
    Frame(down);
    ASSERT_NE(KeyVoice(), nullptr);
    EXPECT_EQ(KeyVoice()->id, id);
    EXPECT_GT(KeyVoice()->Level(), firstLevel + 80.0f);

    // The button comes up on the key: the note ends.
    Frame(OnWhite(14, 0.5f, false));
    EXPECT_EQ(KeyVoice(), nullptr);
    EXPECT_EQ(module->GetHeldKey(), 0);
}

// Wherever the pointer is when the button comes up, and however often the key was clicked, the
// note ends with the button; a panel drawn afresh (closed and opened again) holds no note.
TEST_F(KeyboardTest, TheNoteEndsWhenTheButtonComesUpOrThePanelIsRedrawn)
{
    MouseState away;
    away.mx = away.my = -500;
    const struct
    {
        const char* name;
        int clicks;
        MouseState up;
        bool redrawn;
    } cases[] = {
        { "up on the key", 1, OnWhite(14, 0.5f, false), false },
        { "up on another key", 1, OnWhite(20, 0.5f, false), false },
        { "up off the keyboard", 1, away, false },
        { "up after a second click", 2, OnWhite(14, 0.5f, false), false },
        { "panel drawn afresh", 1, OnWhite(14, 0.5f, true), true },
    };
    Block();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.clicks; ++i)
        {
            Frame(OnWhite(14, 0.5f, true));
            ASSERT_NE(KeyVoice(), nullptr);
            EXPECT_EQ(KeyVoice()->note, 60);
            // A second frame with the button down, so the release meets a held key and not one
            // just struck.
            Frame(OnWhite(14, 0.5f, true));
            // The button comes up between clicks but not after the last one; that release is left
            // to the case.
            if (i + 1 < c.clicks)
                Frame(OnWhite(14, 0.5f, false));
        }
        if (c.redrawn)
        {
            module->PaintBackground("KEYBOARD");
            Block();
        }
        else
            Frame(c.up);
        EXPECT_EQ(KeyVoice(), nullptr);
        EXPECT_EQ(module->GetHeldKey(), 0);
        // Ends with the button up and the pointer off the keys, so the next case starts from rest.
        Frame(away);
    }
}

TEST_F(KeyboardTest, DraggingToAnotherKeyStartsANewVoice)
{
    Block();
    Frame(OnWhite(14, 0.8f, true));
    ASSERT_NE(KeyVoice(), nullptr);
    const int first = KeyVoice()->id;
    MouseState onD = OnWhite(14, 0.8f, true);
    onD.dragging = 1;
    // The offset is one white key to the right, from note 60 to note 62.
    onD.dx = OnWhite(15, 0.8f, true).mx - onD.mx;
    Frame(onD);
    ASSERT_NE(KeyVoice(), nullptr);
    EXPECT_EQ(KeyVoice()->note, 62);
    EXPECT_NE(KeyVoice()->id, first);
    // The old voice must end in the same frame in which the new one starts, or two would be live.
    EXPECT_EQ(out->voices.LiveCount(), 1);
}

TEST_F(KeyboardTest, AFullInputKeepsTheKeyVoiceOutButAlive)
{
    // Eight voices fill the frame, which leaves no room for the key's voice; the module still
    // keeps it in its own key frame.
    for (int i = 0; i < 8; ++i)
        source.Start(50000 + i, 40.0f + i);
    Block();
    Frame(OnWhite(14, 0.5f, true));
    EXPECT_EQ(out->voices.LiveCount(), 8);
    EXPECT_EQ(KeyVoice(), nullptr);
    ASSERT_EQ(module->KeyFrame().voices.LiveCount(), 1);
    const int id = module->KeyFrame().voices.voices[0].id;
    // Cutting the count to 7 frees one place at once. The key's voice then appears under the same
    // id and with an age above 1, because it went on ageing while it was kept out.
    source.frame.voices.numVoices = 7;
    Frame(OnWhite(14, 0.5f, true));
    ASSERT_NE(KeyVoice(), nullptr);
    EXPECT_EQ(KeyVoice()->id, id);
    EXPECT_GT(KeyVoice()->age, 1);
}

TEST_F(KeyboardTest, TypeFromPatchNameAndState)
{
    EXPECT_EQ(module->GetType(), KeyboardModule::mpe);
    const PanelAppearance look = module->Apperance();
    EXPECT_EQ(look.width, 9.0f);
    EXPECT_EQ(look.colour.a, 0xFF);
    EXPECT_EQ(look.colour.r, 0xF0);
    EXPECT_EQ(look.colour.g, 0xA0);
    EXPECT_EQ(look.colour.b, 0x95);
    KeyboardModule::TypeSelector& selector = module->GetTypeSelector();
    EXPECT_EQ(selector.GetItemName(0), "KEYS");
    EXPECT_EQ(selector.GetItemName(1), "4D MPE");
    EXPECT_EQ(selector.GetItemName(2), "");
    selector.DoAction(0);
    EXPECT_EQ(selector.SelectedIndex(), KeyboardModule::keys);
    selector.DoAction(1);
    // The path matters when the text names no type. The organ and piano paths give keys, while a
    // type in the text wins over the path, as the next check but one shows.
    host.patch.currentPatchPath = "/patches/Church ORGAN.patch";
    EXPECT_EQ(Make("")->GetType(), KeyboardModule::keys);
    EXPECT_EQ(Make("type : 1\n")->GetType(), KeyboardModule::mpe);
    host.patch.currentPatchPath = "Grand Piano";
    EXPECT_EQ(Make("")->GetType(), KeyboardModule::keys);
    host.patch.currentPatchPath = "Lead";
    // A number is read from its leading digits and limited to 0 or 1, so 7 and 2x both give 1.
    // Text without digits and a number too large for an int give 0, and a text with no type line
    // leaves the default for this path, 1.
    const struct { const char* text; int type; } cases[] = {
        { "type : 7\n", 1 }, { "type : -1\n", 0 }, { "type : 0\n", 0 }, { "type : abc\n", 0 },
        { "type : 99999999999999\n", 0 }, { "type : 2x\n", 1 }, { "other : 0\n", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.text)->GetType(), c.type) << c.text;

    auto m = Make("type : 0\n");
    ByteBuffer saved;
    EXPECT_TRUE(m->Save(saved, nullptr));
    EXPECT_EQ(Text(saved), "type : 0\n");
    EXPECT_EQ(Make(Text(saved))->GetType(), 0);
}

TEST_F(KeyboardTest, PositionParameterDriftsToThePlayedNotes)
{
    EXPECT_FLOAT_EQ(float(host.Edit(KeyboardModule::kPosition).Value()), 0.5f);
    // Note 120 lies seven octaves above 36, which pulls the position towards its upper end; 200
    // frames leave time to get there from 0.5.
    source.Start(50000, 36.0f + 84.0f);
    for (int i = 0; i < 200; ++i)
        Frame(MouseState {});
    EXPECT_GT(host.Edit(KeyboardModule::kPosition).Value(), 0.99);
}

TEST_F(KeyboardTest, FullQueueDropsItsOldestEvent)
{
    // The notes run through 20 to 119 and then 20 to 69. The last of these events has level 0 and
    // so lifts its key, which leaves the keyboard free for note 77.
    for (int note = 0; note < 150; ++note)
        module->PushKeyEvent({ 20 + note % 100, 0.0f, note == 149 ? 0.0f : 100.0f, 0.5f });
    module->PushKeyEvent({ 77, 77.0f, 90.0f, 0.5f });
    Block();
    ASSERT_NE(KeyVoice(), nullptr);
    EXPECT_EQ(KeyVoice()->note, 77);
    // 99 events fit: the newest 99 were taken, the oldest dropped.
    KeyboardModule::KeyQueue q;
    // 120 pushed into room for 99 drops the first 21, notes 0 to 20, so 21 is the oldest left.
    for (int i = 0; i < 120; ++i)
        q.Push({ i, 0.0f, 1.0f, 0.0f });
    KeyboardModule::KeyEvent e;
    std::vector<int> taken;
    while (q.Pop(e))
        taken.push_back(e.note);
    ASSERT_EQ(taken.size(), 99u);
    EXPECT_EQ(taken.front(), 21);
    EXPECT_EQ(taken.back(), 119);
}

TEST_F(KeyboardTest, PointerFloodWhileBlocksRun)
{
    std::atomic<bool> done { false };
    // The audio thread works on its own buffer and input frame, so the module is the one object
    // both threads touch.
    std::thread audioThread([&] {
        SignalBuffer b;
        VoderirFrame in;
        while (!done.load())
            module->ProcessAudio(b, &in);
    });
    for (int i = 0; i < 20000; ++i)
        module->PushKeyEvent({ 40 + i % 40, float(40 + i % 40), float(i % 3) * 50.0f, 0.5f });
    done = true;
    // The thread is joined before the next block, since ProcessAudio must not run on two threads
    // at once here.
    audioThread.join();
    Block();
    EXPECT_LE(module->KeyFrame().voices.LiveCount(), 1);
}
}
