// The MIDI diagnostic and output panels in the real program: a standalone-type processor whose
// patch plays a tracked guitar A3 into "MIDI Troubleshooter" and "MIDI Output". The troubleshooter
// rings the note on its key strip; a click on MIDI Output's first "?" opens the knob assignment
// page, "CC 7" binds the knob, and the program's MIDI then carries controller 7 at its middle once.
// The binding outlives a save and a reload of the patch.
#include "FirstRunFolders.h"
#include "support/FluidsynthRender.h"
#include "support/FrameDriver.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/MIDIOutputProcessor.h"
#include "modules/midi/ParameterSelectorView.h"
#include "engine/PluginManager.h"
#include "tracker/modules/Strandel2Module.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace midi_panels_end_to_end_test
{
constexpr int kTroubleshooterSlot = 12, kOutputSlot = 13;

struct StandaloneDriver
{
    StandaloneDriver()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        driver = std::make_unique<FrameDriver>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        itf().SetSetting("threading", "single");
    }
    StrandelInterface& itf() { return driver->processor.GetInterface(); }
    VoderirPlayer& Player() { return *itf().GetEngine().GetPlayer(0); }
    std::shared_ptr<ModuleHostProcessor> Module(int slot)
    {
        return std::dynamic_pointer_cast<ModuleHostProcessor>(itf().GetSlotProcessor(slot));
    }

    // The slot's last drawn sprites, read under the player lock and the panel's own.
    template <typename Visit>
    void Panel(int slot, Visit visit)
    {
        const juce::ScopedLock held(Player().GetPlayerLock());
        if (auto m = Module(slot))
        {
            const juce::ScopedLock panel(m->GetLock());
            for (const Sprite& s : m->GetModuleAPI().GetDrawList())
                visit(s);
        }
    }

    // One host block of the given input; the number of B0 07 40 messages it sent.
    int Block(const float* input)
    {
        for (int c = 0; c < 2; ++c)
            if (input != nullptr)
                driver->audio.copyFrom(c, 0, input, FrameDriver::audioBlock);
            else
                driver->audio.clear(c, 0, FrameDriver::audioBlock);
        driver->midi.clear();
        driver->processor.processBlock(driver->audio, driver->midi);
        // A rebuild of the tracker's set takes longer than a block.
        if (auto* tracker = dynamic_cast<Strandel2Processor*>(Player().GetPluginManager(1)->GetProcessor().get()))
            tracker->Module().WaitUntilSetReady(10000);
        int found = 0;
        events += driver->midi.getNumEvents();
        for (const juce::MidiMessageMetadata m : driver->midi)
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;
        for (const juce::MidiMessageMetadata m : driver->midi)
            found += m.numBytes == 3 && m.data[0] == 0xB0 && m.data[1] == 7 && m.data[2] == 0x40 ? 1 : 0;
        return found;
    }

    std::unique_ptr<FrameDriver> driver;
    int events = 0, noteOns = 0;
};

// The middle of the widest white ring the troubleshooter drew in its last frame, in panel
// fractions; -1 without one.
float WhiteRingX(StandaloneDriver& d)
{
    float x = -1.0f;
    d.Panel(kTroubleshooterSlot, [&](const Sprite& s) {
        if (s.kind != Sprite::line || !(s.color == Color(0xFFFFFFFF)) || s.LinePoints() == nullptr || s.LineCount() < 2)
            return;
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < s.LineCount(); ++i)
            lo = std::min(lo, s.LinePoints()[2 * i]), hi = std::max(hi, s.LinePoints()[2 * i]);
        x = (lo + hi) / 2.0f;
    });
    return x;
}

bool FindTextured(const std::vector<FrameDriver::PageFrame>& pages, const char* text, bool topOnly, Sprite& found)
{
    for (const FrameDriver::PageFrame& page : pages)
    {
        for (const Sprite& s : page.sprites)
            if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText(text))
            {
                found = s;
                return true;
            }
        if (topOnly)
            break;
    }
    return false;
}
}
using namespace midi_panels_end_to_end_test;

TEST(MidiPanelsEndToEnd, TheTroubleshooterRingsTheGuitarNoteAndAnAssignedKnobSendsItsController)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    // A steel-string guitar (General MIDI program 25).
    auto guitar = RenderWithFluidsynth({ { 0.3, 3.0, 57 } }, 25, FrameDriver::audioRate);
    ASSERT_FALSE(guitar.empty());
    guitar.resize(size_t(3.5 * FrameDriver::audioRate), 0.0f);

    AcceptAgreement();
    StandaloneDriver d;
    FrameDriver& driver = *d.driver;
    driver.AwaitStartupPatch();
    driver.FeedAudio(true);
    driver.Frames(3);
    std::string error;
    for (const auto& [slot, type] : { std::pair<int, const char*> { 1, "Strandel 3" }, { 5, "Chain" },
                                      { kTroubleshooterSlot, "MIDI Troubleshooter" }, { kOutputSlot, "MIDI Output" } })
        ASSERT_EQ(d.itf().CreateModule(error, slot, type, LoadData(), false), "") << type;
    {
        const juce::ScopedLock held(d.Player().GetPlayerLock());
        RackLayoutNode& root = d.Player().GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(int(d.Player().GetSlotInfo(VoderirPlayer::kTrackerSlot)->hostId.load()));
        RackLayoutNode& chain = root.InsertChild(1);
        for (int slot : { 5, kTroubleshooterSlot, kOutputSlot })
            chain.InsertChild(chain.GetNumChildren()).SetValue(int(d.Player().GetSlotInfo(slot)->hostId.load()));
        d.Player().PublishLayout();
    }
    const juce::File patch = d.itf().GetPatchesFolder().getChildFile("MidiPanels.patch");
    ASSERT_TRUE(d.itf().SavePatchFile(patch));
    ASSERT_TRUE(d.itf().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
    driver.FeedAudio(false);
    driver.Frames(6);
    ASSERT_EQ(d.Player().GetSlotInfo(kTroubleshooterSlot)->name, "MIDI Troubleshooter");
    ASSERT_EQ(d.Player().GetSlotInfo(kOutputSlot)->name, "MIDI Output");

    // The guitar, a frame after every fourth block, as a running device and editor go.
    float ring = -1.0f;
    int controllers = 0;
    const size_t block = FrameDriver::audioBlock;
    for (size_t start = 0, n = 0; start + block <= guitar.size(); start += block, ++n)
    {
        controllers += d.Block(guitar.data() + start);
        if (n % 4 == 3)
        {
            driver.Frame();
            const float x = WhiteRingX(d);
            if (x >= 0.0f && (ring < 0.0f || std::abs(x - 0.797f) < std::abs(ring - 0.797f)))
                ring = x;
        }
    }
    EXPECT_NEAR(ring, 0.797f, 0.01f) << "A3's ring on its key";
    EXPECT_GT(d.noteOns, 0) << "the tracked note reached the program's MIDI";
    EXPECT_EQ(controllers, 0) << "no knob yet";

    // MIDI Output's first "?" (the top-left one of its panel).
    Sprite first {};
    bool any = false;
    d.Panel(kOutputSlot, [&](const Sprite& s) {
        if (s.kind != Sprite::quad || s.texture == nullptr || !s.texture->ContainsText("?"))
            return;
        if (!any || s.yy < first.yy - 1.0f || (std::abs(s.yy - first.yy) <= 1.0f && s.xx < first.xx))
            first = s;
        any = true;
    });
    ASSERT_TRUE(any) << "the empty slots' placeholders";
    driver.ClickAt(int(first.xx + first.ww / 2), int(first.yy + first.hh / 2));
    driver.Frames(3);
    ASSERT_NE(driver.TopAs<ExternalVSTModule::ParameterSelectorView>(), nullptr) << "the assignment page";

    Sprite cc7 {};
    for (int tries = 0; tries < 60 && !FindTextured(driver.pages, "CC 7", true, cc7); ++tries)
    {
        // Scroll the controller pane down towards controller 7.
        Sprite cc1 {};
        if (FindTextured(driver.pages, "CC 1", true, cc1))
            driver.MoveTo(int(cc1.xx + cc1.ww / 2), int(cc1.yy + cc1.hh / 2));
        driver.Wheel(-1.0f);
        driver.Frame();
    }
    ASSERT_TRUE(FindTextured(driver.pages, "CC 7", true, cc7)) << "controller 7 on the page";
    driver.ClickAt(int(cc7.xx + cc7.ww / 2), int(cc7.yy + cc7.hh / 2));
    driver.Frames(3);
    EXPECT_EQ(driver.TopAs<ExternalVSTModule::ParameterSelectorView>(), nullptr) << "a choice ends the page";
    {
        const juce::ScopedLock held(d.Player().GetPlayerLock());
        auto output = std::dynamic_pointer_cast<MIDIOutputProcessor>(d.itf().GetSlotProcessor(kOutputSlot));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Module().KnobLabel(0), "CC 7");
        EXPECT_EQ(output->Module().Binding(0), -7);
    }
    driver.Frames(2);
    bool face = false;
    d.Panel(kOutputSlot, [&](const Sprite& s) {
        face = face || (s.texture != nullptr && s.texture->ContainsText("CC 7"));
    });
    EXPECT_TRUE(face) << "the knob's face";

    for (int n = 0; n < 200; ++n)
        controllers += d.Block(nullptr);
    EXPECT_EQ(controllers, 1) << "B0 07 40 once";

    // Saved and reopened: the knob is still controller 7 and sends it again, once.
    ASSERT_TRUE(d.itf().SavePatchFile(patch));
    ASSERT_TRUE(d.itf().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
    driver.Frames(6);
    int again = 0;
    for (int n = 0; n < 200; ++n)
        again += d.Block(nullptr);
    EXPECT_EQ(again, 1);
    {
        const juce::ScopedLock held(d.Player().GetPlayerLock());
        auto output = std::dynamic_pointer_cast<MIDIOutputProcessor>(d.itf().GetSlotProcessor(kOutputSlot));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Module().KnobLabel(0), "CC 7");
    }
    patch.deleteFile();
}
