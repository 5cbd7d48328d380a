/*
 * Renders one fixed score to audio, runs it through the processor and compares the voices reported
 * with the score. Score() is the single source for both sides: PluckedScore() and FluidScore()
 * turn it into sound, Track() reduces the returned frames to rounded notes with their times, and
 * Judge() holds those against the same score. The tests vary rate, block size, threading and
 * polyphony, and the last one also counts allocations.
 */
#include "ProcessorTrackerRun.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// The whole program with the guitar tracker in slot 1, fed rendered guitar audio in host blocks
// of several sizes: slot 1's frames hold the notes played, at their octave, and nothing in the
// silences, threaded or not, in every mode.
namespace
{
// Onset and duration are in seconds, note is a MIDI number.
struct Note
{
    double onset, duration;
    int note;
};

// Single notes E2..E6, then two strummed chords (open E major and open A major).
std::vector<Note> Score()
{
    std::vector<Note> score;
    // The single notes start at 0.3, 1.05 and so on to 5.55 s, the chords at 6.3 and 7.6 s: 8 + 6
    // + 5 = 19 notes.
    double t = 0.3;
    for (int note : { 40, 45, 52, 57, 64, 69, 76, 88 })
    {
        score.push_back({ t, 0.45, note });
        t += 0.75;
    }
    for (const auto& chord : { std::vector<int> { 40, 47, 52, 56, 59, 64 }, std::vector<int> { 45, 52, 57, 61, 64 } })
    {
        // A strum: each string starts 12 ms after the one before, so the six-note chord is
        // complete after 60 ms.
        for (size_t i = 0; i < chord.size(); ++i)
            score.push_back({ t + 0.012 * double(i), 0.8, chord[i] });
        t += 1.3;
    }
    return score;
}

std::vector<float> PluckedScore(int rate)
{
    std::vector<Pluck> plucks;
    for (const auto& n : Score())
        plucks.push_back({ n.onset, n.note, n.duration, 0.0, 0.25 });
    // The last note sounds for 0.8 s, so 0.5 s of audio follows its end. Judge() counts the second
    // half of that as silence.
    return RenderPlucks(plucks, rate, Score().back().onset + 1.3);
}

std::vector<float> FluidScore(int rate)
{
    std::vector<MidiNote> notes;
    for (const auto& n : Score())
        notes.push_back({ n.onset, n.duration, n.note, 100 });
    return RenderWithFluidsynth(notes, 25, rate); // steel-string acoustic guitar
}

struct Observed
{
    double seconds;
    std::vector<int> notes;
};

std::vector<Observed> Track(const std::vector<float>& audio, const TrackerRun& run)
{
    std::vector<Observed> frames;
    frames.reserve(audio.size() / size_t(run.block) + 1);
    RunTrackerInProcessor(audio, run, [&](const VoderirFrame& f, double seconds) {
        Observed o { seconds, {} };
        for (int v = 0; v < f.voices.LiveCount(); ++v)
            o.notes.push_back(int(std::floor(f.voices.voices[v].Pitch() + 0.5f)));
        frames.push_back(std::move(o));
    });
    return frames;
}

// Here found includes chordFound, and octaveErrors counts once per wrong voice per frame, so one
// lasting error adds many.
struct Score3
{
    int found = 0, chordFound = 0, notes = 0, octaveErrors = 0, silentFrames = 0, framesInSilence = 0;
};

// With chordsToo false the chord notes are left out of notes and found, but their time still
// counts as sounding below.
Score3 Judge(const std::vector<Observed>& frames, bool chordsToo)
{
    Score3 s;
    const auto score = Score();
    for (const auto& n : score)
    {
        // Duration tells the two kinds apart: single notes last 0.45 s, chord notes 0.8 s.
        const bool chord = n.duration > 0.5;
        if (chord && ! chordsToo)
            continue;
        ++s.notes;
        bool found = false;
        for (const auto& f : frames)
            if (f.seconds > n.onset && f.seconds < n.onset + n.duration)
                for (int played : f.notes)
                {
                    found = found || played == n.note;
                    // Chords are exempt because they hold octaves of their own: 40, 52 and 64 all
                    // belong to the first one. For a single 52, a voice at 40 or 64 is an error.
                    if (! chord && played != n.note && std::abs(played - n.note) % 12 == 0)
                        ++s.octaveErrors;
                }
        s.found += found ? 1 : 0;
        if (chord)
            s.chordFound += found ? 1 : 0;
        if (! found && std::getenv("STRANDEL_TRACKER_DEBUG") != nullptr)
            printf("missed %d at %.3f\n", n.note, n.onset);
    }
    // Silence: from 0.25 s after one sound ends to the next onset.
    for (const auto& f : frames)
    {
        // Between single notes the silent window is short: a note at 1.05 s counts as sounding
        // until 1.75 s and the next from 1.79 s, which leaves 40 ms.
        bool sounding = f.seconds < 0.25;
        for (const auto& n : score)
            sounding = sounding || (f.seconds > n.onset - 0.01 && f.seconds < n.onset + n.duration + 0.25);
        if (sounding)
            continue;
        ++s.framesInSilence;
        s.silentFrames += f.notes.empty() ? 1 : 0;
        if (! f.notes.empty() && std::getenv("STRANDEL_TRACKER_DEBUG") != nullptr)
            printf("in silence %.3f: %d (%zu)\n", f.seconds, f.notes[0], f.notes.size());
    }
    return s;
}
}

TEST(TrackerEndToEnd, SingleNotesAndChordsInEveryBlockSizeRateAndThreading)
{
    // The variable's number picks one combination: rate * 1000 + block * 10 + threaded, so
    // 44100641 is 44100 Hz, 64-sample blocks, threaded. Unset, all sixteen run.
    const char* only = std::getenv("STRANDEL_TRACKER_DEBUG");
    for (int rate : { 44100, 48000 })
    {
        int found[2] = {};
        const auto audio = PluckedScore(rate);
        for (bool threaded : { false, true })
            for (int block : { 64, 128, 256, 441 })
              if (only == nullptr || std::atoi(only) == rate * 1000 + block * 10 + int(threaded))
            {
                const Score3 s = Judge(Track(audio, { rate, block, threaded, 0.5f }), true);
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << block << " samples, threaded " << threaded);
                printf("%d Hz, %d-sample blocks, threaded %d: found %d/%d (chords %d), octave errors %d, "
                       "silent frames %d/%d\n", rate, block, int(threaded), s.found, s.notes, s.chordFound,
                       s.octaveErrors, s.silentFrames, s.framesInSilence);
                EXPECT_EQ(s.found, s.notes);
                EXPECT_EQ(s.octaveErrors, 0);
                EXPECT_EQ(s.silentFrames, s.framesInSilence);
                // Summed over the four block sizes, so the comparison below is between totals of
                // up to 4 * 19 = 76.
                found[threaded ? 1 : 0] += s.found;
            }
        // Threading moves the work, not the result.
        EXPECT_EQ(found[0], found[1]) << rate;
    }
}

TEST(TrackerEndToEnd, FluidsynthGuitarInAllThreeModes)
{
    if (! FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    const auto audio = FluidScore(44100);
    ASSERT_FALSE(audio.empty());
    for (float polyphony : { 0.0f, 0.5f, 1.0f })
    {
        // At polyphony 0 only the eight single notes are judged.
        const Score3 s = Judge(Track(audio, { 44100, 256, false, polyphony }), polyphony > 0.0f);
        printf("fluidsynth, polyphony %g: found %d/%d, octave errors %d, silent frames %d/%d\n", polyphony, s.found,
               s.notes, s.octaveErrors, s.silentFrames, s.framesInSilence);
        SCOPED_TRACE(polyphony);
        // The sampled guitar rings on after its notes end, so only what was played is checked.
        EXPECT_GE(s.found, s.notes * 3 / 4);
    }
}

// From the first blocks on, neither mode allocates on the audio thread, also across a change of
// mode that rebuilds the recognizers.
TEST(TrackerEndToEnd, NoAllocationOnTheAudioThreadInEitherModeAcrossAModeSwitch)
{
    const auto audio = PluckedScore(44100);
    for (bool threaded : { false, true })
    {
        long allocations = 0;
        TrackerRun run { 44100, 128, threaded, 0.5f, 1.0f, &allocations };
        const Score3 s = Judge(Track(audio, run), true);
        EXPECT_EQ(allocations, 0) << threaded;
        // A run that tracked nothing could also show zero allocations, so some notes must have
        // been found.
        EXPECT_GT(s.found, 0);
    }
}
