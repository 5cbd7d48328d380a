// The live track in the program: the start-up rack "STRANDEL MINI" as a host runs it records a
// take of strummed chords after a bar of count-in, and the take holds the notes the rack sent as
// MIDI at the times it sent them, annotated: one onset group a strum on its beat, each note on
// the string of the shape played and each group named as its chord; played back, the rack sends
// the take's notes, not what is played meanwhile.
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/looper/chords/ChordVoicing.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "support/StartupRack.h"
#include "support/Strums.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <set>
#include <cmath>
#include <thread>
#include <vector>

namespace live_track_end_to_end
{
constexpr int kRate = 44100, kBlock = 128;
constexpr double kBlockMs = 1000.0 * kBlock / kRate;
constexpr double kToleranceMs = 10.0 + kBlockMs;
constexpr int o = Grip::kNotPlayed;

struct Sent
{
    double ms;
    int note, channel;
    double heldMs; // until its note-off, or the end of the audio
};

// Plays the samples through the processor; every note-on it sends, with the time from the first
// sample and how long the note stayed on.
std::vector<Sent> Play(juce::AudioProcessor& processor, const std::vector<float>& samples)
{
    std::vector<Sent> sent;
    const double endMs = 1000.0 * double(samples.size()) / kRate;
    hosted_strandel::PlayBlocks(processor, samples, kRate, kBlock, [&](const juce::MidiMessage& m, double seconds) {
        if (m.isNoteOn())
            sent.push_back({ 1000.0 * seconds, m.getNoteNumber(), m.getChannel(), -1.0 });
        else if (m.isNoteOff())
            for (auto it = sent.rbegin(); it != sent.rend(); ++it)
                if (it->note == m.getNoteNumber() && it->channel == m.getChannel() && it->heldMs < 0.0)
                {
                    it->heldMs = 1000.0 * seconds - it->ms;
                    break;
                }
    }, 4096);
    for (auto& s : sent)
        if (s.heldMs < 0.0)
            s.heldMs = endMs - s.ms;
    return sent;
}

std::vector<LiveTrackNote> Take(LiveTrack& track)
{
    const juce::ScopedLock sl(track.GetLock());
    return track.Notes();
}

bool SameTake(const std::vector<LiveTrackNote>& a, const std::vector<LiveTrackNote>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LiveTrackNote& x, const LiveTrackNote& y) {
        const auto fields = [](const LiveTrackNote& n) {
            return std::tie(n.onset, n.gridTime, n.note, n.string, n.group, n.chordSegment, n.dropped, n.line);
        };
        return fields(x) == fields(y);
    });
}

// The take once the track's thread has annotated it after the stop (the pass after a stop also
// removes the notes it drops): no request left and nothing changing for a while, within 5 s.
std::vector<LiveTrackNote> Settled(LiveTrack& track, size_t arriving)
{
    std::vector<LiveTrackNote> take = Take(track);
    for (int i = 0; i < 100 && take.size() < arriving / 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        take = Take(track);
    }
    for (int i = 0; i < 100; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        auto again = Take(track);
        if (!track.IsAnnotationRequested() && SameTake(take, again) && !again.empty())
            return again;
        take = std::move(again);
    }
    return take;
}

// The note of the list nearest the time with that MIDI note; none beyond the tolerance.
template <typename List, typename TimeOf>
const auto* Nearest(const List& list, int note, double ms, TimeOf timeOf)
{
    const typename List::value_type* best = nullptr;
    for (const auto& item : list)
        if (item.note == note && std::abs(timeOf(item) - ms) <= kToleranceMs
            && (best == nullptr || std::abs(timeOf(item) - ms) < std::abs(timeOf(*best) - ms)))
            best = &item;
    return best;
}
} // namespace live_track_end_to_end

TEST(LiveTrackEndToEnd, ATakeOfStrumsHoldsWhatTheRackSentAndPlaysItBackInsteadOfTheLiveInput)
{
    using namespace live_track_end_to_end;
    startup_rack::Rack rack = startup_rack::Make(1.0f, kRate, kBlock);
    ASSERT_NE(rack.processor, nullptr) << "the start-up rack came up";
    StrandelInterface& itf = rack.processor->GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);

    // A bar of count-in at 100 bpm, then C, Am, the F barre and G, two strums each, one a beat.
    const int shapes[][Grip::kStrings] = { { o, 3, 2, 0, 1, 0 }, { o, 0, 2, 2, 1, 0 }, { 1, 3, 3, 2, 1, 1 }, { 3, 2, 0, 0, 0, 3 } };
    constexpr double kCountIn = 2.4, kBeat = 0.6;
    std::vector<Pluck> plucks;
    for (int k = 0; k < 8; ++k)
        strums::AddStrum(plucks, shapes[k / 2], kCountIn + kBeat * k, 0.012, 0.5);
    const auto strums = RenderPlucks(plucks, kRate, kCountIn + kBeat * 9);

    ASSERT_TRUE(itf.StartLiveTrack(100, 0, 0, 0, 0));
    const auto sent = Play(*rack.processor, strums);
    player.StopLiveTrack();
    const auto track = player.GetLiveTrack();
    ASSERT_NE(track, nullptr);

    // The rack's notes that sounded past their first frame are the take's notes; of two voices of
    // one MIDI note that overlap, the take keeps the later, as the track keeps one open note a note.
    std::vector<Sent> kept;
    for (const auto& s : sent)
    {
        bool overlapped = false;
        for (const auto& later : sent)
            overlapped = overlapped || (later.note == s.note && later.ms > s.ms && later.ms < s.ms + s.heldMs);
        if (s.heldMs > kBlockMs + 0.5 && !overlapped)
            kept.push_back(s);
    }
    ASSERT_GE(kept.size(), 16u) << "the rack played the strums";
    const auto take = Settled(*track, kept.size());
    ASSERT_GE(take.size(), 40u) << "the take holds the strums";

    // The pass keeps every note the rack sent but the second of two in one strum and the notes no
    // strummed shape holds; it invents none.
    const auto onsetOf = [](const LiveTrackNote& n) { return double(n.onset); };
    for (const auto& s : kept)
    {
        const double at = s.ms - 2400.0;
        const int k = int(std::lround(at / 600.0));
        bool inShape = false;
        for (int string = 0; string < Grip::kStrings; ++string)
            inShape = inShape || (shapes[k / 2][string] != o && GuitarTuning::StandardNoteAt(string, shapes[k / 2][string]) == s.note);
        bool twice = false;
        for (const auto& other : kept)
            twice = twice || (&other != &s && other.note == s.note && std::abs(other.ms - s.ms) < 100.0);
        if (inShape && !twice)
        {
            EXPECT_NE(Nearest(take, s.note, at, onsetOf), nullptr) << "note " << s.note << " sent at " << s.ms << " ms";
        }
    }
    for (const auto& n : take)
        EXPECT_NE(Nearest(kept, n.note, double(n.onset) + 2400.0, [](const Sent& s) { return s.ms; }), nullptr)
            << "note " << n.note << " of the take at " << n.onset << " ms";

    // One onset group a strum, on its beat's sixteenth, each note on its string of the shape, and
    // the group at each beat named as the chord strummed.
    const int roots[] = { 0, 9, 5, 7 }, qualities[] = { kDictMajor, kDictMinor, kDictMajor, kDictMajor };
    std::set<int> groups;
    for (const auto& n : take)
    {
        const int k = int(std::lround(n.onset / 600.0));
        ASSERT_TRUE(k >= 0 && k < 8) << "note " << n.note << " at " << n.onset;
        EXPECT_EQ(n.gridTime, 600 * k) << "note " << n.note << " at " << n.onset;
        EXPECT_EQ(n.dropped, 0);
        ASSERT_TRUE(n.string >= 0 && n.string < Grip::kStrings) << "note " << n.note << " at " << n.onset;
        const int fret = shapes[k / 2][n.string];
        EXPECT_TRUE(fret != o && GuitarTuning::StandardNoteAt(n.string, fret) == n.note)
            << "note " << n.note << " at " << n.onset << " on string " << n.string;
        groups.insert(n.group);
    }
    EXPECT_EQ(groups.size(), 8u);
    for (int k = 0; k < 8; ++k)
    {
        track->SelectGroupAt(600 * k);
        track->IdentifySelectionChord();
        const juce::ScopedLock sl(track->GetLock());
        ASSERT_GE(track->GetSelectionFirst(), 0);
        std::set<int> selected;
        for (int i = track->GetSelectionFirst(); i < track->GetSelectionEnd(); ++i)
            selected.insert(track->Notes()[size_t(i)].gridTime);
        EXPECT_EQ(selected, std::set<int> { 600 * k }) << "the group at beat " << k;
        EXPECT_EQ(track->GetSelectionRoot(), roots[k / 2]) << "beat " << k;
        EXPECT_EQ(track->GetSelectionQuality(), qualities[k / 2]) << "beat " << k;
    }

    // Played back, with a note played live meanwhile that no strum holds.
    constexpr int kLive = 70;
    std::vector<Pluck> live;
    for (double t = 0.3; t < 5.0; t += 1.1)
        live.push_back({ t, kLive, 0.7 });
    player.PlayLiveTrack();
    ASSERT_TRUE(player.IsLiveTrackPlaying());
    ASSERT_FALSE(player.IsLiveTrackRecording());
    const auto played = Play(*rack.processor, RenderPlucks(live, kRate, 1.0 + take.back().onset / 1000.0));
    const auto sentAt = [](const Sent& s) { return s.ms; };
    for (const auto& n : take)
        EXPECT_NE(Nearest(played, n.note, double(n.onset), sentAt), nullptr)
            << "note " << n.note << " of the take at " << n.onset << " ms";
    for (const auto& s : played)
        EXPECT_NE(s.note, kLive) << "the live note at " << s.ms << " ms";
    EXPECT_GE(played.size(), take.size());

    // Stopped, the same playing is heard again.
    player.StopLiveTrack();
    bool heard = false;
    for (const auto& s : Play(*rack.processor, RenderPlucks(live, kRate, 2.0)))
        heard = heard || s.note == kLive;
    EXPECT_TRUE(heard) << "the rack sends the live note once the take has stopped";
}
