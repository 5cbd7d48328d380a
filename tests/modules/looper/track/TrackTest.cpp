// The track model: events kept in time order with their beat map, beat lengths and spans,
// strum patterns, tempo, quantising to 16 steps a beat, MIDI export, repeated bars, and beats
// pinned across a document's tracks with undo.
#include "TrackFixtures.h"

#include "modules/looper/track/TrackDocument.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace track_test
{
// A document of the tracks, each made its track.
struct Document
{
    TrackDocument document;
    explicit Document(std::initializer_list<Track::Ptr> tracks)
    {
        for (const Track::Ptr& t : tracks)
            document.AddTrack(t);
    }
};

TrackEvent At(TrackEvent e, int32_t time, float fraction = 0.0f)
{
    e.time = time;
    e.beatFraction = fraction;
    return e;
}
} // namespace track_test

TEST(Track, InsertingKeepsTimeOrderAndTheBeatMap)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000 });
    track->AddEvent(Shape({ x, 3, 2, 0, 1, 0 }, 700));
    track->AddEvent(Shape({ x, 0, 2, 2, 1, 0 }, 700)); // replaces the chord of that time
    track->AddEvent(Shape({ 3, 2, 0, 0, 0, 3 }, 500)); // after the beat of that time
    ASSERT_EQ(track->events.size(), 5u);
    EXPECT_EQ(Times(*track), (std::vector<int32_t> { 0, 500, 500, 700, 1000 }));
    EXPECT_EQ(track->events[1].kind, TrackEvent::kBeat);
    EXPECT_EQ(Frets(track->events[3]), "x 0 2 2 1 0");
    EXPECT_EQ(track->beatMap, (std::map<int32_t, int> { { 0, 0 }, { 500, 1 }, { 1000, 4 } }));
    track->AddEvent(Beat(700, 9)); // a beat never replaces a chord
    EXPECT_EQ(track->events.size(), 6u);
    EXPECT_EQ(track->beatMap.at(1000), 5);

    EXPECT_EQ(track->BeatIndexAt(600), 1);
    EXPECT_EQ(track->BeatIndexAt(-1), -1);
    EXPECT_EQ(track->BeatLength(3), 200); // beat 500 to the beat at 700
    EXPECT_EQ(track->FindEventAtOrAfter(600, -50, 99, false, true, false), 3);
    EXPECT_EQ(track->FindEventAtOrAfter(1001, 0, 5, true, true, true), -1);
    EXPECT_EQ(Track(60).FindEventAtOrAfter(0, 0, 10, true, true, true), -1);

    // Beat lengths at the edges: to the last event, and from the start to the first beat.
    Track lone(120);
    lone.AddEvent(Shape({ 0 }, 100));
    lone.AddEvent(Beat(400, 0));
    lone.AddEvent(Shape({ 0 }, 900));
    EXPECT_EQ(lone.BeatLength(0), 400);
    EXPECT_EQ(lone.BeatLength(2), 500);
    EXPECT_EQ(Track(60).BeatLength(0), 0);

    // A long list searched by halves finds the first qualifying event.
    Track::Ptr many = BeatTrack({ 0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500 });
    many->AddEvent(Shape({ 0 }, 4200));
    EXPECT_EQ(many->FindEventAtOrAfter(4100, 0, 12, false, true, false), 9);
    EXPECT_EQ(many->FindEventAtOrAfter(4100, 0, 12, true, false, false), 10);
}

TEST(Track, SpansStrumPatternsAndTempo)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000 });
    track->AddEvent(track_test::At(Shape({ 0 }), 250, 0.5f));
    EXPECT_FLOAT_EQ(track->BeatSpan(0, 3), 2.0f);
    EXPECT_FLOAT_EQ(track->BeatSpan(1, 2), 0.5f);
    EXPECT_FLOAT_EQ(track->BeatsBetween(track->events[1], track->events[3]), 1.5f);
    const TrackEvent outside = track->events[1];
    EXPECT_FLOAT_EQ(track->BeatsBetween(outside, track->events[3]), 0.0f);

    Track strums(120);
    TrackEvent chord = Shape({ x, 3, 2, 0, 1, 0 }, 1000);
    strums.AddStrumPattern(chord, "DUXO", 1000);
    EXPECT_EQ(Times(strums), (std::vector<int32_t> { 1000, 1250, 1500, 1750 }));
    EXPECT_EQ(strums.events[0].duration, 16);
    EXPECT_EQ(Frets(strums.events[1]), "x 3 2 0 1 0");
    EXPECT_EQ(strums.events[2].notes[0].flags & 0x80, 0x80);
    EXPECT_EQ(strums.events[2].duration, 0);
    EXPECT_EQ(Frets(strums.events[3]), "0 0 0 x x x");
    EXPECT_EQ(strums.events[3].notes[0].velocity, 100);
    Track unknown(120);
    unknown.AddStrumPattern(chord, "q?D", 400); // letters it does not know add nothing
    EXPECT_EQ(Times(unknown), (std::vector<int32_t> { 1200 }));
    Track still(120);
    still.AddStrumPattern(chord, "DUD", -8); // no length: every stroke at t, each replacing the last
    EXPECT_EQ(Times(still), (std::vector<int32_t> { 1000 }));
    still.AddStrumPattern(Beat(2000, 0), "DDD", 100);
    EXPECT_EQ(Times(still), (std::vector<int32_t> { 1000, 2000 }));
    still.AddStrumPattern(chord, nullptr, 100);
    EXPECT_EQ(still.events.size(), 2u);

    Track::Ptr beats = BeatTrack({ 0, 500, 1000, 1500 }, 60);
    beats->EstimateTempo();
    EXPECT_EQ(beats->tempo, 160);
    beats->events[2].quality = 0; // no weight: that of the beat before
    beats->events[1].quality = 2;
    beats->EstimateTempo();
    EXPECT_EQ(beats->tempo, 240);
    Track::Ptr once = BeatTrack({ 700 }, 77);
    once->EstimateTempo();
    EXPECT_EQ(once->tempo, 77); // no span to measure over
    Track empty(90);
    empty.EstimateTempo();
    EXPECT_EQ(empty.tempo, 0);
}

TEST(Track, QuantisingOntoSixteenStepsABeat)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000 });
    track->AddEvent(Shape({ x, 3, 2, 0, 1, 0 }, 750));
    track->AddEvent(Shape({ 0, 2, 2, 1, 0, 0 }, 490)); // rounds to step 16: step 0 of the next beat
    track->AddEvent(Shape({ 0 }, 1200));                // after the last beat: dropped
    TrackEvent odd = Shape({ 5 }, 300);
    odd.kind = TrackEvent::kGripSegment; // not a track's kind: dropped
    track->AppendEvent(odd);
    std::sort(track->events.begin(), track->events.end(), [](const TrackEvent& a, const TrackEvent& b) { return a.time < b.time; });
    track->RebuildBeatMap();

    const Track::Ptr quantized = track->Quantized();
    ASSERT_EQ(quantized->events.size(), 3u + 2 * 16);
    EXPECT_EQ(quantized->events[0].kind, TrackEvent::kBeat);
    const TrackEvent& step0 = quantized->events[17 + 1];
    const TrackEvent& step8 = quantized->events[17 + 1 + 8];
    EXPECT_EQ(step0.time, 500);
    EXPECT_EQ(Frets(step0), "0 2 2 1 0 0");
    EXPECT_EQ(step8.time, 750);
    EXPECT_EQ(step8.kind, TrackEvent::kChord);
    EXPECT_FLOAT_EQ(step8.beatFraction, 0.5f);
    EXPECT_EQ(Frets(step8), "x 3 2 0 1 0");
    EXPECT_EQ(quantized->events[17 + 2].kind, TrackEvent::kEmptyStep);
    EXPECT_EQ(quantized->events[17 + 2].time, 531);
    EXPECT_EQ(quantized->beatMap, (std::map<int32_t, int> { { 0, 0 }, { 500, 17 }, { 1000, 34 } }));
    EXPECT_EQ(quantized->tempo, track->tempo);

    track->Quantize();
    EXPECT_EQ(Times(*track), Times(*quantized));
    EXPECT_EQ(track->beatMap, quantized->beatMap);
}

TEST(Track, PinningBeatsAcrossTheDocumentWithUndo)
{
    using namespace track_fixtures;
    Track::Ptr a = BeatTrack({ 0, 500, 1000, 1500 }), b = BeatTrack({ 0, 500, 1000, 1500 });
    a->AddEvent(track_test::At(Shape({ 0 }), 750, 0.5f));
    track_test::Document doc { a, b };
    EXPECT_TRUE(a->PinBeat(3, 1100)); // beat 2 (after the chord) with nothing pinned: all shift
    EXPECT_EQ(Times(*a, TrackEvent::kBeat), (std::vector<int32_t> { 100, 600, 1100, 1600 }));
    EXPECT_EQ(Times(*b, TrackEvent::kBeat), (std::vector<int32_t> { 100, 600, 1100, 1600 }));
    EXPECT_EQ(a->events[2].time, 850); // the chord keeps its place in its beat
    EXPECT_TRUE(a->PinBeat(3, 1050)); // the earlier pin of that beat is undone first
    EXPECT_EQ(Times(*a, TrackEvent::kBeat), (std::vector<int32_t> { 50, 550, 1050, 1550 }));
    EXPECT_EQ(doc.document.undoStack.size(), 1u);
    EXPECT_EQ(doc.document.pinnedBeats, (std::map<int, int> { { 2, 1050 } }));
    ASSERT_TRUE(doc.document.undoStack.back()->Undo());
    EXPECT_EQ(Times(*b, TrackEvent::kBeat), (std::vector<int32_t> { 0, 500, 1000, 1500 }));
    EXPECT_TRUE(doc.document.pinnedBeats.empty());
    doc.document.undoStack.clear();

    // With beat 0 pinned at 0, beat 2 to 1100 stretches beat 1 and shifts beat 3.
    EXPECT_TRUE(b->PinBeat(0, 0));
    EXPECT_TRUE(b->PinBeat(2, 1100));
    EXPECT_EQ(Times(*b, TrackEvent::kBeat), (std::vector<int32_t> { 0, 550, 1100, 1600 }));
    EXPECT_EQ(Times(*a, TrackEvent::kBeat), (std::vector<int32_t> { 0, 550, 1100, 1600 }));

    // Between pins at 0 and 1100, beat 1 to 900 would come within 250 ms of beat 2: undone.
    const auto before = Times(*a);
    const size_t commands = doc.document.undoStack.size();
    EXPECT_FALSE(b->PinBeat(1, 900));
    EXPECT_EQ(Times(*a), before);
    EXPECT_EQ(doc.document.undoStack.size(), commands);
    EXPECT_EQ(doc.document.pinnedBeats.count(1), 0u);
    // A failed new pin of the last pinned beat puts the earlier pin back.
    EXPECT_FALSE(b->PinBeat(2, 400)); // beats 1 and 2 at 200 and 400
    EXPECT_EQ(Times(*a), before);
    EXPECT_EQ(doc.document.pinnedBeats.at(2), 1100);
    EXPECT_EQ(doc.document.undoStack.size(), commands);

    // Refused: no document, no beat there, a track without the beat, times off any clock.
    Track::Ptr alone = BeatTrack({ 0, 500 });
    EXPECT_FALSE(alone->PinBeat(1, 700));
    EXPECT_FALSE(a->PinBeat(2, 700)); // the chord, not a beat
    Track::SavedTimes saved;
    EXPECT_TRUE(a->MoveBeat(1, 649.5f, saved)); // beat 1 of every track, the time rounded
    EXPECT_EQ(b->events[1].time, 650);
    EXPECT_TRUE(a->MoveBeat(1, 550.0f, saved));
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[b.get()].at(1), 550); // the first time saved stays
    EXPECT_FALSE(a->MoveBeat(2, 700.0f, saved));
    a->UpdateTimes();
    EXPECT_FALSE(a->PinBeat(99, 700));
    // The last beat pinned at the end of the clock stays there; pinned before the start it
    // would run back past the others: refused, the earlier pin kept.
    EXPECT_TRUE(a->PinBeat(4, INT_MAX));
    EXPECT_EQ(Times(*b, TrackEvent::kBeat), (std::vector<int32_t> { 0, 550, 1100, INT_MAX }));
    EXPECT_FALSE(a->PinBeat(4, INT_MIN));
    EXPECT_EQ(Times(*b, TrackEvent::kBeat), (std::vector<int32_t> { 0, 550, 1100, INT_MAX }));
    ASSERT_TRUE(doc.document.undoStack.back()->Undo());
    doc.document.undoStack.pop_back();

    Track::Ptr shorter = BeatTrack({ 0, 500 });
    doc.document.AddTrack(shorter);
    const auto kept = Times(*a), keptB = Times(*b);
    EXPECT_FALSE(a->PinBeat(4, 1700)); // beat 3: the shorter track lacks it
    EXPECT_EQ(Times(*a), kept);
    EXPECT_EQ(Times(*b), keptB);
}

TEST(Track, APinAfterQuantisingKeepsEveryStepInItsBeat)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000, 1500 });
    track->AddEvent(Shape({ x, 3, 2, 0, 1, 0 }, 625));
    track->Quantize();
    track_test::Document doc { track };
    ASSERT_TRUE(track->PinBeat(0, 0));
    const int beat2 = track->BeatIndexAt(1000);
    ASSERT_TRUE(track->PinBeat(beat2, 1200)); // beat 1 stretches from 500 to 600 ms long
    const int beat1 = track->BeatIndexAt(600);
    ASSERT_GE(beat1, 0);
    EXPECT_EQ(track->events[size_t(beat1)].time, 600);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(track->events[size_t(beat1 + 1 + j)].time, 600 + int(std::floor(600.0 * j / 16 + 0.5))) << j;
    EXPECT_EQ(Frets(track->events[size_t(beat1 + 1 + 4)]), "x 3 2 0 1 0");
}

TEST(Track, MidiOfAQuantisedStrum)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000 });
    track->tuning.SetTransposition(70);
    TrackEvent on = Shape({ 0, x, x, x, x, 0 }, 250), off = Shape({ 0, x, x, x, x, 0 }, 750);
    for (TrackNote& n : off.notes)
        n.velocity = 0;
    on.tuning = off.tuning = track->tuning;
    on.notes[0].velocity = 200; // clamped to 127
    track->AddEvent(on);
    track->AddEvent(off);
    track->Quantize();
    juce::MidiBuffer buffer;
    track->AddToMidiBuffer(buffer);
    std::vector<std::tuple<int, bool, int, int>> heard;
    for (const auto meta : buffer)
    {
        const juce::MidiMessage m = meta.getMessage();
        heard.emplace_back(meta.samplePosition, m.isNoteOn(), m.getNoteNumber(), m.getVelocity());
        EXPECT_EQ(m.getChannel(), 1);
    }
    // E2 + 70 = 110 sounds; E4 + 70 = 134 lies past 127 and is left out.
    EXPECT_EQ(heard, (std::vector<std::tuple<int, bool, int, int>> { { 250, true, 110, 127 }, { 750, false, 110, 0 } }));
    juce::MidiMessage untouched = juce::MidiMessage::controllerEvent(1, 7, 9);
    EXPECT_FALSE(TrackNote(5, 0).ToMidiMessage(track->tuning, untouched));
    EXPECT_TRUE(untouched.isController());
}

TEST(Track, RepeatedBarsAreGrouped)
{
    using namespace track_fixtures;
    Track::Ptr track = BeatTrack({ 0, 500, 1000, 1500, 2000, 2500 });
    // Bars 0, 1, 3 and 4 hold the same strum, bar 2 another, bar 5 nothing.
    for (int32_t t : { 100, 600, 1600, 2100 })
        track->AddEvent(Shape({ x, 3, 2, 0, 1, 0 }, t));
    track->AddEvent(Shape({ 3, 2, 0, 0, 0, 3 }, 1100));
    const std::vector<int> beats = track->BeatIndices();
    EXPECT_TRUE(track->SameBars(beats[0], beats[1]));
    EXPECT_FALSE(track->SameBars(beats[0], beats[2]));
    EXPECT_FALSE(track->SameBars(beats[0], beats[5]));
    EXPECT_FALSE(track->SameBars(-1, 99));
    std::map<int, std::set<int>> groups;
    track->FindRepeatedBars(groups);
    EXPECT_EQ(groups, (std::map<int, std::set<int>> { { beats[0], { beats[0], beats[1], beats[3], beats[4] } } }));
}
