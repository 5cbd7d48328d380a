// The hexaphonic tracker's panel: the "No HEX input!" button while the input is not of the
// string-lane kind and what its click asks of the page stack, the credit line, the knob faces and
// the lowest-note selector.
#include "HexTestSupport.h"

#include "render/MouseState.h"
#include "render/Texture.h"
#include "tracker/modules/TrackerPanelText.h"

#include <gtest/gtest.h>

namespace
{
// Wraps a prepared rig and a page stack that records requests, so that the tests can step the
// panel by hand: Feed sets the input kind, Draw renders the controls for a given mouse state, and
// Button looks for the no-input button among the sprites. Draw empties the canvas's list first and
// returns a reference to it, so a sprite pointer from Button is good only until the next Draw. The
// rig must stay declared before the page stack, which is built on its host.
struct Panel
{
    Panel() { rig.module->SetSampleRate(false, 44100, 128); }
    const std::vector<Sprite>& Draw(MouseState mouse)
    {
        rig.canvas->ClearDrawList();
        rig.module->DrawControls(Sprite(400, 300), mouse, pages);
        return rig.canvas->GetDrawList();
    }
    const Sprite* Button(const std::vector<Sprite>& sprites) const
    {
        // Without the null test, a sprite that has no texture would match if the button's texture
        // were missing too.
        for (const Sprite& s : sprites)
            if (s.texture != nullptr && s.texture == rig.module->GetNoInputTexture())
                return &s;
        return nullptr;
    }
    void Feed(bool lanes)
    {
        SignalBuffer buffer(128);
        if (lanes)
            buffer.AsLanes();
        else
            buffer.AsMono();
        // The samples are not filled in, since these tests depend only on the kind of the block.
        buffer.count = 128;
        rig.module->ProcessAudio(buffer, nullptr);
        buffer.Clear();
    }
    HexRig rig;
    RecordingPageStack pages { rig.host };
};
}

TEST(HexGuitarPanel, WithoutStringLanesTheButtonShowsAndAClickAsksForTheAudioDevicesPage)
{
    Panel p;
    ASSERT_NE(p.rig.module->GetNoInputTexture(), nullptr);
    EXPECT_TRUE(p.rig.module->GetNoInputTexture()->GetList(0).FindText("No HEX input!"));
    p.Feed(false);
    const Sprite* button = p.Button(p.Draw(MouseState()));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(p.pages.requests.empty());

    MouseState click;
    // The click lands in the button's centre, read from the drawn sprite before the next Draw
    // empties the list.
    click.mx = int(button->xx + button->ww / 2);
    click.my = int(button->yy + button->hh / 2);
    click.click = 1;
    p.Draw(click);
    ASSERT_EQ(p.pages.requests.size(), 1u);
    EXPECT_EQ(p.pages.requests[0][0], 4);
    EXPECT_EQ(p.pages.requests[0][1], HexRig::kSlot);

    p.Feed(true); // string lanes take the button away with the next block
    EXPECT_EQ(p.Button(p.Draw(MouseState())), nullptr);
    // The same click on the same spot must now ask for nothing, so the count stays at 1: the
    // button's hit area goes away with its picture.
    p.Draw(click);
    EXPECT_EQ(p.pages.requests.size(), 1u);
    p.Feed(false);
    EXPECT_NE(p.Button(p.Draw(MouseState())), nullptr);
}

TEST(HexGuitarPanel, HeaderCarriesTheCreditLineAndTheKnobsTheirFaces)
{
    Panel p;
    p.rig.module->PaintBackground("HEX");
    const std::vector<Sprite>& sprites = p.Draw(MouseState());
    ASSERT_FALSE(sprites.empty());
    ASSERT_NE(sprites[0].texture, nullptr);
    EXPECT_TRUE(sprites[0].texture->GetList(0).FindText("BY  VELMORA"));

    ModulationDesc* edit = p.rig.host.GetRenderModulations(HexRig::kSlot);
    EXPECT_FLOAT_EQ(edit[HexGuitarModule::kInputGain].Value(), 0.5f);
    EXPECT_FLOAT_EQ(p.rig.host.GetProcessModulations(HexRig::kSlot)[HexGuitarModule::kInputGain].Value(), 0.5f);
    struct Case
    {
        float value;
        const char* text;
    };
    Texture* tex = p.rig.module->GetParameterTexture(HexGuitarModule::kInputGain);
    // The four texts fit (value - 0.5) * 40 dB, so 0.6 gives 0.1 * 40 = 4 dB.
    for (const Case& c : { Case { 0.5f, "0dB" }, Case { 1.0f, "20dB" }, Case { 0.0f, "-20dB" }, Case { 0.6f, "4dB" } })
    {
        edit[HexGuitarModule::kInputGain].SetValue(c.value);
        // Without clearing, the label drawn for the previous value could still be found.
        tex->Clear();
        p.rig.module->DrawParameter(HexGuitarModule::kInputGain, tex, false);
        EXPECT_TRUE(tex->GetList(0).FindText("INPUT GAIN"));
        EXPECT_EQ(CentredGainText(c.value), c.text);
    }
    Texture* gate = p.rig.module->GetParameterTexture(HexGuitarModule::kNoiseGate);
    gate->Clear();
    p.rig.module->DrawParameter(HexGuitarModule::kNoiseGate, gate, false);
    EXPECT_TRUE(gate->GetList(0).FindText("NOISE GATE"));
    Texture* other = p.rig.module->GetParameterTexture(5);
    // Cleared first, so that an empty texture afterwards shows that parameter 5 draws nothing.
    other->Clear();
    p.rig.module->DrawParameter(5, other, false);
    EXPECT_TRUE(other->IsEmpty());
}

TEST(HexGuitarPanel, LowestNoteSelectorNamesNotesAndChangesNothingElse)
{
    Panel p;
    auto& selector = p.rig.module->GetLowestNoteSelector();
    EXPECT_EQ(selector.GetNumItems(), 65);
    // Index i stands for note 40 + i: index 15 is note 55, G3, the last of the names checked here
    // before the dashes begin.
    EXPECT_EQ(selector.GetItemName(0), "E2");
    EXPECT_EQ(selector.GetItemName(1), "F2");
    EXPECT_EQ(selector.GetItemName(15), "G3");
    EXPECT_EQ(selector.GetItemName(16), "-");
    EXPECT_EQ(selector.GetItemName(64), "-");
    EXPECT_EQ(selector.SelectedIndex(), 0);

    // A tone on a string is tracked the same whichever note is chosen.
    const LaneAudio audio = RenderLanes(
        [] {
            std::array<std::vector<Pluck>, 6> pl;
            pl[1].push_back({ 0.05, 45, 0.6, 0.0, 0.25 });
            return pl;
        }(),
        44100, 0.4);
    selector.DoAction(5);
    EXPECT_EQ(p.rig.module->GetSelectedLowestNote(), 45);
    EXPECT_EQ(selector.SelectedIndex(), 5);
    EXPECT_EQ(p.rig.host.trackingLow, 40);
    EXPECT_EQ(p.rig.host.trackingHigh, 104);
    std::vector<std::vector<int>> chosen, unchosen;
    FeedLanes(*p.rig.module, audio, 128, 44100, [&](const VoderirFrame* f, double) { chosen.push_back(NotesOf(f)); });
    // The fresh rig keeps index 0, and the two runs are compared block by block.
    HexRig fresh;
    fresh.module->SetSampleRate(false, 44100, 128);
    FeedLanes(*fresh.module, audio, 128, 44100, [&](const VoderirFrame* f, double) { unchosen.push_back(NotesOf(f)); });
    EXPECT_EQ(chosen, unchosen);
    // The pluck lasts until 0.65 s and the audio ends at 0.4 s, so the last frame must still hold
    // a note; this rules out two silent runs comparing equal.
    EXPECT_FALSE(chosen.back().empty());
}
