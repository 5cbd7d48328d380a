// The start-up rack as a host runs it: each pluck of a rendered guitar line gives its note-on
// within 45 ms.
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/StartupRack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace startup_rack_timing
{
constexpr int kRate = 44100, kBlock = 128;
constexpr double kLeadIn = 1.0;

// The note-ons (seconds from the first played sample, note) of the rack in its own mode
// ("POLYPHONIC EXPRESSIVE") for the notes played by a General MIDI program (0-based).
std::vector<std::pair<double, int>> NoteOns(const std::vector<MidiNote>& played, int program)
{
    std::vector<MidiNote> notes = played;
    for (MidiNote& n : notes)
        n.onset += kLeadIn;
    const std::vector<float> audio = RenderWithFluidsynth(notes, program, kRate);
    std::vector<std::pair<double, int>> ons;
    startup_rack::Rack rack = startup_rack::Make(1.0f, kRate, kBlock);
    if (audio.empty() || rack.processor == nullptr)
        return ons;
    hosted_strandel::PlayBlocks(*rack.processor, audio, kRate, kBlock, [&](const juce::MidiMessage& m, double t) {
        if (m.isNoteOn())
            ons.push_back({ t - kLeadIn, m.getNoteNumber() });
    }, 16384); // a host's MIDI room: the program does not grow the buffer
    rack.processor->releaseResources();
    return ons;
}

// Each played note's first note-on of its pitch from 50 ms before its pluck on, in ms after the
// pluck (NAN for none).
std::vector<double> Delays(const std::vector<MidiNote>& played, const std::vector<std::pair<double, int>>& ons)
{
    std::vector<double> delays;
    for (const MidiNote& n : played)
    {
        double first = NAN;
        for (const auto& [t, note] : ons)
            if (note == n.note && t >= n.onset - 0.05 && !(t >= first))
                first = t;
        delays.push_back(1000.0 * (first - n.onset));
    }
    return delays;
}
} // namespace startup_rack_timing

using namespace startup_rack_timing;

TEST(StartupRackTiming, EveryNoteOfACleanSingleLineStartsWithin45Ms)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    std::vector<MidiNote> played;
    double t = 0.2;
    for (int n : { 45, 48, 52, 55, 57, 60, 64, 62, 59, 55, 52, 50 })
    {
        played.push_back({ t, 0.3, n, 100 });
        t += 0.35;
    }
    const auto ons = NoteOns(played, 27); // General MIDI 28, the clean electric guitar
    ASSERT_FALSE(ons.empty());
    const auto delays = Delays(played, ons);
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_LE(delays[i], 45.0) << "note " << played[i].note << " at " << played[i].onset << " s";
}
