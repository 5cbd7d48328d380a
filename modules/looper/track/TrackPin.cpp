/*
 * Moves a beat to a new time, shifts or stretches the beats around it and makes the step undoable.
 * PinBeat runs a PinCommand and puts it on the document's undo stack only when Do succeeds. Do
 * moves beats through MoveBeat, which sets the time of the same-numbered beat in the document's
 * tracks and records the old times in saved_ for WriteBack. After beats move or go back,
 * UpdateAllTimes runs on those tracks, and TimesHold then decides whether the new pin stays.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackDocument.h"
#include "modules/looper/track/TrackTime.h"

#include <cmath>

namespace track_pin
{
// Serves as the least gap between neighbouring beats and as the most an event may lie before the
// one listed ahead of it.
constexpr int32_t kClosestMs = 250;

// The pointers are borrowed, so the list must not outlive the tracks. A track without a document
// stands for itself alone.
std::vector<Track*> TracksOf(Track& track)
{
    std::vector<Track*> tracks;
    if (track.document != nullptr)
        for (const Track::Ptr& t : track.document->tracks)
            tracks.push_back(t.get());
    else
        tracks.push_back(&track);
    return tracks;
}

// The event index of the track's beat of that number (its position among the beats); -1 when
// the track has fewer beats.
int BeatOfNumber(const Track& track, int number)
{
    if (number < 0)
        return -1;
    int seen = 0;
    // seen grows only on beats, because the kind is tested first: number 2 returns the third beat.
    for (size_t i = 0; i < track.events.size(); ++i)
        if (track.events[i].kind == TrackEvent::kBeat && seen++ == number)
            return int(i);
    return -1;
}
} // namespace track_pin

bool Track::MoveBeat(int index, int32_t time, SavedTimes& saved)
{
    if (index < 0 || index >= int(events.size()) || events[size_t(index)].kind != TrackEvent::kBeat)
        return false;
    // For a beat, root holds its number among the beats. Event indices can differ between tracks,
    // so the number is what finds the same beat in them.
    const int number = events[size_t(index)].root;
    for (Track* track : track_pin::TracksOf(*this))
    {
        const int at = track_pin::BeatOfNumber(*track, number);
        // Tracks handled earlier in the loop have moved by now. Their old times are in saved, from
        // which the caller has to restore them.
        if (at < 0)
            return false;
        // The first time saved is the one an undo goes back to.
        saved[track].emplace(at, track->events[size_t(at)].time);
        track->events[size_t(at)].time = time;
    }
    return true;
}

bool Track::MoveBeat(int index, float time, SavedTimes& saved)
{
    return MoveBeat(index, track_time::Rounded(double(time)), saved);
}

bool Track::PinBeat(int index, int32_t time)
{
    if (document == nullptr)
        return false;
    auto command = std::make_unique<PinCommand>(document->undoStack, *this, index, time);
    // Do may take an earlier pin off the undo stack, so the new command is pushed only after it.
    if (!command->Do())
        return false;
    document->undoStack.push_back(std::move(command));
    return true;
}

Track::PinCommand::PinCommand(std::vector<std::unique_ptr<Command>>& undoStack, Track& track, int beatIndex, int32_t newTime)
    : undoStack_(undoStack), track_(track), beatIndex_(beatIndex), newTime_(newTime)
{
}

bool Track::PinCommand::Do()
{
    std::vector<TrackEvent>& events = track_.events;
    if (beatIndex_ < 0 || beatIndex_ >= int(events.size()) || events[size_t(beatIndex_)].kind != TrackEvent::kBeat
        || track_.document == nullptr)
        return false;
    TrackDocument& document = *track_.document;

    // A new pin of the same beat starts from the times before the earlier one; should this one
    // fail, the earlier one is done again.
    std::unique_ptr<Command> replaced;
    if (!undoStack_.empty())
        if (auto* top = dynamic_cast<PinCommand*>(undoStack_.back().get());
            top != nullptr && &top->track_ == &track_ && top->beatIndex_ == beatIndex_ && top->Undo())
        {
            // The earlier pin is already undone here. Held in replaced, it can be done again by
            // fail; on success it is destroyed when Do returns, so repeated pins of one beat make
            // a single undo step.
            replaced = std::move(undoStack_.back());
            undoStack_.pop_back();
        }
    const auto fail = [&] {
        if (replaced != nullptr && replaced->Do())
            undoStack_.push_back(std::move(replaced));
        return false;
    };

    saved_.clear();
    const int number = events[size_t(beatIndex_)].root;
    // Read after the undo above, so these are the times before the earlier pin. In 64 bits the
    // differences below cannot overflow.
    const int64_t t0 = events[size_t(beatIndex_)].time, n = newTime_, end = events.back().time;
    int before = -1, after = -1;
    // Looks for the nearest pinned beat on either side, which stays in place while the beats
    // between are stretched. A later pin at or beyond the last event's time does not count.
    for (const auto& [pinnedNumber, pinnedTime] : document.pinnedBeats)
    {
        const int at = track_pin::BeatOfNumber(track_, pinnedNumber);
        if (at < 0 || at == beatIndex_)
            continue;
        const int64_t t = events[size_t(at)].time;
        if (t < t0 && (before < 0 || t > events[size_t(before)].time))
            before = at;
        if (t > t0 && t < end && (after < 0 || t < events[size_t(after)].time))
            after = at;
    }

    const std::vector<int> beats = track_.BeatIndices();
    bool moved = true;
    // MoveBeat stands first in the condition so that it still runs after a failure; moved then
    // stays false.
    const auto move = [&](int at, double time) { moved = track_.MoveBeat(at, track_time::Rounded(time), saved_) && moved; };
    if (before < 0 && after < 0)
        for (int at : beats)
            move(at, double(events[size_t(at)].time + (n - t0)));
    else
    {
        // The zeros stand in for a missing neighbour and are not used in the formulas below.
        const int64_t ta = after >= 0 ? events[size_t(after)].time : 0, tb = before >= 0 ? events[size_t(before)].time : 0;
        for (int at : beats)
            if (at > beatIndex_ && (after < 0 || at <= after))
            {
                const int64_t t = events[size_t(at)].time;
                // With t0 2000, n 2200 and the later pin at 4000, a beat at 3000 goes to 1800 *
                // 1000 / 2000 + 2200 = 3100, and the pin itself stays at 4000. The divisor is
                // above 0 because after was chosen later than t0.
                move(at, after < 0 ? double(t + (n - t0)) : double(ta - n) * double(t - t0) / double(ta - t0) + double(n));
            }
        for (int at : beats)
            if (at <= beatIndex_ && (before < 0 || at >= before))
            {
                const int64_t t = events[size_t(at)].time;
                // This half includes the moved beat itself. With tb 1000, t0 2000 and n 2200, a
                // beat at 1500 goes to 1200 * 500 / 1000 + 1000 = 1600 and the moved one to 2200.
                move(at, before < 0 ? double(t + (n - t0)) : double(n - tb) * double(t - tb) / double(t0 - tb) + double(tb));
            }
    }
    if (!moved)
    {
        // The pin table has not been touched yet, so only the times go back; Undo would change the
        // table as well.
        WriteBack();
        UpdateAllTimes();
        return fail();
    }
    UpdateAllTimes();

    const auto pin = document.pinnedBeats.find(number);
    // Set before the check below, because a failure there calls Undo, which reads both fields to
    // restore or erase the pin.
    wasPinned_ = pin != document.pinnedBeats.end();
    previousPin_ = wasPinned_ ? pin->second : 0;
    document.pinnedBeats[number] = newTime_;
    if (!TimesHold())
    {
        Undo();
        return fail();
    }
    return true;
}

// beatIndex_ and the keys in saved_ are event indices, so the event lists must be in the same
// order as when Do ran.
bool Track::PinCommand::Undo()
{
    if (track_.document != nullptr)
    {
        if (wasPinned_)
            track_.document->pinnedBeats[track_.events[size_t(beatIndex_)].root] = previousPin_;
        else
            track_.document->pinnedBeats.erase(track_.events[size_t(beatIndex_)].root);
    }
    WriteBack();
    UpdateAllTimes();
    return true;
}

void Track::PinCommand::WriteBack()
{
    // The indices come from BeatOfNumber and are not negative here, so only the upper bound is
    // tested. saved_ is kept until the next Do.
    for (const auto& [track, times] : saved_)
        for (const auto& [index, time] : times)
            if (index < int(track->events.size()))
                track->events[size_t(index)].time = time;
}

void Track::PinCommand::UpdateAllTimes()
{
    for (Track* track : track_pin::TracksOf(track_))
        track->UpdateTimes();
}

bool Track::PinCommand::TimesHold() const
{
    for (Track* track : track_pin::TracksOf(track_))
    {
        int64_t previous = 0, previousBeat = 0;
        bool first = true, beatSeen = false;
        for (const TrackEvent& e : track->events)
        {
            // After an event at 1000, one at 750 still passes and one at 749 fails.
            if (!first && e.time < previous - track_pin::kClosestMs)
                return false;
            if (e.kind == TrackEvent::kBeat)
            {
                // After a beat at 1000 the next may come at 1250 but not at 1249.
                if (beatSeen && e.time < previousBeat + track_pin::kClosestMs)
                    return false;
                previousBeat = e.time;
                beatSeen = true;
            }
            previous = e.time;
            first = false;
        }
    }
    return true;
}
