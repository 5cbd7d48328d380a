// The real editor in a window on the X server with a saved rack of Gain, Mixer, Reverb, DX10 and
// JX10 loaded from its patch file: knobs dragged with pointer events as JUCE delivers them to the
// editor move their parameters on the audio side, and in the screenshot (kept as an artefact)
// the caption band of every captioned knob in the window holds the caption's ink.
#include "EditorWindowRig.h"

#include <algorithm>
#include <map>

namespace
{
    struct Placed
    {
        int slot, parameter;
        Sprite sprite;
    };

    // Every widget the rack's module panels registered in the last frame, under the player lock.
    std::vector<Placed> PlacedWidgets (StrandelInterface& itf)
    {
        std::vector<Placed> found;
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        for (int slot = 1; slot < 32; ++slot)
            if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot)))
            {
                const juce::ScopedLock panel (m->GetLock());
                for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
                    found.push_back ({ slot, w.parameter, w.sprite });
            }
        return found;
    }

    int SlotNamed (VoderirPlayer& player, const char* name)
    {
        for (int slot = 1; slot < 32; ++slot)
            if (player.GetSlotInfo (slot)->name == name)
                return slot;
        return -1;
    }
}

using EditorPanelsWindow = editor_window::WindowFixture;

TEST_F (EditorPanelsWindow, KnobsDraggedInTheWindowMoveTheirParametersAndEveryCaptionBandHoldsInk)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    // The rack is built once and saved; the editor then shows the patch loaded from that file.
    std::string error;
    for (const auto& [slot, type] : std::initializer_list<std::pair<int, const char*>> {
             { 12, "Gain" }, { 13, "Mixer" }, { 14, "Reverb" }, { 15, "DX10 FM Synth" }, { 16, "JX10 AM Synth" } })
        ASSERT_EQ (itf.CreateModule (error, slot, type, LoadData(), false), "") << type;
    LayOutChain (player, { 5, 12, 13, 14, 15, 16 });
    // Two rows, as the default rack lays out: the top panel stores the row count with the patch.
    itf.currentPatch.rackRows = 2;
    const juce::File patch = itf.GetPatchesFolder().getChildFile ("Window Panels.patch");
    ASSERT_NO_FATAL_FAILURE (SaveAndReload (itf, patch));

    auto editor = OpenEditor (rig->processor);
    auto* root = EditorRoot (*editor);
    ASSERT_NE (root, nullptr);
    const int gain = SlotNamed (player, "Gain");
    ASSERT_GE (gain, 0);
    const auto gainKnob = [&] {
        for (const Placed& p : PlacedWidgets (itf))
            if (p.slot == gain && p.parameter == 1)
                return p.sprite;
        return Sprite {};
    };
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return gainKnob().ww > 0.0f; })) << "the Gain panel is drawn";

    // Move, press, drag up by a few centimetres and release on the Gain knob.
    const Sprite knob = gainKnob();
    const juce::Point<float> at = Centre (knob);
    const float before = (float) player.GetProcessModulations (gain)[1].Value();
    const juce::Point<float> to = at + juce::Point<float> (0.0f, before > 0.5f ? 60.0f : -60.0f);
    PressAndDrag (*root, at, to);
    EXPECT_TRUE (GLWindow::WaitFor ([&] { return (float) player.GetProcessModulations (gain)[1].Value() != before; }, 30.0))
        << "the drag reaches the audio side";
    Release (*root, at, to);
    const float moved = (float) player.GetProcessModulations (gain)[1].Value();
    EXPECT_NEAR (std::abs (moved - before), 60.0f / (80.0f / 2.54f) / 10.0f, 0.05f) << "a tenth of the range a centimetre";

    // The shot: taken until it shows more than the clear colour (software GL is slow at first).
    juce::Image shot;
    juce::File shotFile;
    const int width = editor->getWidth(), height = editor->getHeight();
    const auto drawn = [&] (const juce::Image& image) { return ShowsTheRack (image, width); };
    ASSERT_NO_FATAL_FAILURE (ShootUntil (*root, 30, drawn, shot, shotFile));
    const std::vector<Placed> widgets = PlacedWidgets (itf);
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE (shot.isValid() && drawn (shot));
    KeepShot (shotFile, "editor-panels.png");

    // A captioned knob writes its caption across the bottom quarter of its face: that band holds
    // pixels far from its darkest one.
    const int margin = shot.getHeight() - height;
    const std::map<std::string, std::vector<int>> captioned = {
        { "Gain", { 1 } }, { "Reverb", { 0 } }, { "DX10 FM Synth", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "JX10 AM Synth", { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 19, 20, 21, 22, 23 } }
    };
    int checked = 0;
    for (const Placed& p : widgets)
    {
        const auto list = captioned.find (player.GetSlotInfo (p.slot)->name);
        if (list == captioned.end() || std::find (list->second.begin(), list->second.end(), p.parameter) == list->second.end())
            continue;
        const std::optional<int> spread = CaptionInkSpread (shot, p.sprite, margin, width);
        if (! spread)
            continue;  // outside the window: the rack is wider than it
        EXPECT_GT (*spread, 150) << player.GetSlotInfo (p.slot)->name << " parameter " << p.parameter;
        ++checked;
    }
    EXPECT_GE (checked, 10) << "captioned knobs inside the window";
}
