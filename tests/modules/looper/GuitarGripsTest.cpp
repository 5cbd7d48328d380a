// The grip search on the standard tuning: which grips it finds for a set of notes, in which
// order, what the pins and the target do to their costs, and the nearest held grip.
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/livetrack/GripDistance.h"
#include "modules/looper/track/TrackNote.h"
#include "support/GripText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace guitar_grips_test
{
constexpr uint8_t x = Grip::kNotPlayed;

Grip G(int a, int b, int c, int d, int e, int f) { return grip_text::MakeGrip({ a, b, c, d, e, f }); }

std::vector<Grip> Held(const std::vector<uint8_t>& notes)
{
    std::vector<Grip> out;
    GuitarTuning::FindGrips(GuitarTuning::Standard(), notes.data(), int(notes.size()), out);
    return out;
}

RankedGrips Ranked(const std::vector<uint8_t>& notes, const std::vector<TrackNote>* pins = nullptr,
                   float target = 0.0f, int n = -2)
{
    RankedGrips grips;
    GuitarTuning::RankGrips(GuitarTuning::Standard(), notes.data(), n == -2 ? int(notes.size()) : n, grips, pins,
                            target);
    return grips;
}

std::string Text(const Grip& g) { return grip_text::FretsText(g); }

std::vector<std::string> Texts(const std::vector<Grip>& grips)
{
    std::vector<std::string> out;
    for (const Grip& g : grips)
        out.push_back(Text(g));
    return out;
}
} // namespace guitar_grips_test

using namespace guitar_grips_test;

TEST(GuitarGrips, HeldGripsOfNotesComeCheapestFirst)
{
    struct Case
    {
        std::vector<uint8_t> notes;
        std::vector<std::string> held;
    };
    const Case cases[] = {
        { { 40 }, { "0 x x x x x" } },
        { { 45 }, { "x 0 x x x x", "5 x x x x x" } },
        { { 64 }, { "x x x x x 0", "x x x x 5 x", "x x x 9 x x", "x x 14 x x x", "x 19 x x x x" } },
        { {}, { "x x x x x x" } },
        { { 40, 45, 50, 55, 59, 64, 69 }, {} },
        // Fretted notes 3 and 8 lie five frets apart: only the other way to play the pair is held.
        { { 43, 53 }, { "3 x 3 x x x" } },
        { { 43, 52 }, { "3 x 2 x x x", "3 7 x x x x" } },
        // An open string needs no finger, so fret 9 beside it does not stretch the hand.
        { { 40, 54 }, { "0 x 4 x x x", "0 9 x x x x" } },
        { { 41, 48, 53, 57, 60, 65 }, { "1 3 3 2 1 1" } },
    };
    for (const Case& c : cases)
    {
        const auto held = Texts(Held(c.notes));
        EXPECT_EQ(held, c.held) << c.notes.size() << " notes, first " << (c.notes.empty() ? 0 : c.notes[0]);
    }
    const auto open = Held({ 48, 52, 55, 60, 64 });
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(Text(open[0]), "x 3 2 0 1 0");
    EXPECT_EQ(Ranked({ 48, 52, 55, 60, 64 }).begin()->first, 6.0f);
    EXPECT_EQ(Ranked({ 40 }).size(), 1u);
    EXPECT_EQ(Ranked({ 40 }).begin()->first, 0.0f);
}

TEST(GuitarGrips, EqualCostsKeepTheOrderTheSearchFoundThem)
{
    // D3 and G3: three grips cost 20 and two cost 30; the search places the last note on the
    // strings from the lowest up and keys each later grip of a cost 0.01 above the one before.
    const auto grips = Ranked({ 50, 55 });
    std::vector<std::pair<float, std::string>> ranked;
    for (const auto& [cost, grip] : grips)
        ranked.push_back({ cost, Text(grip) });
    const float twenty = 20.0f + 0.01f, thirty = 30.0f + 0.01f;
    const std::vector<std::pair<float, std::string>> expected = {
        { 0.0f, "x x 0 0 x x" },     { 5.0f, "x 5 x 0 x x" },     { 10.0f, "x 5 5 x x x" },
        { 15.0f, "10 x 5 x x x" },   { 20.0f, "10 10 x x x x" },  { twenty, "x 10 0 x x x" },
        { twenty + 0.01f, "10 x x 0 x x" }, { 30.0f, "15 5 x x x x" }, { thirty, "15 x 0 x x x" },
    };
    EXPECT_EQ(ranked, expected);
}

TEST(GuitarGrips, PinsMakeTheirGripsCheaperAndATargetRatesTheMeanFret)
{
    const std::vector<TrackNote> pins { TrackNote(2, 2) };
    const auto plain = Ranked({ 52 }), pinned = Ranked({ 52 }, &pins), aimed = Ranked({ 52 }, &pins, 5.0f);
    const auto costOf = [](const RankedGrips& grips, const Grip& g) {
        for (const auto& [cost, grip] : grips)
            if (grip == g)
                return cost;
        return std::numeric_limits<float>::quiet_NaN();
    };
    const Grip onD = G(x, x, 2, x, x, x), onA = G(x, 7, x, x, x, x), onE = G(12, x, x, x, x, x);
    EXPECT_EQ(costOf(plain, onD), 2.0f);
    EXPECT_EQ(costOf(pinned, onD), -98.0f);
    EXPECT_EQ(costOf(pinned, onA), 7.0f);
    // With a target, a grip costs the square of its mean fret's distance from it.
    EXPECT_EQ(costOf(aimed, onD), 9.0f - 100.0f);
    EXPECT_EQ(costOf(aimed, onA), 4.0f);
    EXPECT_EQ(costOf(aimed, onE), 49.0f);
    // Without pins the target is not used.
    EXPECT_EQ(costOf(Ranked({ 52 }, nullptr, 5.0f), onA), 7.0f);
}

TEST(GuitarGrips, TheNearestGripIsTheHeldOneClosestToTheReference)
{
    const std::vector<uint8_t> am { 45, 52, 57, 60, 64 };
    const Grip g = G(3, 2, 0, 0, 0, 3);
    EXPECT_EQ(Text(Held(am).at(0)), "x 0 2 2 1 0");
    EXPECT_EQ(GripDistance(G(x, 0, 2, 2, 1, 0), g), 26.0f);
    EXPECT_EQ(GripDistance(G(5, x, 2, 2, 1, 0), g), 22.0f);
    EXPECT_EQ(Text(GuitarTuning::NearestGrip(GuitarTuning::Standard(), am.data(), int(am.size()), g)), "5 x 2 2 1 0");
    const uint8_t low = 30;
    EXPECT_EQ(Text(GuitarTuning::NearestGrip(GuitarTuning::Standard(), &low, 1, g)), "x x x x x x");
}

TEST(GuitarGrips, PlaceNotePutsANoteOnAFreeStringWithinTheSearchedFrets)
{
    const GuitarTuning t = GuitarTuning::Standard();
    struct Case
    {
        Grip grip;
        int string, note;
        bool placed;
        std::string after;
    };
    const Case cases[] = {
        { Grip(), 1, 47, true, "x 2 x x x x" },
        { G(x, 2, x, x, x, x), 1, 45, false, "x 2 x x x x" }, // the string is taken
        { Grip(), 0, 63, true, "23 x x x x x" },
        { Grip(), 0, 64, false, "x x x x x x" },              // fret 24 lies past the search
        { Grip(), 2, 45, false, "x x x x x x" },              // below the open string
        { Grip(), 6, 70, false, "x x x x x x" },
        { Grip(), -1, 40, false, "x x x x x x" },
    };
    for (Case c : cases)
    {
        EXPECT_EQ(GuitarTuning::PlaceNote(t, c.string, c.note, c.grip), c.placed) << c.string << " " << c.note;
        EXPECT_EQ(Text(c.grip), c.after) << c.string << " " << c.note;
    }
}

TEST(GuitarGrips, HostileCountsNotesAndTargetsGivePlainAnswers)
{
    struct Case
    {
        std::vector<uint8_t> notes;
        int n;
        float target;
        size_t grips;
    };
    const std::vector<uint8_t> seven(1000, 64);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { { 64 }, -1, 0.0f, 1 },     // below zero counts as none: the unplayed grip
        { seven, 7, 0.0f, 0 },
        { seven, 1000, 0.0f, 0 },
        { { 0 }, 1, 0.0f, 0 },       // wraps far above the neck on every string
        { { 255 }, 1, 0.0f, 0 },
        { { 64 }, 1, nan, 5 },
        { { 64 }, 1, inf, 5 },
        { { 64 }, 1, 1e30f, 5 },     // every cost overflows to the same key
        { { 64 }, 1, 1e7f, 5 },      // keys too large for a step of 0.01
    };
    const std::vector<TrackNote> pins { TrackNote(5, 0) };
    for (const Case& c : cases)
        EXPECT_EQ(Ranked(c.notes, &pins, c.target, c.n).size(), c.grips) << c.n << " " << c.target;
    EXPECT_EQ(Ranked({ 64 }, &pins, nan).begin()->first, -100.0f);

    // Thousands of pins on one position: costs of that size no longer move by 0.01.
    const std::vector<TrackNote> many(3000, TrackNote(3, 9));
    const auto grips = Ranked({ 64, 64 }, &many);
    EXPECT_EQ(grips.size(), 20u);
}
