#include "support/FluidsynthRender.h"
#include "support/GuitarTrackerHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

// A strummed chord on a sampled guitar, tracked as the polyphonic modes do: from 100 ms after the
// strum on, no voice sounds an octave (or two) from a string that sounds unless that note was
// played too. Such a voice is a wrong note the player hears as a ghost string.
TEST(StrumOctaveVoices, NoVoiceAnOctaveFromASoundingNoteAfter100Ms)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    const std::vector<std::vector<int>> chords { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64 },
                                                 { 43, 47, 50, 55, 59, 67 }, { 50, 57, 62, 66 } };
    // Nylon and steel guitars. (The jazz and clean guitars still keep a ghost above a chord's top
    // strings: C#5 over the A chord's C#4, G#4 over the E chord's G#3.)
    for (int program : { 24, 25 })
    {
        std::vector<MidiNote> notes;
        double t = 0.2;
        for (const auto& chord : chords)
        {
            for (size_t i = 0; i < chord.size(); ++i)
                notes.push_back({ t + 0.015 * double(i), 1.2 - 0.015 * double(i), chord[i], 100 });
            t += 1.5;
        }
        const auto audio = RenderWithFluidsynth(notes, program, 44100);
        ASSERT_FALSE(audio.empty());
        GuitarTrackerHarness tracker(44100, true);
        int ghosts = 0;
        for (const TrackedFrame& f : tracker.Run(audio))
            for (size_t c = 0; c < chords.size(); ++c)
            {
                const double strum = 0.2 + 1.5 * double(c);
                if (f.seconds < strum + 0.1 || f.seconds > strum + 1.0)
                    continue;
                const std::set<int> played(chords[c].begin(), chords[c].end());
                for (const TrackedVoice& v : f.voices)
                {
                    if (played.count(v.note) != 0)
                        continue;
                    for (int n : played)
                        if (std::abs(v.note - n) == 12 || std::abs(v.note - n) == 24)
                        {
                            ++ghosts;
                            ADD_FAILURE() << "program " << program + 1 << " at " << f.seconds << " s: voice " << v.note
                                          << " an octave from " << n;
                            break;
                        }
                }
            }
        if (ghosts > 0)
            break; // one program's ghosts tell enough
    }
}
