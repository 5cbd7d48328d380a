// The looper and live-track panels on a recording host: widths, beat lamps while recording and
// for a stored loop, the record colour, the clear switch, the clock's arcs in their pitch class's
// colour with the played part highlighted, and on the live track the wheel zoom, the arrow keys
// and regions made by a drag with their tempo selectors and list page.
#include "modules/framework/TexturedFakeAPI.h"
#include "ui/TestPages.h"

#include "app/StrandelInterface.h"
#include "modules/looper/LooperModules.h"
#include "render/PlatformKeys.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace looper_panels_test
{
    // Stands in for the drawing side of the host and keeps what a frame drew. Lines are stored
    // with the colour in force at the moment of the call, so a test can tell which colour a shape
    // got even though colour and shape arrive in separate calls.
    class PanelHost : public TexturedFakeAPI
    {
    public:
        struct Line
        {
            uint32_t colour;
            float thickness;
            int points;
        };
        ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI(*this, 0); }
        CurrentPatch& GetCurrentPatch() override { return patch; }
        void SetColor(uint32_t argb) override { colour = argb; colours.push_back(argb); }
        // Routes the second overload through the first, so both kinds of colour land in the same
        // history and the same current value.
        void SetColor(CanvasColor c) override { SetColor(Argb(c)); }
        CanvasColor GetColor() override { return Color(colour); }
        void DrawLine(const Sprite&, const float*, int count, float thickness, float, float, bool) override
        {
            lines.push_back({ colour, thickness, count });
        }
        void DrawSprite(const Sprite& sprite, Texture* texture, float, float meter) override
        {
            // The texture and meter arrive as arguments beside the sprite. They are written into
            // the stored copy so that Lamps can later match on them.
            Sprite drawn = sprite;
            drawn.texture = texture;
            drawn.meter = meter;
            sprites.push_back(drawn);
        }
        // Packs alpha, red, green, blue from the top byte down, the layout of literals such as
        // 0xFFAF4040, where red is 0xAF = 175.
        static uint32_t Argb(CanvasColor c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
        // Drops the records of the previous frame, so that expectations after a Draw see that
        // frame alone. The current colour is left as it was.
        void NewFrame()
        {
            lines.clear();
            colours.clear();
            sprites.clear();
            widgets.clear();
        }

        CurrentPatch patch;
        uint32_t colour = 0xFFFFFFFF;
        std::vector<uint32_t> colours;
        std::vector<Line> lines;
    };

    // The using declarations make the phrase and loop-length setters public, which lets a test
    // place a finished loop without recording one.
    template <class Module>
    struct Probe : Module
    {
        using Module::Module;
        using Module::PublishPhrase;
        using Module::SetLoopLength;
    };

    // Joins one module to its host, a page and the input it reads. The host is declared before the
    // module that refers to it, so it is built first and destroyed after it. Tests alternate
    // Audio, which advances the module, with Draw, which shows the resulting state.
    template <class Module>
    struct Rig
    {
        PanelHost api;
        TestRenderLoop page { api };
        std::unique_ptr<Probe<Module>> module;
        Sprite panel { 800, 300 };
        MouseState mouse;
        VoderirFrame in;
        std::vector<std::vector<float>> pitches, levels;
        std::vector<std::vector<LiveTracks::HarmonicStep>> steps;

        Rig()
        {
            api.playHead.playing = 1;
            module = std::make_unique<Probe<Module>>(api, LoadData {});
            module->SetSampleRate(false, 44100, 128);
            // One block of 128 samples at 44100 Hz lasts about 2.9 ms.
            in.durationInMs = 2.9f;
            pitches.reserve(16), levels.reserve(16), steps.reserve(16);
        }
        ModulationDesc* Edit() { return api.Row(api.edit, 0); }
        ModulationDesc* Process() { return api.Row(api.process, 0); }
        // Writes the edit and the processing row together, so the panel and the audio side see the
        // new value without a commit in between.
        void Control(int i, double v)
        {
            Edit()[i].SetValue(v);
            Process()[i].SetValue(v);
        }
        void Audio(double beat)
        {
            api.playHead.beats = beat;
            module->ProcessFrame(&in);
        }
        void Draw(std::vector<KeyEvent> keys = {})
        {
            api.NewFrame();
            module->DrawFrame(panel, mouse, KeyRecords { keys.data(), (int) keys.size() }, page);
            // Clicks, releases and wheel turns last one frame, so they are reset after drawing.
            // Position, dragging and the drag distance stay until the test changes them, as a held
            // mouse would.
            mouse.click = 0, mouse.dragRelease = 0, mouse.wx = mouse.wy = 0.0f;
        }
        void Add(int start, int count, float pitch)
        {
            // The buffers are stored in the rig first, because PublishPhrase is handed raw
            // pointers to their contents. As the count is read after the insertion, the first
            // phrase gets id 101.
            pitches.emplace_back(size_t(count), pitch);
            levels.emplace_back(size_t(count), 40.0f);
            steps.emplace_back(size_t(count));
            module->PublishPhrase(100 + int(pitches.size()), start, count, pitches.back().data(), levels.back().data(),
                                  steps.back().data());
        }
        // Counts the sprites of the last frame that carry the lamp's texture; with litOnly, just
        // those whose meter is above zero.
        int Lamps(Texture* lamp, bool litOnly = false)
        {
            int n = 0;
            for (const Sprite& s : api.sprites)
                n += s.texture == lamp && (! litOnly || s.meter > 0.0f) ? 1 : 0;
            return n;
        }
    };

    TEST(LooperPanels, WidthsFollowTheRowsAndTheKind)
    {
        Rig<LooperModule> looper;
        // The two widths change between 3 and 4 rack rows, so both sides of that step are tried,
        // with 1 and 10 as the outer samples.
        for (auto [rows, width] : { std::pair { 1, 4.0f }, { 3, 4.0f }, { 4, 100.0f }, { 10, 100.0f } })
        {
            looper.api.patch.rackRows = rows;
            EXPECT_EQ(looper.module->Apperance().width, width) << rows;
        }
        EXPECT_EQ(looper.module->Apperance().switchStyle, 1);
        Rig<TrackModule> track;
        EXPECT_EQ(track.module->Apperance().width, 20.0f);
    }

    TEST(LooperPanels, TheLoopersKnobHasAPlainFaceForItsBeatLampAndTheTracksControl3IsASwitch)
    {
        Rig<LooperModule> looper;
        Texture* knob = looper.module->GetParameterTexture(3);
        ASSERT_NE(knob, nullptr);
        looper.module->DrawParameter(3, knob, false);
        EXPECT_FALSE(knob->IsEmpty());
        EXPECT_FALSE(knob->ContainsText("s"));
        Rig<TrackModule> track;
        Texture* button = track.module->GetParameterTexture(3);
        ASSERT_NE(button, nullptr);
        track.module->DrawParameter(3, button, false);
        EXPECT_FALSE(button->IsEmpty());
        Texture* unused = looper.module->GetParameterTexture(4);
        ASSERT_NE(unused, nullptr);
        looper.module->DrawParameter(4, unused, false);
        EXPECT_TRUE(unused->IsEmpty()) << "other indices draw nothing";
    }

    TEST(LooperPanels, NoLampsWithoutALoopAndOneMorePerBeatWhileRecording)
    {
        Rig<LooperModule> rig;
        rig.Audio(0.01);
        rig.Draw();
        EXPECT_EQ(rig.module->LampsShown(), 0);
        rig.Control(LooperModule::kRecord, 1.0);
        rig.Audio(0.02);
        ASSERT_TRUE(rig.module->IsRecording());
        // Sampling in the middle of a beat avoids the boundary: at 0.5 one lamp shows, at 3.5
        // four, so the beat in progress counts.
        for (int beat = 0; beat < 4; ++beat)
        {
            rig.Audio(beat + 0.5);
            rig.Draw();
            EXPECT_EQ(rig.module->LampsShown(), beat + 1) << beat;
        }
        // The colour history holds just the last drawn frame, so the red must have been set while
        // drawing at beat 3.5.
        EXPECT_NE(std::find(rig.api.colours.begin(), rig.api.colours.end(), 0xFFAF4040u), rig.api.colours.end())
            << "red while the record control is on";
    }

    TEST(LooperPanels, AStoredLoopShowsItsBeatsAtEachPanelsStepSize)
    {
        Rig<LooperModule> looper;
        // At 120 bpm a beat is 22050 samples, or 172.27 steps of 128, so 1378 steps are 8 beats.
        // The looper shows a lamp for each beat, the live track one for each half beat, which
        // makes 16.
        looper.module->SetLoopLength(1378);
        looper.Audio(0.5);
        looper.Draw();
        EXPECT_EQ(looper.module->LampsShown(), 8);
        EXPECT_EQ(looper.Lamps(looper.module->BeatLamp()), 8);
        Rig<TrackModule> track;
        track.module->SetLoopLength(1378);
        track.Audio(0.5);
        track.Draw();
        EXPECT_EQ(track.module->LampsShown(), 16);
    }

    TEST(LooperPanels, ClearSwitchEmptiesTheLoopAtTheNextAudioFrame)
    {
        Rig<LooperModule> rig;
        rig.module->SetLoopLength(1000);
        rig.Add(0, 100, 60.0f);
        rig.Draw();
        // Uses fractions of the panel to find the switch and clicks its middle. If the switch
        // moves in the panel layout, these numbers must move with it.
        const Sprite clear = rig.panel.SubSprite(Bounds { 0.33f, 0.445f, 0.33f, 0.22f });
        rig.mouse.mx = (int) (clear.xx + clear.ww / 2), rig.mouse.my = (int) (clear.yy + clear.hh / 2);
        rig.mouse.click = 1;
        rig.Draw();
        EXPECT_TRUE(rig.module->ClearPending());
        EXPECT_EQ(rig.module->PhraseCount(), 1) << "the panel only asks";
        // The request waits for the audio side, which empties phrases and loop length together in
        // its next frame.
        rig.Audio(1.0);
        EXPECT_EQ(rig.module->PhraseCount(), 0);
        EXPECT_EQ(rig.module->LoopLength(), 0);
    }

    TEST(LooperPanels, ArcsTakeTheirPitchClassColourAndThePlayedPartIsHighlighted)
    {
        Rig<LooperModule> rig;
        rig.module->SetLoopLength(1378);
        rig.Add(0, 300, 60.0f);    // C
        rig.Add(400, 300, 64.0f);  // E
        rig.Add(800, 300, 67.0f);  // G
        rig.Audio(1.0);            // 172 steps in: the first phrase sounds
        rig.Draw();
        std::vector<uint32_t> arcColours;
        int highlights = 0;
        for (const auto& l : rig.api.lines)
        {
            // Arcs are told from other thin lines by their point count, since a straight line
            // needs just two. The two thickness values are the sole link to what the panel draws,
            // so a change of line width there must be made here too.
            if (l.thickness == 0.015f && l.points > 2)
                arcColours.push_back(l.colour);
            if (l.thickness == 0.05f)
            {
                ++highlights;
                EXPECT_EQ(l.colour, PanelHost::Argb(ColorGrey(1.0f)));
            }
        }
        std::vector<uint32_t> expected;
        // Pitch classes are the notes modulo 12: 60 gives 0, 64 gives 4 and 67 gives 7. The
        // comparison also fixes the order, as arcs come out in the order the phrases were added.
        for (int c : { 0, 4, 7 })
            expected.push_back(PanelHost::Argb(PitchToColor(float(c), 0.5f, 0.75f)));
        EXPECT_EQ(arcColours, expected);
        EXPECT_EQ(highlights, 1);
    }

    TEST(TrackPanel, WheelZoomsWithinItsLimitsAndArrowsMoveTheLoopStart)
    {
        Rig<TrackModule> rig;
        EXPECT_DOUBLE_EQ(rig.module->Zoom(), 0.03);
        // Each turn starts from the zoom the last one left. A wheel step adds 0.01, so 5 steps
        // take 0.03 to 0.08; the two large turns then run into the limits 1.0 and 0.01.
        for (auto [wheel, zoom] : { std::pair { 5.0f, 0.08 }, { 500.0f, 1.0 }, { -500.0f, 0.01 } })
        {
            rig.mouse.wy = wheel;
            rig.Draw();
            EXPECT_NEAR(rig.module->Zoom(), zoom, 1e-9) << wheel;
        }
        rig.mouse.wy = 1.0f, rig.mouse.wx = 2.0f;  // mostly sideways: no zoom
        rig.Draw();
        EXPECT_NEAR(rig.module->Zoom(), 0.01, 1e-9);
        const PlatformKeys& keys = GetPlatformKeys();
        const float start = rig.module->RecordStartBeat();
        // Two steps right and one left within a single frame net one beat, so every key event of a
        // frame has to be handled, not just the last.
        rig.Draw({ KeyEvent { keys.right, 0, 0 }, KeyEvent { keys.right, 0, 0 }, KeyEvent { keys.left, 0, 0 } });
        EXPECT_EQ(rig.module->RecordStartBeat(), start + 1.0f);
        rig.Draw({ KeyEvent { keys.left, 2, 0 } });
        EXPECT_EQ(rig.module->RecordStartBeat(), start + 1.0f) << "with a modifier the arrow is not ours";
    }

    TEST(TrackPanel, ADragReleaseMakesARegionWithItsOwnTempoSelectorAndList)
    {
        Rig<TrackModule> rig;
        rig.api.playHead.tempo = 96;
        rig.Audio(0.0);
        // The drag runs from (400, 100) to (460, 160) on a panel 300 high.
        rig.mouse.mx = 400, rig.mouse.my = 100;
        rig.mouse.dragging = 1, rig.mouse.dx = 60, rig.mouse.dy = 60;
        rig.Draw();
        EXPECT_TRUE(rig.module->Regions().empty()) << "only a release makes it";
        rig.mouse.dragRelease = 1;
        rig.Draw();
        rig.mouse.dragging = 0, rig.mouse.dx = rig.mouse.dy = 0;
        ASSERT_EQ(rig.module->Regions().size(), 1u);
        const TrackModule::Region& r = rig.module->Regions()[0];
        // Rows are counted inclusively from the start row to the end row: the end gives (0.533 -
        // 0.033) * 15 = 7.5, cut to 7, the start 4.5, cut to 4, so 1 + 7 - 4 = 4.
        EXPECT_EQ(r.rows, 1 + (int) ((160.0 / 300 - 1.0 / 30) * 15) - (int) ((100.0 / 300 - 1.0 / 30) * 15));
        EXPECT_GT(r.quarters, 1);
        TrackModule::BPMSelector& bpm = *r.selector;
        // The index of an item equals its tempo, so a new region starts with the transport's 96
        // selected.
        EXPECT_EQ(bpm.SelectedIndex(), 96);
        EXPECT_EQ(bpm.GetNumItems(), 301);
        EXPECT_EQ(bpm.GetItemName(0), "0 BPM");
        EXPECT_EQ(bpm.GetItemName(300), "300 BPM");
        bpm.DoAction(77);
        EXPECT_EQ(bpm.SelectedIndex(), 77);
        EXPECT_EQ(rig.api.playHead.tempo, 96) << "the choice stays the region's";
        // A press inside the region releases nothing new; its selector's click opens the list.
        rig.mouse.click = 1;
        rig.Draw();
        EXPECT_EQ(rig.module->Regions().size(), 1u);
        rig.Draw();
        rig.page.CollectClosedViews();
        auto* list = dynamic_cast<SlotMachineSelectorView*>(rig.page.GetView(0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->NumItems(0), 301);
        // Choosing in the opened list acts on the region's own selector, so both routes, DoAction
        // and the list, end in the same selected index.
        EXPECT_FALSE(list->ItemChosen(120, 0));
        EXPECT_EQ(bpm.SelectedIndex(), 120);
    }
}
