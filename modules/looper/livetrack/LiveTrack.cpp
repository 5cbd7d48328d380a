#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/framework/NextVoiceId.h"
#include "modules/looper/livetrack/ChordChooser.h"
#include "modules/looper/livetrack/LiveTrackCommands.h"
#include "modules/looper/livetrack/MelodyLineFinder.h"
#include "modules/looper/livetrack/OnsetQuantiser.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// As many controller pairs as the player's own frame holds, so following its frame never allocates.
constexpr size_t kReservedControllers = 1024;
// A frame longer than this is no rack frame: the last sane length stays.
constexpr float kLongestFrameMs = 10000.0f;

// floor(t + 0.5) inside the int32 range; 0 for NaN.
int32_t RoundedMs(double t) noexcept
{
    if (!(t == t))
        return 0;
    const double r = std::floor(t + 0.5);
    return r <= double(INT32_MIN) ? INT32_MIN : r >= double(INT32_MAX) ? INT32_MAX : int32_t(r);
}

// A voice's newest level as a note's level: at least 1, NaN as 1, huge values held finite.
int32_t NoteLevel(float level) noexcept
{
    if (!(level > 1.0f))
        return 1;
    return int32_t(std::floor(std::min(level, 1.0e9f) + 0.5f));
}
} // namespace

LiveTrack::LiveTrack()
    : juce::Thread("LiveTrack"), followerFrame(std::make_unique<VoderirFrame>()),
      outputFrame(std::make_unique<VoderirFrame>()), segmentPositions(size_t(kSegments), 0), gripLists(size_t(kGripLists)),
      lineFinder(std::make_unique<MelodyLineFinder>()), quantiser(std::make_unique<OnsetQuantiser>()),
      chordChooser(std::make_unique<ChordChooser>()), endedVoices(std::make_unique<VoderirFrame::VoiceVector>())
{
    notes.reserve(size_t(kReservedNotes));
    followerFrame->controllers.reserve(kReservedControllers);
    outputFrame->controllers.reserve(kReservedControllers);
    BuildChordMap();
}

LiveTrack::~LiveTrack()
{
    // No time limit: a thread stopped by force would die inside a command or a pass.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
    undoStack.clear();
}

void LiveTrack::ClearOutputVoices() noexcept { outputFrame->voices.Clear(); }

void LiveTrack::SetTempo(int32_t bpm)
{
    Stop();
    {
        const juce::ScopedLock sl(lock);
        notes.clear();
        positionPins.clear();
        gripPins.clear();
        std::fill(segmentPositions.begin(), segmentPositions.end(), 0);
        longestNote.store(0);
    }
    bpm = std::max(bpm, int32_t(1));
    tempo.store(bpm);
    sixteenth.store(1.0f / (float(bpm) / 60.0f / 1000.0f) * 0.25f);
    position.store(0.0);
    startedUpTo = -0.5;
}

void LiveTrack::Stop() { Halt(true); }

void LiveTrack::StopOnAudioThread() noexcept { Halt(false); }

void LiveTrack::Halt(bool mayWait) noexcept
{
    ClearOutputVoices();
    running.store(false);
    if (!recording.load())
        return;
    for (auto& open : openNotes)
    {
        if (open.note > 0)
            QueueNote(open);
        open = {};
    }
    annotationRequest.store(true);
    purgeRequest.store(true);
    recording.store(false);
    position.store(0.0);
    startedUpTo = -0.5;
    if (mayWait)
    {
        const juce::ScopedLock sl(lock);
        playIndex.store(PlayIndexAt(0.0));
    }
    else if (const juce::ScopedTryLock sl(lock); sl.isLocked())
        playIndex.store(PlayIndexAt(0.0));
}

void LiveTrack::StartRecording()
{
    ClearOutputVoices();
    // A take starts empty: notes still queued from an earlier take are not part of it.
    for (LiveTrackNote stale; noteQueue.Pop(stale);)
    {
    }
    for (auto& open : openNotes)
        open = {};
    {
        const juce::ScopedLock sl(lock);
        notes.clear();
        longestNote.store(0);
    }
    speed.store(100);
    running.store(true);
    recording.store(true);
    Seek(int32_t(std::lround(-double(kCountInSixteenths) * double(sixteenth.load()))));
}

void LiveTrack::Play()
{
    ClearOutputVoices();
    running.store(true);
    const double at = position.load();
    startedUpTo = at - 0.5;
    const juce::ScopedLock sl(lock);
    playIndex.store(PlayIndexAt(at));
}

void LiveTrack::Seek(int32_t milliseconds)
{
    position.store(double(milliseconds));
    startedUpTo = double(milliseconds) - 0.5;
    const juce::ScopedLock sl(lock);
    playIndex.store(PlayIndexAt(double(milliseconds)));
}

int LiveTrack::PlayIndexAt(double time) const noexcept
{
    return LastNoteAtOrBefore(RoundedMs(std::floor(time)), false, false);
}

const LiveTrackNote* LiveTrack::OpenNote(int midiNote) const noexcept
{
    if (midiNote < 0 || midiNote >= kOpenNotes || openNotes[midiNote].note <= 0)
        return nullptr;
    return &openNotes[midiNote];
}

void LiveTrack::Update(VoderirFrame& frame) noexcept
{
    const float duration = frame.durationInMs;
    if (std::isfinite(duration) && duration > 0.0f && duration <= kLongestFrameMs)
        frameLength.store(duration);

    endedVoices->Clear();
    followerFrame->Update(frame, endedVoices.get());

    const bool isRunning = running.load(), isRecording = recording.load();
    if (isRecording)
        RecordVoices(frame);
    if (isRunning)
        position.store(position.load() + double(speed.load()) / 100.0 * double(frameLength.load()));
    if (isRunning && !isRecording)
        PlayBack();
    if (isRunning)
        outputFrame->voices.IncrementAges();
    if (isRunning && !isRecording)
    {
        // The take's voices replace the frame's in one block copy (at most 16: none dropped).
        const auto& out = outputFrame->voices;
        const int n = out.LiveCount();
        std::copy(out.voices, out.voices + n, frame.voices.voices);
        frame.voices.numVoices = n;
    }
}

void LiveTrack::RecordVoices(const VoderirFrame& frame) noexcept
{
    const auto& ended = *endedVoices;
    for (int i = 0, n = ended.LiveCount(); i < n; ++i)
    {
        const int note = ended.voices[i].note;
        if (note < 0 || note >= kOpenNotes || openNotes[note].note <= 0)
            continue;
        if (openNotes[note].onset >= 0) // a note begun during the count-in is not kept
            QueueNote(openNotes[note]);
        openNotes[note] = {};
    }

    const int32_t now = RoundedMs(position.load());
    for (int i = 0, n = frame.voices.LiveCount(); i < n; ++i)
    {
        const auto& v = frame.voices.voices[i];
        if (v.note < 0 || v.note >= kOpenNotes)
            continue;
        LiveTrackNote& open = openNotes[v.note];
        if (v.age == 1)
        {
            open = {};
            open.onset = open.gridTime = now;
            open.note = v.note;
        }
        if (open.note <= 0)
            continue;
        if (open.length == 1) // the voice's second frame gives the level
            open.level = NoteLevel(v.Level());
        if (open.length < INT32_MAX)
            ++open.length;
    }
}

void LiveTrack::PlayBack() noexcept
{
    const juce::ScopedTryLock sl(lock);
    if (!sl.isLocked())
        return; // the annotation thread is busy: the next block catches up
    const double now = position.load();
    const double frameMs = double(frameLength.load());
    const int count = int(notes.size());
    auto& out = outputFrame->voices;
    const auto endOf = [frameMs](const LiveTrackNote& n) { return double(n.onset) + double(n.length) * frameMs; };
    const auto playable = [](const LiveTrackNote& n) { return n.dropped == 0 && n.note > 0 && n.note < kOpenNotes; };

    // 1. Every note whose onset the position passed starts a voice of its own.
    int i = int(std::upper_bound(notes.begin(), notes.end(), startedUpTo,
                                 [](double t, const LiveTrackNote& n) { return t < double(n.onset); })
                - notes.begin());
    for (; i < count && double(notes[size_t(i)].onset) <= now; ++i)
    {
        const LiveTrackNote& n = notes[size_t(i)];
        if (!playable(n) || endOf(n) <= now)
            continue;
        for (int v = 0; v < out.LiveCount(); ++v)
            if (out.voices[v].note == n.note) // struck again
            {
                out.RemoveVoiceAt(v);
                break;
            }
        if (out.numVoices >= VoderirFrame::maxVoices)
            continue;
        VoderirFrame::Voice voice(NextVoiceId++, n.note, float(std::max(n.level, int32_t(1))), float(n.note), false, 0);
        voice.age = 0; // aged to 1 below, in the block it starts
        out.AddVoice(voice);
    }
    startedUpTo = now;

    // 2. The sounding notes, from the last one begun back over the take's longest note.
    uint64_t sounding[2] = { 0, 0 };
    const double reach = now - double(longestNote.load()) * frameMs - 1.0;
    for (int j = std::min(i, count) - 1; j >= 0 && double(notes[size_t(j)].onset) >= reach; --j)
    {
        const LiveTrackNote& n = notes[size_t(j)];
        if (playable(n) && double(n.onset) <= now && now < endOf(n))
            sounding[n.note >> 6] |= uint64_t(1) << (n.note & 63);
    }
    for (int v = out.LiveCount() - 1; v >= 0; --v)
    {
        const int note = out.voices[v].note;
        if (note < 0 || note >= kOpenNotes || (sounding[note >> 6] & (uint64_t(1) << (note & 63))) == 0)
            out.RemoveVoiceAt(v);
    }

    // 3. The play index follows, never moving back here.
    if (count > 0)
    {
        const int32_t limit = std::min(RoundedMs(std::trunc(now)), notes.back().onset);
        const int index = LastNoteAtOrBefore(limit, false, false);
        if (index > playIndex.load())
            playIndex.store(index);
    }
}
