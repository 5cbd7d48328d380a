#pragma once
#include "modules/looper/track/Command.h"
#include "modules/looper/track/TrackEvent.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

struct TrackDocument;
namespace juce
{
class MidiBuffer;
}

// A played part: its events in time order (chords, beats, empty steps), the beats indexed by
// time, a tempo and a tuning. Times are milliseconds from the start; a beat's root holds its
// number (0, 1, 2 ... in order), by which the beats of a document's tracks are matched, and the
// low four bits of its quality its weight in beats. Belongs to one thread.
class Track : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;
    using SavedTimes = std::map<Track*, std::map<int, int32_t>>;
    // The annotation mode that annotates segments and roots but no fingers.
    static constexpr int32_t kAnnotateWithoutFingers = 9;
    static constexpr int kStepsPerBeat = 16;

    class PinCommand;

    std::vector<TrackEvent> events;
    TrackDocument* document = nullptr;
    juce::String text;
    int32_t annotationMode = 0;
    // Values kept for a track editor, created as given and released with the track; nothing here
    // reads them.
    int16_t keptShortA = 25, keptShortB = 127, keptShortC = 64;
    int64_t keptWideA = 0;
    int16_t keptShortD = 0;
    float keptFraction = 0.5f;
    int32_t keptWordA = 0;
    std::vector<TrackEvent> segments; // grip segment summaries, rebuilt by the annotators
    std::map<int, std::set<int>> repeatedBars;
    std::map<int32_t, int> beatMap; // beat time -> its event index
    juce::String keptTextA, keptTextB;
    juce::StringArray keptTexts;
    int16_t keptShortE = 0;
    uint8_t keptByteA = 0;
    int32_t tempo = 0; // beats per minute
    GuitarTuning tuning = GuitarTuning::Standard();
    uint8_t keptByteB = 0;
    int64_t keptWideB = 0;
    int32_t keptWordB = 0;
    juce::String keptTextC;
    std::set<int> keptIntegers;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> keptObject;
    juce::MemoryBlock keptBufferA, keptBufferB;
    int32_t keptWordC = 0;

    explicit Track(int beatsPerMinute) : tempo(beatsPerMinute) {}
    ~Track() override;

    // A full copy at the end: no ordering, the beat map untouched.
    void AppendEvent(const TrackEvent& event) { events.push_back(event); }
    // A full copy in time order (InsertEvent); the event as the track holds it, until the next edit.
    TrackEvent& AddEvent(const TrackEvent& event) { return InsertEvent(TrackEvent(event)); }
    // In time order after events of equal time; a chord or empty step at the time of a chord or
    // empty step takes its place. Beat-map indices after it move up.
    TrackEvent& InsertEvent(TrackEvent&& event);
    static void ClearEvents(std::vector<TrackEvent>& list) { list.clear(); }
    // The notes of the event at its time, marked as a damped stroke.
    void AddDampedStroke(const TrackEvent& event);
    // One event per letter, a quarter of the length apart: D and U the template, O the open low
    // strings, X and Y a damped stroke; other letters add nothing. A beat template is added alone.
    void AddStrumPattern(const TrackEvent& pattern, const char* letters, int length);
    void RebuildBeatMap();

    // The last beat at or before the time; -1 when there is none.
    int BeatIndexAt(int32_t time) const;
    int BeatLength(int index) const;
    // Events that are not beats take their times from their beat fractions.
    void UpdateTimes();
    void EstimateTempo();
    float BeatSpan(int a, int b) const;
    // 0 for an event the track does not hold.
    float BeatsBetween(const TrackEvent& x, const TrackEvent& y) const;
    // The first index in [first, last] (clamped) at or after the time of a wanted kind; -1 when
    // there is none.
    int FindEventAtOrAfter(int32_t time, int first, int last, bool beats, bool chords, bool steps) const;
    bool SameBars(int i, int j) const;
    void FindRepeatedBars(std::map<int, std::set<int>>& groups) const;

    // Moves the beat of that number to the time in every track of the document (this track
    // alone without one), saving the old times.
    bool MoveBeat(int index, int32_t time, SavedTimes& saved);
    bool MoveBeat(int index, float time, SavedTimes& saved);
    // Pins the beat at the time in every track of the document, stretching the beats between it
    // and the neighbouring pins; undoable. False, every time as it was, when it cannot be done.
    bool PinBeat(int index, int32_t time);

    // Every note of every event, at the event's time in ms; notes whose number lies outside
    // 0..127 are left out.
    void AddToMidiBuffer(juce::MidiBuffer& buffer) const;
    // Chords onto 16 steps a beat; other kinds and anything after the last beat go.
    Ptr Quantized() const;
    void Quantize();

    // One grip segment summary per run of events of equal segment number that has notes: the
    // run's first event with the run's notes, each string and fret once.
    void RebuildSegments();

    // The index of an event the track holds; -1 for any other.
    int IndexOf(const TrackEvent& event) const noexcept;
    // The beats in order, by event index.
    std::vector<int> BeatIndices() const;

private:
    std::vector<TrackEvent> QuantizedEvents() const;
};

class Track::PinCommand : public Command
{
public:
    PinCommand(std::vector<std::unique_ptr<Command>>& undoStack, Track& track, int beatIndex, int32_t newTime);
    bool Do() override;
    bool Undo() override;
    Track& GetTrack() const noexcept { return track_; }
    int BeatIndex() const noexcept { return beatIndex_; }

private:
    void WriteBack();
    void UpdateAllTimes();
    bool TimesHold() const;

    std::vector<std::unique_ptr<Command>>& undoStack_;
    Track& track_;
    int beatIndex_;
    int32_t newTime_;
    SavedTimes saved_;
    bool wasPinned_ = false;
    int32_t previousPin_ = 0;
};
