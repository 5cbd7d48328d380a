// What the editor root does with keys, dropped files and window mouse events, checked by the
// commands it queues on a real interface and by the pointer state it writes.
#include "app/InterfaceCommand.h"
#include "app/RackFixture.h"
#include "ui/TestPages.h"

#include "render/EditorFileDrops.h"
#include "render/EditorPointerInput.h"
#include "render/EditorShortcuts.h"
#include "support/JuceKeys.h"
#include "render/IntroductionPatch.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
using Queue = StrandelInterface::Queue;

// Takes the commands off the queue, so a second call returns just what was queued since. Tests
// also call it and drop the result to empty the queue before the next step.
std::vector<std::unique_ptr<StrandelInterface::Command>> Queued(StrandelInterface& itf)
{
    return itf.TakeQueuedCommands(Queue::B);
}

// Null when the command is of another type, so one call serves both to check the type and to reach
// its getters. The pointer is borrowed and is valid while the vector from Queued lives.
template <typename T>
const T* As(const std::unique_ptr<StrandelInterface::Command>& c)
{
    return dynamic_cast<const T*>(c.get());
}

// Builds a key with no text character. The cases that need one, such as the control characters
// from X11, use JuceKey.
KeyEvent Key(int code, int modifiers)
{
    return KeyEvent { code, modifiers, 0 };
}

// Writes 512 samples of mono silence. The ASSERT macros return from this function alone, so it has
// to be void, and the calling test carries on after a failure here.
void WriteWav(const juce::File& file)
{
    juce::AudioBuffer<float> samples(1, 512);
    // A new AudioBuffer does not initialise its samples, so without this the file would hold
    // arbitrary data.
    samples.clear();
    std::unique_ptr<juce::FileOutputStream> out(file.createOutputStream());
    ASSERT_NE(out, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(out.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer owns the stream once it has been created. Releasing earlier would leak the stream
    // if no writer came back, and not releasing would delete it twice.
    out.release();
    writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}

// Another thread holds the player lock, as a load does, from construction to destruction.
struct PlayerLockHeldElsewhere
{
    // Returns after the other thread has taken the lock, so the code under test cannot get there
    // first. It must be another thread because a JUCE critical section lets its owning thread
    // enter again, and a lock held by the test itself would block nothing.
    explicit PlayerLockHeldElsewhere(StrandelInterface& itf)
        : holder([this, &itf] {
              const juce::ScopedLock sl(itf.GetEngine().GetPlayer(0)->GetPlayerLock());
              held = true;
              while (!release)
                  std::this_thread::yield();
          })
    {
        while (!held)
            std::this_thread::yield();
    }
    // The flag has to be set before the join, or the thread would spin for ever. After the join
    // the lock is free again, so the statement following the object's scope can rely on it.
    ~PlayerLockHeldElsewhere()
    {
        release = true;
        holder.join();
    }
    // Declared before the thread because members are initialised in this order, and the thread
    // reads and writes both flags as soon as it starts.
    std::atomic<bool> held { false }, release { false };
    std::thread holder;
};
}

// Each case checks two separate results: whether the key counts as handled, and which command it
// queued. Ctrl+Q shows why both are needed, as it is handled and yet queues nothing.
TEST(EditorShortcuts, CommandModifierAloneQueuesThePatchCommands)
{
    Rack r;
    constexpr int ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier,
                  alt = juce::ModifierKeys::altModifier;
    // The shortcuts use their own constant for the modifier, and the cases below are built from
    // JUCE's. If the two differed, each Ctrl case would fail for a reason that is hard to see.
    ASSERT_EQ(ctrl, EditorShortcuts::commandModifier);
    struct Case
    {
        const char* name;
        KeyEvent key;
        bool handled;
        const char* queued;  // "load", "clear", "save" or null
    } cases[] = {
        { "Ctrl+L", Key('L', ctrl), true, "load" },
        { "Ctrl+N", Key('N', ctrl), true, "clear" },
        { "Ctrl+S", Key('S', ctrl), true, "save" },
        { "Ctrl+Q in a plug-in", Key('Q', ctrl), true, nullptr },
        { "Ctrl+Shift+L", Key('L', ctrl | shift), false, nullptr },
        { "Ctrl+Alt+S", Key('S', ctrl | alt), false, nullptr },
        { "plain L", Key('L', 0), false, nullptr },
        { "Ctrl+X", Key('X', ctrl), false, nullptr },
        // As X11 reports them: the small letter's code, a control character as text.
        { "Ctrl+l from X11", JuceKey('l', ctrl, 0x0c), true, "load" },
        { "Ctrl+n from X11", JuceKey('n', ctrl, 0x0e), true, "clear" },
        { "Ctrl+s from X11", JuceKey('s', ctrl, 0x13), true, "save" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorShortcuts::Run(r.itf, c.key), c.handled);
        // Also empties the queue, so the next case starts with none of this one's commands.
        const auto queued = Queued(r.itf);
        if (c.queued == nullptr)
        {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0]->itf, &r.itf);
        const std::string kind = c.queued;
        if (kind == "load")
        {
            ASSERT_NE(As<LoadPatchCommand>(queued[0]), nullptr);
            EXPECT_EQ(As<LoadPatchCommand>(queued[0])->GetPatchPath(), "") << "asks for the file";
        }
        // These two checks run for "load" as well, where both must be false, so a command can be
        // of the expected kind and of no other.
        EXPECT_EQ(As<ClearPatchCommand>(queued[0]) != nullptr, kind == "clear");
        EXPECT_EQ(As<SavePatchCommand>(queued[0]) != nullptr, kind == "save");
    }
}

// The keys pick a recording by its place in the folder's list, so the test controls the folder's
// whole content and then checks the order of the list itself.
TEST(EditorShortcuts, FunctionKeysPlayTheRecordingsWavFirstAndStartTheEngine)
{
    Rack r;
    const juce::File folder(juce::String(GetUserDataFolder("Recordings")));
    // Files left from an earlier run would shift the places in the list, and F3 might then find a
    // recording.
    for (const juce::File& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        f.deleteRecursively();
    WriteWav(folder.getChildFile("take.wav"));
    ASSERT_TRUE(folder.getChildFile("song.mp3").replaceWithText("not really mp3"));

    // With two recordings there is none for F3, which is still handled but leaves the engine
    // stopped. It has to come before F2, because F2 starts the engine.
    EXPECT_TRUE(EditorShortcuts::Run(r.itf, Key(juce::KeyPress::F3Key, 0))) << "handled without a file";
    EXPECT_TRUE(r.itf.GetEngine().IsStopped());
    EXPECT_TRUE(EditorShortcuts::Run(r.itf, Key(juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE(r.itf.GetEngine().IsStopped()) << "any modifiers";
    EXPECT_TRUE(Queued(r.itf).empty());

    folder.getChildFile("loop.aif").replaceWithText("aif");
    folder.getChildFile("notes.txt").replaceWithText("not a recording");
    folder.getChildFile("older").createDirectory();
    folder.getChildFile("older/deep.wav").replaceWithText("in a sub-folder");
    // The order goes by type and not by name, since loop.aif would otherwise come first. The text
    // file and the recording in the sub-folder are left out, which leaves three.
    const auto list = EditorShortcuts::ListRecordings(folder);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].getFileName(), "take.wav");
    EXPECT_EQ(list[1].getFileName(), "song.mp3");
    EXPECT_EQ(list[2].getFileName(), "loop.aif");
    // Stops the playback that F2 began and clears its input file before the rack goes away.
    r.itf.GetEngine().Stop();
    r.itf.GetAudioSystem().SetInputFile("");
}

// One wanted file is enough for the whole set, and an empty set is refused. The patch extensions
// are matched by exact case here, although the drop itself is more lenient.
TEST(EditorFileDrops, PatchesByExactExtensionOrImportableFilesAreWanted)
{
    Rack r;
    ModuleAPI& host = r.itf.GetModuleAPI();
    struct Case
    {
        juce::StringArray files;
        bool wanted;
    } cases[] = {
        { { "/a/one.patch" }, true },        { { "/a/old.opatch" }, true },
        { { "/a/ONE.PATCH" }, false },       { { "/a/ONE.PATCH", "/a/two.patch" }, true },
        { { "/a/instrument.sfz" }, true },   { { "/a/take.wav" }, false },
        { {}, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorFileDrops::IsInterested(host, c.files), c.wanted) << c.files.joinIntoString(", ");

    // ONE.PATCH alone is refused above but can arrive beside a file that is wanted, and then it
    // must load as a patch too. The paths need not exist, because the commands are queued and not
    // run.
    EditorFileDrops::Drop(r.itf, { "/a/ONE.PATCH", "/a/two.opatch" });
    const auto queued = Queued(r.itf);
    ASSERT_EQ(queued.size(), 2u);
    ASSERT_NE(As<LoadPatchCommand>(queued[0]), nullptr);
    EXPECT_EQ(As<LoadPatchCommand>(queued[0])->GetPatchPath(), "/a/ONE.PATCH") << "a dropped patch loads whatever its case";
    EXPECT_EQ(As<LoadPatchCommand>(queued[1])->GetPatchPath(), "/a/two.opatch");
}

// A dropped file queues a load whose target is a description of a place. The place is looked up
// when Resolve is called, so the outcome depends on the rack at that moment and not at the time of
// the drop.
TEST(EditorFileDrops, OtherFilesLoadAtTheFifthPlaceOfSlotFivesChainInDropOrder)
{
    Rack r;
    EditorFileDrops::Drop(r.itf, { "/a/reverb.wav" });
    {
        // The drop looks at no tree: its place is found when the load runs.
        const auto queued = Queued(r.itf);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_NE(As<LoadPluginCommand>(queued[0]), nullptr);
        EXPECT_EQ(As<LoadPluginCommand>(queued[0])->GetTarget().Resolve(r.Player(), r.Player().GetLayout()), nullptr)
            << "no module in slot 5: nothing to drop next to";
    }

    ASSERT_EQ(r.Create(5, "Test Module"), "");
    RackLayoutNode& layout = r.Player().GetLayout();
    layout.ClearChildren();
    // Child 0 holds an id that is not the module's, so the search has to pass over it and find
    // slot 5's module inside the nested node at index 1.
    layout.SetChild(0, r.Id(5) + 1000);  // a single position, not the chain
    RackLayoutNode& chain = layout.InsertChild(1);
    chain.SetChild(0, r.Id(5));
    ASSERT_EQ(chain.GetNumChildren(), 1);

    // Neither file is a patch, so both become plug-in loads, in the order they were dropped.
    EditorFileDrops::Drop(r.itf, { "/a/first.vst3", "/a/second.wav" });
    const auto queued = Queued(r.itf);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(chain.GetNumChildren(), 1) << "the drop leaves the tree to its loads";
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(As<LoadPluginCommand>(queued[i]), nullptr);
        // The first round grows the chain from 1 child to 5 and the second finds it grown already,
        // so the count is 5 both times. Both loads resolve to the child at index 4, the fifth
        // place.
        const RackLayoutNode* place = As<LoadPluginCommand>(queued[i])->GetTarget().Resolve(r.Player(), layout);
        EXPECT_EQ(chain.GetNumChildren(), 5) << "the load grows the chain to its fifth place";
        EXPECT_EQ(place, chain.GetChild(4));
    }
    EXPECT_EQ(As<LoadPluginCommand>(queued[0])->GetName(), "/a/first.vst3");
    EXPECT_EQ(As<LoadPluginCommand>(queued[1])->GetName(), "/a/second.wav");
}

// Goes through the reasons for refusal one at a time, clearing each before the next, and then
// shows that none of them used up the single offer.
TEST(IntroductionPatch, QueuedOncePerProcessOnlyWhileNoPatchIsLoadedAndTheQueueIsIdle)
{
    // The flag belongs to the process and is never reset here, so a test that queued the patch
    // earlier would make the later steps fail.
    ASSERT_FALSE(IntroductionPatch::WasQueued()) << "no other test in this program may queue it";
    {
        Rack r;
        r.itf.currentPatch.currentPatchPath = "/patches/mine.patch";
        EXPECT_FALSE(IntroductionPatch::QueueOnce(r.itf));
        r.itf.currentPatch.currentPatchPath.clear();
        EditorShortcuts::Run(r.itf, Key('N', EditorShortcuts::commandModifier));
        EXPECT_FALSE(IntroductionPatch::QueueOnce(r.itf)) << "a command waits";
        // Removes the waiting command, so the held lock is the one reason left for the next
        // refusal.
        Queued(r.itf);
        {
            // A load holds the player lock while it writes the path: the frame asks again later.
            const PlayerLockHeldElsewhere loader(r.itf);
            // The call has to give up at once and not wait: the lock is released at the end of
            // this scope, so a waiting call would hang the test.
            EXPECT_FALSE(IntroductionPatch::QueueOnce(r.itf)) << "a load holds the player lock";
        }
        ASSERT_TRUE(IntroductionPatch::QueueOnce(r.itf));
        const auto queued = Queued(r.itf);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_NE(As<LoadPatchCommand>(queued[0]), nullptr);
        EXPECT_EQ(As<LoadPatchCommand>(queued[0])->GetPatchPath(), "INTRODUCTION");
    }
    // A new rack has no patch path and an idle queue, so the process-wide flag is what refuses it.
    Rack second;
    EXPECT_FALSE(IntroductionPatch::QueueOnce(second.itf)) << "a second editor does not offer it again";
    EXPECT_TRUE(Queued(second.itf).empty());
}

// Follows one press, drag and release on the first loop, then a plain right click and the wheel on
// a second loop, where nothing from the drag is left over.
TEST(EditorPointerInput, WindowEventsBecomeTheIncomingPointerState)
{
    CanvasHostAPI host;
    TestRenderLoop loop(host);
    // Copies the state anew on each call, so each check sees the effect of the event just before
    // it.
    auto state = [&] { return loop.CopyIncomingPointer(); };

    // Positions are scaled before they become whole numbers: 10.7 * 2 = 21.4 gives 21 and 20.2 * 2
    // = 40.4 gives 40. Rounding first would have given 22 for x.
    EditorPointerInput::Move(loop, 2.0f, 10.7f, 20.2f);
    EXPECT_EQ(state().mx, 21);
    EXPECT_EQ(state().my, 40);
    EditorPointerInput::Down(loop, false);
    EXPECT_EQ(state().pressed, 1);
    EXPECT_EQ(state().justPressed, 1);
    EXPECT_EQ(state().rightDown, 0);

    EditorPointerInput::Drag(loop, 2.0f, false, 1.0f, 1.0f);
    EXPECT_EQ(state().dragging, 0) << "not yet moved since the press";
    // Drag distances are scaled and then cut towards zero: -3.4 * 2 = -6.8 gives -6, and 5.9 * 2 =
    // 11.8 gives 11.
    EditorPointerInput::Drag(loop, 2.0f, true, -3.4f, 5.9f);
    EXPECT_EQ(state().dragging, 1);
    EXPECT_EQ(state().dx, -6);
    EXPECT_EQ(state().dy, 11);
    EditorPointerInput::Move(loop, 2.0f, 300.0f, 300.0f);
    EXPECT_EQ(state().mx, 21) << "a move during a drag keeps the press point";
    EXPECT_EQ(state().my, 40);

    // The last argument says whether the pointer moved since the press. It decides between a drag
    // release and a click, and the two are never set together.
    EditorPointerInput::Up(loop, false, true);
    EXPECT_EQ(state().dragRelease, 1);
    EXPECT_EQ(state().click, 0);
    EXPECT_EQ(state().pressed, 0);

    CanvasHostAPI otherHost;
    TestRenderLoop clicks(otherHost);
    EditorPointerInput::Down(clicks, true);
    EXPECT_EQ(clicks.CopyIncomingPointer().rightDown, 1);
    EditorPointerInput::Up(clicks, true, false);
    EXPECT_EQ(clicks.CopyIncomingPointer().click, 1);
    EXPECT_EQ(clicks.CopyIncomingPointer().dragRelease, 0);
    EXPECT_EQ(clicks.CopyIncomingPointer().rightDown, 0);
    // Wheel steps add up in the incoming state, so two events before it is read both count: 0.5 +
    // 0.25 = 0.75 and -1 - 1 = -2.
    EditorPointerInput::Wheel(clicks, 0.5f, -1.0f);
    EditorPointerInput::Wheel(clicks, 0.25f, -1.0f);
    EXPECT_FLOAT_EQ(clicks.CopyIncomingPointer().wx, 0.75f);
    EXPECT_FLOAT_EQ(clicks.CopyIncomingPointer().wy, -2.0f);
}

namespace
{
// 0 when an editor's offer stays open while the queue is busy or a frame holds the player lock,
// queues the patch on the first tick that finds both free, and closes without a load once a rack
// has been loaded; else a line on stderr and 1.
int OfferScenario()
{
    // Reports through the return value because this runs in a child process, whose exit code is
    // what the parent test looks at.
    const auto failed = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    {
        Rack loaded;
        loaded.itf.GetHostState().MarkLoaded(); // a restored or chosen rack
        IntroductionOffer offer(loaded.itf);
        // Runs before the other steps because it needs the process-wide flag to be still unset. A
        // Tick that returns false means the offer has closed, here without queueing anything.
        if (offer.Tick() || !Queued(loaded.itf).empty() || IntroductionPatch::WasQueued())
            return failed("the offer replaced a loaded rack");
    }
    Rack r;
    IntroductionOffer offer(r.itf);
    bool openWhileHeld = false;
    {
        const PlayerLockHeldElsewhere frame(r.itf);
        // Two ticks, so that the offer is shown to survive the first refusal and ask again. The
        // second runs only if the first kept it open.
        openWhileHeld = offer.Tick() && offer.Tick();
    }
    if (!openWhileHeld || !Queued(r.itf).empty())
        return failed("a frame holding the player lock ended the offer");
    EditorShortcuts::Run(r.itf, Key('S', EditorShortcuts::commandModifier)); // a command waits
    const bool openWhileBusy = offer.Tick();
    // Clears the waiting command before the result is judged, so the next tick is the first to
    // find both the queue idle and the lock free.
    Queued(r.itf);
    if (!openWhileBusy)
        return failed("a waiting command ended the offer");
    // Queueing the patch closes the offer in the same tick, which is why false is the expected
    // result here and the command is looked for just below.
    if (offer.Tick())
        return failed("the offer stayed open with the queue idle and the lock free");
    const auto queued = Queued(r.itf);
    if (queued.size() != 1 || As<LoadPatchCommand>(queued[0]) == nullptr
        || As<LoadPatchCommand>(queued[0])->GetPatchPath() != "INTRODUCTION")
        return failed("no introduction queued");
    if (offer.Tick() || !Queued(r.itf).empty())
        return failed("asked again after queueing");
    return 0;
}
} // namespace

// In a process of its own: the queued-once flag is process-wide.
TEST(IntroductionPatch, AnEditorAsksOnEveryTickUntilTheQueueAndThePlayerAreFreeButNeverOverALoadedRack)
{
    // This style starts the test program again for the child instead of only forking it. The child
    // therefore begins with the flag unset, even if the test above has already queued the patch in
    // this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 stands for all steps passed. The empty pattern accepts whatever is on stderr,
    // where a failing step leaves its message.
    EXPECT_EXIT({ std::exit(OfferScenario()); }, testing::ExitedWithCode(0), "");
}
