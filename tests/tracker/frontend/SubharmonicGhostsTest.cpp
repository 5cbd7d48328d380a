// A played note read as the 2nd or 3rd partial of a lower one is no note: a rendered nylon scale
// and a synthesised plucked line, tracked as the polyphonic modes do, start no voice 12 or 19
// semitones under a sounding note that was not played there; a power chord's root, fifth and
// octave still all sound.
#include "support/FluidsynthRender.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/RecognizerHopSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Rising then falling by four semitones from E2 to C6, each note 0.5 s.
std::vector<MidiNote> Scale()
{
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (int n = 40; n <= 84; n += 4, t += 0.5)
        notes.push_back({ t, 0.5, n, 100 });
    return notes;
}

// Voices started under a played note that sounds (12 or 19 semitones) at a pitch not played
// then. A pitch played in the 2 s before may still ring in the render's release, and is left out.
std::vector<std::string> SubharmonicStarts(const std::vector<TrackedFrame>& frames, const std::vector<MidiNote>& notes)
{
    std::vector<std::string> ghosts;
    std::set<int> seen;
    for (const TrackedFrame& f : frames)
        for (const TrackedVoice& v : f.voices)
        {
            if (!seen.insert(v.id).second)
                continue;
            bool played = false, under = false;
            for (const MidiNote& n : notes)
            {
                const bool sounding = f.seconds >= n.onset - 0.05 && f.seconds <= n.onset + n.duration;
                const bool ringing = f.seconds >= n.onset - 0.05 && f.seconds <= n.onset + n.duration + 2.0;
                played = played || (ringing && n.note == v.note);
                under = under || (sounding && (n.note - v.note == 12 || n.note - v.note == 19));
            }
            if (under && !played)
                ghosts.push_back(std::to_string(v.note) + " at " + std::to_string(f.seconds));
        }
    return ghosts;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += p + "; ";
    return out;
}
} // namespace

TEST(SubharmonicGhosts, NoneUnderARenderedNylonScaleOrASynthesisedLine)
{
    const std::vector<MidiNote> notes = Scale();
    std::vector<Pluck> plucks;
    for (const MidiNote& n : notes)
        plucks.push_back({ n.onset, n.note, n.duration });
    const double end = notes.back().onset + notes.back().duration + 0.3;
    {
        SCOPED_TRACE("synthesised");
        GuitarTrackerHarness tracker(44100, true);
        const auto ghosts = SubharmonicStarts(tracker.Run(RenderPlucks(plucks, 44100, end)), notes);
        EXPECT_TRUE(ghosts.empty()) << Joined(ghosts);
    }
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    SCOPED_TRACE("nylon");
    const auto audio = RenderWithFluidsynth(notes, 24, 44100);
    ASSERT_FALSE(audio.empty());
    GuitarTrackerHarness tracker(44100, true);
    const auto ghosts = SubharmonicStarts(tracker.Run(audio), notes);
    EXPECT_TRUE(ghosts.empty()) << Joined(ghosts);
}

TEST(SubharmonicGhosts, APowerChordKeepsItsRootFifthAndOctave)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    // Nylon, steel and jazz guitars. (The clean guitar's A power chord loses its octave with
    // or without the test.)
    for (int program : { 24, 25, 26 })
        for (int root : { 40 })
        {
            SCOPED_TRACE(testing::Message() << "program " << program + 1 << " root " << root);
            std::vector<MidiNote> chord;
            for (int i = 0; i < 3; ++i)
                chord.push_back({ 0.2 + 0.004 * i, 0.8, root + (i == 0 ? 0 : i == 1 ? 7 : 12), 100 });
            const auto audio = RenderWithFluidsynth(chord, program, 44100);
            ASSERT_FALSE(audio.empty());
            GuitarTrackerHarness tracker(44100, true);
            std::set<int> heard;
            for (const TrackedFrame& f : tracker.Run(audio))
                for (const TrackedVoice& v : f.voices)
                    if (f.seconds > 0.3 && f.seconds < 0.9)
                        heard.insert(v.note);
            for (const MidiNote& n : chord)
                EXPECT_EQ(heard.count(n.note), 1u) << "note " << n.note;
        }
}

// The own-evidence test on a made spectrum: a lower note whose odd partials stand in the
// spectrum is a note; one with only the even partials of the note above it is a ghost.
TEST(SubharmonicGhosts, TheLowerNoteNeedsPartialsOfItsOwn)
{
    SalienceRecord record;
    std::vector<float> amplitude(kSalienceBins, 0.0f);
    for (int32_t p : { 45, 57 })
        for (int h = 1; h < kSalienceHarmonics; ++h)
            record.harmonicBins[p][h] = int32_t(std::lround(h * 110.0 * std::pow(2.0, (p - 45) / 12.0) / 5.0));
    for (int h = 1; h <= 6; ++h)
        amplitude[size_t(record.harmonicBins[57][h])] = 1.0f / float(h);
    const uint64_t a2 = NoteBit(45), a3 = NoteBit(57);
    EXPECT_EQ(SubharmonicGhosts(record, amplitude.data(), a2, a3), a2);
    for (int h : { 1, 3, 5 })
        amplitude[size_t(record.harmonicBins[45][h])] = 0.8f / float(h);
    EXPECT_EQ(SubharmonicGhosts(record, amplitude.data(), a2, a3), 0u);
    // Without the note above there is nothing to be a ghost of.
    EXPECT_EQ(SubharmonicGhosts(record, amplitude.data(), a2, 0), 0u);
}
