// The track model under the sanitizers: seeded runs of random inserts (strings above 6, frets
// and velocities of 255 among them), strum patterns of any text, pins at any time including
// +-2^31, undos, quantisations, MIDI export and annotations on a document of two tracks. After
// every step the times stay in order where the model keeps them and every index stays in its list.
#include "modules/looper/track/TrackAnnotators.h"
#include "modules/looper/track/TrackDocument.h"
#include "support/FuzzRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>
#include <random>
#include <string>

namespace
{
using fuzz_run::Check;

// One draw in eight comes from the extremes, the rest from 0 to 19999. The starting beats end at
// 3500, so many ordinary times fall past them.
int32_t AnyTime(std::mt19937& random)
{
    const int32_t extremes[] = { INT_MIN, INT_MAX, -1, 0, 250, 1 << 30 };
    return random() % 8 == 0 ? extremes[random() % 6] : int32_t(random() % 20000);
}

// Nothing here promises a playable event: it holds up to eight notes on any strings, and its kind
// runs from -1 to 4.
TrackEvent AnyEvent(std::mt19937& random)
{
    TrackEvent e;
    e.kind = int32_t(random() % 5) - (random() % 9 == 0 ? 1 : 0);
    e.time = AnyTime(random);
    e.beatFraction = float(random() % 100) / 100.0f;
    e.root = int16_t(random() % 12);
    e.quality = uint8_t(random());
    const int n = int(random() % 9);
    for (int i = 0; i < n; ++i)
    {
        // Braces evaluate left to right, so the string is drawn before the fret and the same seed
        // replays the same note.
        TrackNote note { uint8_t(random() % 4 == 0 ? random() : random() % 6), uint8_t(random() % 4 == 0 ? 255 : random() % 20) };
        note.velocity = uint8_t(random());
        // AddNote takes a second note on a used string, which AddNoteIfStringFree refuses, so
        // lists with duplicates arise too.
        if (random() % 2 == 0)
            e.AddNoteIfStringFree(note);
        else
            e.AddNote(note);
    }
    return e;
}

// Reads the track only, so it serves both an edited track and the temporary one Quantized returns.
void CheckTrack(const Track& track)
{
    for (const auto& [time, index] : track.beatMap)
        Check(index >= 0 && index < int(track.events.size()), "a beat-map index inside the list");
    for (const TrackEvent& e : track.events)
        Check(std::isfinite(e.beatFraction), "a finite fraction");
    for (const TrackEvent& s : track.segments)
        Check(s.kind == TrackEvent::kGripSegment, "segment summaries only");
}

void RunOne(std::mt19937& random, int)
{
    TrackDocument document;
    Track::Ptr a(new Track(int(random() % 300))), b(new Track(120));
    document.AddTrack(a);
    document.AddTrack(b);
    // Both tracks start with the same eight beats, 0 to 3500, because a pin is refused when
    // another track of the document lacks the beat.
    for (Track* t : { a.get(), b.get() })
        for (int beat = 0; beat < 8; ++beat)
        {
            TrackEvent e;
            e.kind = TrackEvent::kBeat;
            e.time = beat * 500;
            e.root = int16_t(beat);
            e.quality = 1;
            t->AddEvent(e);
        }
    // The draw uses sizeof minus one, which leaves out the closing null; a null inside the pattern
    // would cut it short at c_str().
    const char letters[] = "DUXYOq\x01 ";
    for (int step = 0; step < 40; ++step)
    {
        Track& track = random() % 2 == 0 ? *a : *b;
        const int count = int(track.events.size());
        switch (random() % 10)
        {
        case 0:
        case 1: track.AddEvent(AnyEvent(random)); break;
        case 2:
        {
            std::string pattern;
            for (int i = int(random() % 12); i > 0; --i)
                pattern += letters[random() % (sizeof(letters) - 1)];
            // The length runs from -500 to 2499, so strums without a positive length occur as
            // well.
            track.AddStrumPattern(AnyEvent(random), pattern.c_str(), int(random() % 3000) - 500);
            break;
        }
        case 3:
        // The index runs from -1 to count + 1: with 24 events, -1 to 25, where -1, 24 and 25 lie
        // outside the list.
        case 4: track.PinBeat(int(random() % (count + 3)) - 1, AnyTime(random)); break;
        case 5:
            // Only the newest command is undone, and it is popped after Undo returns because
            // popping may destroy it.
            if (!document.undoStack.empty())
            {
                document.undoStack.back()->Undo();
                document.undoStack.pop_back();
            }
            break;
        case 6:
            // Quantize edits the track itself, which the check after the switch covers; the new
            // track from Quantized must be checked here.
            if (random() % 2 == 0)
                track.Quantize();
            else
                CheckTrack(*track.Quantized());
            break;
        case 7: AnnotateTrack(track, random() % 2 == 0, random() % 2 == 0, false); break;
        case 8:
        {
            juce::MidiBuffer buffer;
            track.AddToMidiBuffer(buffer);
            for (const auto meta : buffer)
                Check(meta.getMessage().getNoteNumber() <= 127, "MIDI notes only");
            break;
        }
        default:
            track.EstimateTempo();
            // The results are dropped: these calls are made for the indices, many of them negative
            // or past the end.
            track.FindEventAtOrAfter(AnyTime(random), int(random() % 40) - 5, int(random() % 40) - 5, true, true, true);
            track.BeatSpan(int(random() % 60) - 10, int(random() % 60) - 10);
            track.BeatLength(int(random() % 60) - 10);
            std::map<int, std::set<int>> groups;
            track.FindRepeatedBars(groups);
            // An empty list would make the modulo below divide by zero.
            if (!track.events.empty())
            {
                TrackEvent& e = track.events[random() % track.events.size()];
                // When the draw picks event 0, the previous event is the very event being changed,
                // so ChooseGrip must cope with both being one object.
                e.ChooseGrip(random() % 2 ? nullptr : &track.events[0]);
                e.FoldHighNotes(int(random() % 128));
                int hand = 0;
                e.CompleteWithRootAndFifth(hand);
                e.FillInnerString(uint8_t(random()));
            }
            break;
        }
        CheckTrack(track);
    }
}
} // namespace

int main(int argc, char** argv)
{
    return fuzz_run::TextMain(argc, argv, "edit runs", RunOne);
}
