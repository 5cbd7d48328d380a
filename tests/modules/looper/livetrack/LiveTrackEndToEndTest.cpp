// The live track in the program: the start-up rack "STRANDEL MINI" as a host runs it records a
// take of strummed chords after a bar of count-in, and the take holds the notes the rack sent as
// MIDI at the times it sent them; played back, the rack sends the take's notes, not what is
// played meanwhile.
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "support/StartupRack.h"
#include "support/Strums.h"

#include <gtest/gtest.h>

#include <chrono>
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
    std::vector<LiveTrackNote> take;
    for (int i = 0; i < 500 && Take(*track).size() < kept.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    take = Take(*track);
    EXPECT_EQ(take.size(), kept.size());
    const auto onsetOf = [](const LiveTrackNote& n) { return double(n.onset); };
    for (const auto& s : kept)
        EXPECT_NE(Nearest(take, s.note, s.ms - 2400.0, onsetOf), nullptr)
            << "note " << s.note << " sent at " << s.ms << " ms";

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
