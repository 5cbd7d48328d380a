/*
 * Drives a looper through whole takes, block by block, and checks what is stored and then played
 * back. A rig supplies the transport, the input voices and the engine's copying of controls from
 * the edit to the processing side. Raising the record control starts a take, held voices fill
 * tracks, and a release or a stop turns tracks into phrases in a fixed memory arena. Further tests
 * cover the time limit, refused posts, allocation, non-finite input, resident memory and a full
 * arena. The order of control change, commit and step matters throughout, since a control takes
 * effect in the frame after it.
 */
#include "modules/looper/LooperModules.h"
#include "../framework/FakeModuleAPI.h"
#include "support/AllocationCounter.h"
#include "app/ByteBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// A looper at 44100 Hz with a running transport, stepped one 128-sample frame at a time.
struct LooperRecordRig
{
    // Owns the looper with its host and one input frame that is reused. Voices added by Hold stay
    // in that frame and sound in each Step until they are released or cleared, as sustained notes
    // would.
    static constexpr double kRate = 44100.0;

    FakeModuleAPI api;
    std::unique_ptr<LooperModule> looper;
    VoderirFrame in;
    double beat = 0.0;

    explicit LooperRecordRig(int tempo = 120)
    {
        api.playHead.playing = 1;
        api.playHead.tempo = tempo;
        looper = std::make_unique<LooperModule>(api, LoadData {});
        looper->SetSampleRate(false, int(kRate), 128);
        Commit();
        in.durationInMs = 2.9024944f;
    }
    // At 120 bpm this is 128 / 44100 * 2 = 0.0058 beats. A tempo of 0 counts as 1, so the beat
    // still moves on and RunTo can end.
    double BeatsPerFrame() const { return 128.0 / kRate * std::max(api.playHead.tempo, 1) / 60.0; }
    // The engine commits the edit table, with what the audio side posted, to the processing
    // side; the rig does it by hand.
    void Commit()
    {
        // Posted changes must reach the edit table before it is copied. In the other order, a
        // record switch lowered by the audio side would be overwritten with the old 1.0.
        api.FoldPosted();
        for (int i = 0; i < VoderirModule::kNumParameters; ++i)
            api.Row(api.process, 0)[i] = api.Row(api.edit, 0)[i];
    }
    void Control(int i, double v)
    {
        api.Row(api.edit, 0)[i].SetValue(v);
        Commit();
    }
    const VoderirFrame* Step()
    {
        api.playHead.beats = beat;
        const VoderirFrame* out = looper->ProcessFrame(&in);
        // The position moves on after the frame, so the looper sees the beat as it was set. A
        // stopped transport stays where it is.
        if (api.playHead.playing != 0)
            beat += BeatsPerFrame();
        return out;
    }
    // The small margin prevents an extra step when rounding leaves the beat a hair below the
    // target. The transport must be running, or the loop would not end for a later beat.
    void RunTo(double b)
    {
        while (beat < b - 1e-9)
            Step();
    }
    void Hold(int id, float pitch, float level = 50.0f)
    {
        // The note number is the pitch rounded to the nearest whole one, while the voice keeps the
        // exact pitch.
        VoderirFrame::Voice v(id, int(std::floor(pitch + 0.5f)), 1.0f, pitch, false, 0);
        v.Update(pitch, level, 0.2f, 2.9f);
        v.harmonics[0].amplitude = 0.5f;
        in.voices.AddVoice(v);
    }
    void Release(int id) { in.voices.RemoveVoice(id); }
    // Handles the first frame of the take as well, so on return step 0 is done and the beat is one
    // frame past b.
    void StartAt(double b)
    {
        beat = b;
        Control(LooperModule::kRecord, 1.0);
        Step();
    }
};

// Finds the first voice within 0.01 of a pitch. A null frame or no match gives null.
const VoderirFrame::Voice* LooperVoiceNear(const VoderirFrame* f, float pitch)
{
    for (int i = 0; f != nullptr && i < f->voices.LiveCount(); ++i)
        if (std::fabs(f->voices.voices[i].Pitch() - pitch) < 0.01f)
            return &f->voices.voices[i];
    return nullptr;
}

TEST(LooperRecording, RecordStartSnapsToTheNearestFourBeats)
{
    struct Case { double raised; float start; };
    // 5.9 / 4 = 1.475 rounds to 1, so the loop starts at beat 4, already past, and steps are
    // stored at once. 6.1 / 4 = 1.525 rounds to 2, so the take is on but waits for beat 8.
    for (const Case c : { Case { 5.9, 4.0f }, Case { 6.1, 8.0f } })
    {
        LooperRecordRig rig;
        rig.Hold(5001, 60.0f);
        rig.StartAt(c.raised);
        EXPECT_TRUE(rig.looper->IsRecording());
        EXPECT_FLOAT_EQ(rig.looper->RecordStartBeat(), c.start) << c.raised;
        // Stops just short of beat 8, the one place where the two cases must differ.
        rig.RunTo(7.99);
        const int recorded = rig.looper->Track(0).stepCount.load();
        if (c.start == 8.0f)
        {
            EXPECT_EQ(recorded, 0) << "nothing before the loop start";
        }
        else
        {
            EXPECT_GT(recorded, 0);
        }
        rig.RunTo(8.1);
        EXPECT_GT(rig.looper->Track(0).stepCount.load(), 0);
    }
}

TEST(LooperRecording, ReleaseGivesWholeBeatsOfSteps)
{
    LooperRecordRig rig;
    rig.StartAt(8.0);
    rig.RunTo(16.3);
    rig.Control(LooperModule::kRecord, 0.0);
    rig.Step();
    EXPECT_FALSE(rig.looper->IsRecording());
    // 8.3 beats were recorded and the part beat is dropped: 8 * 172.265625 = 1378.125, cut to
    // 1378.
    EXPECT_EQ(rig.looper->LoopLength(), 1378);
    EXPECT_EQ(rig.looper->RecordedRate(), 44100);
    EXPECT_DOUBLE_EQ(rig.looper->RecordedBpm(), 120.0);
}

TEST(LooperRecording, PhraseStartsFourStepsEarlyAndWrapsOnAManualStopOnly)
{
    for (const bool byHand : { true, false })
    {
        LooperRecordRig rig;
        rig.StartAt(8.0);
        rig.Step();
        // StartAt has used step 0 and the extra Step was step 1.
        rig.Hold(6001, 62.0f); // first seen at step 2
        for (int i = 0; i < 20; ++i)
            rig.Step();
        rig.Release(6001);
        rig.Step();
        ASSERT_EQ(rig.looper->PhraseCount(), 1);
        // The phrase starts four steps before the note was seen: 2 - 4 = -2, ahead of the loop
        // start. Its count covers the 20 held steps.
        EXPECT_EQ(rig.looper->PhraseAt(0).start, -2);
        EXPECT_EQ(rig.looper->PhraseAt(0).count, 20);
        if (byHand)
        {
            rig.RunTo(12.0);
            rig.Control(LooperModule::kRecord, 0.0);
        }
        else
        {
            // The limit falls at beat 68, so the bound of 70 just keeps a failure from looping
            // forever.
            while (rig.looper->IsRecording() && rig.beat < 70.0) // 30 s at 120 bpm is 60 beats
                rig.Step();
            EXPECT_EQ(rig.api.Row(rig.api.edit, 0)[LooperModule::kRecord].Value(), 1.0) << "written by the audio side";
            EXPECT_EQ(rig.api.Row(rig.api.process, 0)[LooperModule::kRecord].Value(), 0.0) << "off at once";
            rig.Commit();
            EXPECT_EQ(rig.api.Row(rig.api.edit, 0)[LooperModule::kRecord].Value(), 0.0) << "the limit lowers record";
        }
        rig.Step();
        ASSERT_FALSE(rig.looper->IsRecording());
        const int length = rig.looper->LoopLength();
        ASSERT_GT(length, 0);
        // A stop by hand moves the early start round to the end of the loop, at length - 2. A take
        // that ran into the limit keeps -2.
        EXPECT_EQ(rig.looper->PhraseAt(0).start, byHand ? length - 2 : -2);
    }
}

TEST(LooperRecording, ATakeStoppedAtTheLimitWhoseSwitchFindsNoRoomStaysStoppedUntilItIsPosted)
{
    LooperRecordRig rig;
    rig.StartAt(8.0);
    // The looper lowers its record switch by posting a change. With posts refused, the edit row
    // goes on saying 1.0 although the take is over.
    rig.api.refusePosts = true; // the player's queue is full
    while (rig.looper->IsRecording() && rig.beat < 70.0)
        rig.Step();
    ASSERT_FALSE(rig.looper->IsRecording());
    // Many steps are run because the looper has to remember the unfinished switch in each of them;
    // taking the raised value for a new request in one would start a second take.
    for (int i = 0; i < 50; ++i)
        rig.Step();
    EXPECT_FALSE(rig.looper->IsRecording()) << "a switch still to go off does not start a new take";
    EXPECT_EQ(rig.api.Row(rig.api.edit, 0)[LooperModule::kRecord].Value(), 1.0);
    rig.api.refusePosts = false;
    // The first step after the queue opens posts the pending change, and the commit carries it to
    // the edit row.
    rig.Step();
    rig.Commit();
    EXPECT_EQ(rig.api.Row(rig.api.edit, 0)[LooperModule::kRecord].Value(), 0.0);
    rig.Step();
    EXPECT_FALSE(rig.looper->IsRecording());
}

TEST(LooperRecording, NoteSoundingAtTheFirstStepIsNotKept)
{
    LooperRecordRig rig;
    // Held before the take begins, so it already sounds at step 0 and its onset was not heard. A
    // note that comes in at step 2 is kept, as the four-step test shows.
    rig.Hold(7001, 64.0f);
    rig.StartAt(8.0);
    for (int i = 0; i < 10; ++i)
        rig.Step();
    rig.Release(7001);
    rig.Step();
    EXPECT_EQ(rig.looper->PhraseCount(), 0);
}

TEST(LooperRecording, TransportStopEndsTheTakeAtTheLastRecordedBeat)
{
    LooperRecordRig rig;
    rig.StartAt(8.0);
    rig.RunTo(12.3);
    rig.api.playHead.playing = 0;
    // 4.3 beats had been recorded when the transport stopped. If the length came from this new
    // position it would be 12 beats; it has to be 4, or 689 steps.
    rig.beat = 20.0; // a stopped transport may report any position
    rig.Step();
    EXPECT_FALSE(rig.looper->IsRecording());
    EXPECT_EQ(rig.looper->LoopLength(), int(std::floor(4.0 * 172.265625 + 0.5)));
}

// Records one note at pitch 57 between steps 100 and 200 of a two-bar loop from beat 8.
void RecordOneNote(LooperRecordRig& rig)
{
    rig.StartAt(8.0);
    while (rig.beat < 8.0 + 100.0 * rig.BeatsPerFrame())
        rig.Step();
    rig.Hold(8001, 57.0f);
    for (int i = 0; i < 100; ++i)
        rig.Step();
    rig.Release(8001);
    // The take ends on a whole bar, so the loop comes to 1378 steps with the phrase well inside
    // it.
    rig.RunTo(16.0);
    rig.Control(LooperModule::kRecord, 0.0);
    rig.Step();
}

TEST(LooperRecording, PlaybackSoundsThePhraseAtItsPlaceAndPassesThroughWhileRecording)
{
    LooperRecordRig rig;
    rig.StartAt(8.0);
    rig.Hold(8101, 50.0f);
    EXPECT_EQ(rig.Step(), &rig.in) << "recording passes its input on";
    rig.Release(8101);
    rig.in.voices.Clear();

    LooperRecordRig play;
    RecordOneNote(play);
    ASSERT_EQ(play.looper->PhraseCount(), 1);
    ASSERT_EQ(play.looper->LoopLength(), 1378);
    EXPECT_TRUE(play.looper->IsPlaying());
    // The next pass: steps 0..1377 from beat 16.
    play.beat = 16.0;
    const double perStep = play.BeatsPerFrame();
    int soundingSteps = 0, firstSounding = -1;
    for (int s = 0; s < 1378; ++s)
    {
        // The beat is set from the step number each time, which keeps rounding errors from adding
        // up over 1378 steps.
        play.beat = 16.0 + s * perStep;
        const VoderirFrame* out = play.Step();
        // A playing looper answers with a frame of its own, while a recording one returns its
        // input pointer.
        ASSERT_NE(out, &play.in);
        if (LooperVoiceNear(out, 57.0f) != nullptr)
        {
            ++soundingSteps;
            if (firstSounding < 0)
                firstSounding = s;
        }
        else
            EXPECT_EQ(out->voices.LiveCount(), 0) << s;
    }
    // The note was held from step 100 and its phrase starts four steps earlier, at 96. The margin
    // of 2 covers rounding in the beat positions.
    EXPECT_NEAR(firstSounding, 96, 2);
    EXPECT_NEAR(soundingSteps, 100, 2);
}

TEST(LooperRecording, PlaybackSwitchAndClear)
{
    LooperRecordRig rig;
    RecordOneNote(rig);
    ASSERT_TRUE(rig.looper->IsPlaying());
    // Values above 0.5 switch playback on and values below switch it off. The middle value keeps
    // the current state, so it is tried while playing.
    rig.Control(LooperModule::kPlayback, 0.5);
    rig.Step();
    EXPECT_TRUE(rig.looper->IsPlaying()) << "exactly 0.5 changes nothing";
    rig.Control(LooperModule::kPlayback, 0.0);
    EXPECT_EQ(rig.Step(), &rig.in);
    EXPECT_FALSE(rig.looper->IsPlaying());
    rig.Control(LooperModule::kPlayback, 1.0);
    rig.Step();
    EXPECT_TRUE(rig.looper->IsPlaying());

    // The clear is a request that takes effect in the next frame, hence the Step before the
    // checks.
    rig.looper->RequestClear();
    rig.Step();
    EXPECT_EQ(rig.looper->PhraseCount(), 0);
    EXPECT_EQ(rig.looper->LoopLength(), 0);
    EXPECT_FALSE(rig.looper->IsRecording());
}

TEST(LooperRecording, NothingAllocatesOverRecordStopClearAndPlayback)
{
    LooperRecordRig rig;
    rig.StartAt(8.0); // warm the control and frame paths
    // Counting starts here and covers overlapping notes, a note closed in mid-take, the stop,
    // playback and the clear.
    allocation_counter::ScopedAllocationWatch watch;
    rig.Hold(9001, 55.0f);
    for (int i = 0; i < 300; ++i)
    {
        if (i == 100)
            rig.Hold(9002, 59.0f);
        if (i == 200)
            rig.Release(9001);
        rig.Step();
    }
    rig.Release(9002);
    rig.RunTo(16.0);
    rig.Control(LooperModule::kRecord, 0.0);
    // 1500 steps exceed the loop of 1378, so playback also crosses the loop end under the watch.
    for (int i = 0; i < 1500; ++i)
        rig.Step();
    rig.looper->RequestClear();
    rig.Step();
    EXPECT_EQ(watch.Count(), 0);
}

// Feeds NaN, both infinities, a denormal, zero and a huge value as pitch, level and harmonic
// amplitude, at tempo 0 as well as 120. What is stored must be finite, and so must the pitches
// played back later.
TEST(LooperRecording, HostileInputStaysFinite)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e-42f, 0.0f, 1e30f };
    for (const int tempo : { 0, 120 })
    {
        LooperRecordRig rig(tempo);
        rig.StartAt(8.0);
        for (float b : bad)
        {
            rig.in.voices.Clear();
            // The loop variable is a reference into the array, so the pointer difference is its
            // index and each value gets its own voice id, 9100 to 9105.
            rig.Hold(int(9100 + (&b - bad)), 60.0f);
            // The voice is built with a valid pitch and then spoiled. After the Clear it is the
            // sole voice, so it sits at index 0.
            rig.in.voices.voices[0].SetPitch(b);
            rig.in.voices.voices[0].SetLevel(b);
            rig.in.voices.voices[0].harmonics[3].amplitude = b;
            for (int i = 0; i < 5; ++i)
                rig.Step();
        }
        // An empty frame ends the last voice, so its phrase is closed before the record control
        // goes down.
        rig.in.voices.Clear();
        rig.Step();
        rig.Control(LooperModule::kRecord, 0.0);
        rig.Step();
        for (int p = 0; p < rig.looper->PhraseCount(); ++p)
            for (int i = 0; i < rig.looper->PhraseAt(p).count; ++i)
            {
                EXPECT_TRUE(std::isfinite(rig.looper->PhraseAt(p).pitch[i]));
                EXPECT_TRUE(std::isfinite(rig.looper->PhraseAt(p).level[i]));
                for (float a : rig.looper->PhraseAt(p).harmonics[i].amplitude)
                    EXPECT_TRUE(std::isfinite(a));
            }
        for (int i = 0; i < 400; ++i)
        {
            const VoderirFrame* out = rig.Step();
            for (int v = 0; v < out->voices.LiveCount(); ++v)
                EXPECT_TRUE(std::isfinite(out->voices.voices[v].Pitch()));
        }
        EXPECT_GE(rig.looper->LoopLength(), 0) << tempo;
    }
}

TEST(LooperRecording, ScalePositionAndArena)
{
    const LiveTracks::DiatonicScale scale;
    // Seven scale degrees make an octave: note 60 is five octaves up, 5 * 7 = 35. Note 61 lies
    // between two degrees and lands halfway.
    EXPECT_FLOAT_EQ(LiveTracks::ScalePosition(scale, 60.0f), 35.0f);
    EXPECT_FLOAT_EQ(LiveTracks::ScalePosition(scale, 62.0f), 36.0f);
    EXPECT_FLOAT_EQ(LiveTracks::ScalePosition(scale, 61.0f), 35.5f);

    ByteVector::StackAllocator arena(100);
    EXPECT_EQ(arena.Allocate(-1), nullptr);
    EXPECT_NE(arena.Allocate(60), nullptr);
    // After 60 bytes, exactly 40 are free, and still the request fails. Refused requests take
    // nothing: 60 + 9 * 4 = 96 bytes used, 4 free.
    EXPECT_EQ(arena.Allocate(40), nullptr) << "an exact fill fails";
    EXPECT_NE(arena.AllocateFloats(9), nullptr);
    EXPECT_EQ(arena.Used(), 96);
    EXPECT_EQ(arena.Free(), 4);
}
// The audio thread writes phrases into the arena: none of its pages may still be waiting for a
// first touch (a page fault in a block).
TEST(LooperRecording, EveryPageOfTheArenaIsInMemoryOnceBuilt)
{
    ByteVector::StackAllocator arena(LooperModule::kArenaBytes);
    // Supplies an address inside the arena. As just one byte is requested, the other pages must
    // have been touched while the arena was built, not by this test.
    uint8_t* first = arena.Allocate(1);
    ASSERT_NE(first, nullptr);
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // mincore needs an address on a page boundary, so the start is rounded down. The vector takes
    // one byte per page, with the last partial page rounded up.
    const uintptr_t from = reinterpret_cast<uintptr_t>(first) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(first) + uintptr_t(LooperModule::kArenaBytes);
    std::vector<unsigned char> resident((to - from + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    size_t missing = 0;
    // The lowest bit of each byte tells whether the page is in memory.
    for (const unsigned char r : resident)
        missing += (r & 1) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0u) << "of " << resident.size() << " pages";
}

// A stop with eight long tracks sounding: each block closes at most two of them (a close copies a
// track into the arena), the rest in the blocks that follow, and every take is kept.
TEST(LooperRecording, AStopClosesAtMostTwoTracksABlock)
{
    LooperRecordRig rig;
    rig.StartAt(8.0);
    rig.Step();
    for (int k = 0; k < LooperModule::kTracks; ++k)
        rig.Hold(7001 + k, 48.0f + float(k));
    for (int i = 0; i < 400; ++i)
        rig.Step();
    // The notes are still held, so no track has closed yet and the stop has to close all eight.
    ASSERT_EQ(rig.looper->PhraseCount(), 0);
    rig.Control(LooperModule::kRecord, 0.0);
    std::vector<int> published;
    for (int b = 0; b < 6; ++b)
    {
        rig.Step();
        published.push_back(rig.looper->PhraseCount());
    }
    // The stopping block itself closes the first two, and the fourth the last pair. The two
    // further blocks show that nothing is published twice.
    EXPECT_EQ(published, (std::vector<int> { 2, 4, 6, 8, 8, 8 }));
    std::vector<int> ids;
    for (int p = 0; p < rig.looper->PhraseCount(); ++p)
    {
        // Tracks that wait for their turn must not grow in the meantime, although their notes are
        // still in the input.
        EXPECT_EQ(rig.looper->PhraseAt(p).count, 400) << p;
        ids.push_back(rig.looper->PhraseAt(p).id);
    }
    // Sorted because the order in which tracks close is not part of the rule; each id just has to
    // appear once.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int> { 7001, 7002, 7003, 7004, 7005, 7006, 7007, 7008 }));
}

TEST(LooperRecording, ANoteTheArenaCannotHoldIsDroppedAndTheArenaIsNeverRewound)
{
    LooperRecordRig rig;
    {
        ByteBuffer fill; // one stored phrase of 178,000 steps leaves 32,000 bytes of the arena
        fill.AppendInt32(1);
        fill.AppendInt32(1);
        fill.AppendInt32(0);
        fill.AppendInt32(178000);
        // Each step takes 13 values of 16 bits in the resource but 56 bytes once it is in the
        // arena.
        for (int i = 0; i < 13 * 178000; ++i)
            fill.AppendUInt16BE(6000);
        ASSERT_TRUE(rig.looper->ReadPhraseResource(fill.GetData(), fill.GetLength()));
        // The exact figure matters: the two notes below are sized against the 32,000 bytes that
        // remain.
        ASSERT_EQ(rig.looper->Arena().Free(), LooperModule::kArenaBytes - 56 * 178000);
    }
    rig.StartAt(8.0); // a new take empties the list but keeps the arena as it is
    EXPECT_EQ(rig.looper->PhraseCount(), 0);
    struct Note { int id, steps; };
    // The first note needs 1000 * 56 = 56,000 bytes and is refused. The second needs 5,600 and
    // fits, which shows that a dropped note neither uses up space nor blocks the next one.
    for (const Note n : { Note { 9501, 1000 }, Note { 9502, 100 } })
    {
        rig.Step();
        rig.Hold(n.id, 60.0f);
        for (int i = 0; i < n.steps; ++i)
            rig.Step();
        rig.Release(n.id);
        rig.Step();
    }
    ASSERT_EQ(rig.looper->PhraseCount(), 1) << "56 bytes a step: 1000 steps no longer fit";
    EXPECT_EQ(rig.looper->PhraseAt(0).count, 100);
    EXPECT_EQ(rig.looper->PhraseAt(0).id, 9502);
}
} // namespace
