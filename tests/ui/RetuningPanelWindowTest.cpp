// The Retuning panel in the real editor on the X server, from a saved patch: degree 0's marker,
// dragged a quarter turn round the ring, moves its degree a whole step up on the audio side, and
// the screenshot (kept as an artefact) shows the ring. After a 19-tone import the panel keeps its
// title and shows the tuning's captions and a marker per key, in the window and its screenshot.
#include "EditorWindowRig.h"

#include "modules/notes/RetuningProcessors.h"

#include <fstream>

namespace
{
constexpr int kSlot = 12;
}

using RetuningPanelWindow = editor_window::WindowFixture;

TEST_F(RetuningPanelWindow, AMarkerDraggedAQuarterTurnMovesItsDegreeAStepOnTheAudioSide)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Retuning", LoadData {}, false), "") << error;
    LayOutChain(player, { 5, kSlot });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Window Retuning.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // A degree's marker is the widget of the parameter of that number.
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, kSlot, 0).ww > 0.0f; })) << "the ring is drawn";

    // Degree 0 sits at the top of the ring; the ring's area follows from its marker's size.
    const Sprite marker = PanelWidget(itf, kSlot, 0);
    const float areaW = marker.ww / 0.15f, areaH = marker.hh / 0.15f;
    const juce::Point<float> at = Centre(marker);
    const juce::Point<float> to(at.x + 0.5f * areaW, at.y + 0.5f * areaH);
    ASSERT_LE(to.x, float(editor->getWidth()));
    PressAndDrag(*root, at, to);
    EXPECT_TRUE(GLWindow::WaitFor([&] { return player.GetProcessModulations(kSlot)[0].Value() > 0.95; }, 30.0))
        << "the drag reaches the audio side";
    Release(*root, at, to);
    EXPECT_EQ(player.GetProcessModulations(kSlot)[0].high, 1.0f) << "still on: far from the centre";

    juce::Image shot;
    juce::File shotFile;
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, image.getWidth()); };
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "retuning-panel.png");
    EXPECT_TRUE(drawn(shot));
}

TEST_F(RetuningPanelWindow, AfterA19ToneImportTheWindowShowsTheTitleCaptionsAndAMarkerPerKey)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Retuning", LoadData {}, false), "") << error;
    LayOutChain(rig->player, { 5, kSlot });
    auto retuning = std::dynamic_pointer_cast<RetuningProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(retuning, nullptr);
    const juce::File scale = juce::File::createTempFile(".scl");
    {
        std::ofstream out(scale.getFullPathName().toStdString(), std::ios::binary);
        out << "! 19.scl\n!\n19 equal tones\n 19\n";
        for (int i = 1; i < 19; ++i)
            out << " " << 1200.0 * i / 19 << "\n";
        out << " 2/1\n";
    }
    {
        const juce::ScopedLock held(retuning->GetLock());
        ASSERT_EQ(retuning->LoadResource(scale.getFullPathName().toStdString()), "");
    }
    scale.deleteFile();

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // What the panel drew in the last frame, within the window: the title, the two captions and
    // the markers (narrow sprites with a face) of the 128 keys.
    const auto count = [&](int& titles, int& captions, int& markers) {
        titles = captions = markers = 0;
        const juce::ScopedLock held(retuning->GetLock());
        for (const Sprite& s : retuning->GetModuleAPI().GetDrawList())
        {
            if (s.texture == nullptr || s.xx < 0.0f || s.xx + s.ww > float(editor->getWidth()))
                continue;
            titles += s.texture->ContainsText("Retuning") ? 1 : 0;
            captions += s.texture->ContainsText("19 equal tones") || s.texture->ContainsText("19 NOTES") ? 1 : 0;
            markers += s.kind == Sprite::quad && !s.texture->IsEmpty() && s.ww < 2.0f ? 1 : 0;
        }
    };
    int titles = 0, captions = 0, markers = 0;
    ASSERT_TRUE(GLWindow::WaitFor([&] {
        count(titles, captions, markers);
        return markers >= 128;
    })) << titles << " titles, " << captions << " captions, " << markers << " markers";
    EXPECT_GE(titles, 1);
    EXPECT_EQ(captions, 2);
    EXPECT_EQ(markers, 128);
    Sprite notes {};
    {
        const juce::ScopedLock held(retuning->GetLock());
        for (const Sprite& s : retuning->GetModuleAPI().GetDrawList())
            if (s.texture != nullptr && s.texture->ContainsText("19 NOTES"))
                notes = s;
    }
    ASSERT_GT(notes.ww, 0.0f);

    // The shot shows the caption's letters: light and dark pixels across its row.
    const int height = editor->getHeight();
    juce::Image shot;
    juce::File shotFile;
    const auto drawn = [&](const juce::Image& image) {
        const int margin = image.getHeight() - height;
        int lightest = 0, darkest = 255;
        for (int y = int(notes.yy) + 1; y < int(notes.yy + notes.hh) - 1; ++y)
            for (int x = int(notes.xx) + 1; x < int(notes.xx + notes.ww) - 1; ++x)
            {
                const int v = image.getPixelAt(x, y + margin).getBrightness() * 255.0f;
                lightest = std::max(lightest, v), darkest = std::min(darkest, v);
            }
        return ShowsTheRack(image, image.getWidth()) && lightest - darkest > 100;
    };
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "retuning-19-tones.png");
    EXPECT_TRUE(drawn(shot));
}
