// The duophonic stage's candidate step: which sets are candidates, which are dropped or flagged,
// how each links to the last lattice and which set is chosen.
#include "DuoStageSupport.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
// The result is narrowed to float, the precision the stage's fundamentals are held in here, so an
// expected value carries the same rounding as the one put in.
float Hz(float pitch) { return float(PitchToHz(double(pitch))); }

// A stage whose hop spectra are loaded by hand, so the candidate step can run on its own.
struct CandidateBench
{
    // The note range 28 to 100 is wide enough for the pitches used here; the rate decides which
    // bin a pitch falls on. No hop is run: a test loads spectra, sets histories and lattices by
    // hand, then calls one candidate method at a time.
    explicit CandidateBench(double rate) : duo(28, 100, rate) {}

    // Both spectra get the same content, so a test need not care which of the two a candidate is
    // scored on.
    void Load(const HandSpectrum& s) { duo.Load(s, s); }
    FinalTracker3State& St() { return duo.stage.State(); }
    double Salience(PitchSet p) { return duo.stage.Salience(St(), p); }
    // The history lives in the per-note table, so a fractional pitch goes to its nearest note:
    // 57.4 writes entry 57. The rounded pitch must be a valid index.
    void History(float pitch, float length) { St().entries[int(std::lround(pitch))].smoothedChainLength = length; }
    static void Put(NoteSetLattice& l, PitchSet set, float score) { PutSet(l, set, score); }
    // Runs the link step on one candidate with a salience of the caller's choosing, against
    // whatever the state's three lattices hold. Null means that the candidate was dropped or found
    // no predecessor. The pointer leads into the bench's own lattice, so use it before the next
    // call; LinkCandidates has to start that lattice afresh, because one test expects null right
    // after a hit for the same set.
    const LatticeEntry* Link(PitchSet c, float salience)
    {
        CandidateNoteSets m;
        *m.FindOrCreate(c) = salience;
        duo.stage.LinkCandidates(St(), m, linked);
        return linked.FindEntry(c);
    }

    DuoStage duo;
    NoteSetLattice linked;
};

// Pitch 57 (220 Hz) on bin 20, so its harmonics lie on bins.
const double kRate = RateForBin(220.0, 20);
// At 11 Hz per bin the eight harmonics sit on bins 20, 40, up to 160. A caller may add a second
// series to the returned spectrum, for example bin 10 for pitch 45 (110 Hz).
HandSpectrum ToneOf57() { return HandSpectrum().Harmonics(20, 8, 0.01f); }
}

TEST(FinalTracker3Lattice, TheFirstHopChoosesSilenceAndASteadyToneThenWins)
{
    DuoStage duo(40, 90, kRate);
    ASSERT_TRUE(duo.Hop(ToneOf57()));
    const NoteSetLattice& now = duo.State().latticeNow;
    // However strong the tone is, the first hop leaves silence with score 0 as the only entry.
    // That entry matters later, since silence is a predecessor a single pitch can link to but a
    // pair cannot.
    ASSERT_EQ(now.size(), 1);
    EXPECT_TRUE(now[0].set.empty());
    EXPECT_EQ(now[0].score, 0.0f);
    EXPECT_EQ(duo.stage.Working().voices.numVoices, 0);

    // Twelve more hops leave ample time for the tone to win. Only the last frame is checked, so
    // the hop in which the voice first appears is not fixed here.
    for (int hop = 0; hop < 12; ++hop)
        duo.Hop(ToneOf57());
    const VoderirFrame::VoiceVector& v = duo.stage.Working().voices;
    ASSERT_EQ(v.numVoices, 1);
    EXPECT_NEAR(v.voices[0].Pitch(), 57.0f, 0.1f);
    EXPECT_EQ(v.voices[0].note, 57);
}

TEST(FinalTracker3Lattice, PairsOfEqualSumAreOneCandidateAndEveryRuleAddsItsSets)
{
    // Fundamentals and energies are written straight into the strongest notes, so no chain search
    // has to find them; the spectrum only supplies saliences. Each best note has the other as its
    // rival, which forms the pair twice, as {50, 52} and {52, 50}, both with sum 102.
    CandidateBench b(kRate);
    b.Load(ToneOf57().Harmonics(19, 8, 0.01f));
    StrongestNotes& sn = b.St().strongest;
    sn.best1 = { 1.0f, Hz(50.0f) };
    sn.rivalsOfBest1[0] = { 0.05f, Hz(52.0f) };
    sn.best2 = { 0.5f, Hz(52.0f) };
    sn.rivalsOfBest2[0] = { 0.05f, Hz(50.0f) };
    sn.rivalsOfBest2[1] = { 0.01f, Hz(57.0f) }; // too little energy: no pairs with it
    CandidateNoteSets m;
    b.duo.stage.FormCandidates(b.St(), m);
    // Silence, {50}, {52}, and the pair once, keeping the set first inserted.
    ASSERT_EQ(m.size(), 4);
    EXPECT_TRUE(m[0].set.empty());
    // Silence carries a small fixed score of its own, as no harmonics could give it one.
    EXPECT_FLOAT_EQ(m[0].score, 0.1f);
    const ScoredPitchSet& pair = m[3];
    ASSERT_EQ(pair.set.size(), 2);
    EXPECT_FLOAT_EQ(pair.set[0], HzToPitch(Hz(50.0f)));
    // Set and score come from different insertions. {50, 52} went in first and stays as the set,
    // while the later {52, 50} found the same key and overwrote the score, so the expected
    // salience is asked in that second order.
    EXPECT_FLOAT_EQ(pair.score, float(b.Salience({ HzToPitch(Hz(52.0f)), HzToPitch(Hz(50.0f)) })));
    // Above 110 Hz a lone strong note is scored on the short spectrum and its regions.
    EXPECT_FLOAT_EQ(m[1].score, float(FinalTracker3Module::NoteSetSalience(kRate, m[1].set, b.St().s2, b.St().r2)));

    // Both rivals above the bar add the second pair and the pair of rivals.
    sn.rivalsOfBest2[1].energy = 0.03f;
    // 0.03 clears the energy bar where 0.01 did not. The four earlier sets are joined by {52, 57}
    // with sum 109 and the rivals' own pair {50, 57} with sum 107, which makes six.
    b.duo.stage.FormCandidates(b.St(), m);
    EXPECT_EQ(m.size(), 6);
    // The best carried single and the sets scoring at least the second best come along.
    CandidateBench::Put(b.St().latticeNow, { 57.0f }, 2.0f);
    // The sum 103 is shared with no other candidate, so finding it proves that this set was
    // carried over. The second best score is 2, which lets in {45, 58} at 3 and {57} at 2 and
    // leaves {40} at 1 out.
    CandidateBench::Put(b.St().latticeNow, { 45.0f, 58.0f }, 3.0f);
    CandidateBench::Put(b.St().latticeNow, { 40.0f }, 1.0f);
    b.duo.stage.FormCandidates(b.St(), m);
    EXPECT_NE(m.Find({ 57.0f }), nullptr);
    EXPECT_NE(m.Find({ 45.0f, 58.0f }), nullptr);
    EXPECT_EQ(m.Find({ 40.0f }), nullptr);
}

TEST(FinalTracker3Lattice, APairWhosePitchHasNoChainHistoryIsDroppedWhenThatPitchAloneScoresMore)
{
    CandidateBench b(kRate);
    b.Load(ToneOf57());
    const PitchSet pair { 45.0f, 57.0f };
    // The pair is its own predecessor and 45 has history, so nothing but the rule for pitch 57 can
    // keep it from linking.
    CandidateBench::Put(b.St().latticeNow, pair, 1.0f);
    b.History(45.0f, 2.0f);
    const double alone = b.Salience({ 57.0f });
    ASSERT_GT(alone, 0.0);
    struct Case
    {
        float history, salience;
        bool linked;
    };
    // With history 0.5 the pair is dropped at a salience equal to that of 57 alone and kept at 1.3
    // times it, so the margin lies between the two. With history 1.0 the same low salience is
    // enough.
    for (const Case& c : { Case { 0.5f, float(alone), false }, Case { 1.0f, float(alone), true },
                           Case { 0.5f, float(1.3 * alone), true } })
    {
        SCOPED_TRACE(c.history);
        b.History(57.0f, c.history);
        EXPECT_EQ(b.Link(pair, c.salience) != nullptr, c.linked);
    }
}

TEST(FinalTracker3Lattice, FlagsForAWeakFundamentalShareAndForStrongerRelatives)
{
    {
        CandidateBench b(kRate);
        b.Load(ToneOf57());
        EXPECT_FALSE(b.duo.stage.FlagsCandidate(b.St(), { 57.0f }));
        // Bin 20 stays empty: the peaks go on bins 40, 60, 80, 120 and 160, so pitch 57 has
        // harmonics but no share at its fundamental.
        HandSpectrum thin;
        for (int k : { 2, 3, 4, 6, 8 })
            thin.Peak(20 * k, 0.01f);
        b.Load(thin);
        EXPECT_TRUE(b.duo.stage.FlagsCandidate(b.St(), { 57.0f }));
        EXPECT_TRUE(b.duo.stage.FlagsCandidate(b.St(), { 45.0f, 57.0f })) << "one flagged pitch flags the set";
    }
    {
        // Pitch 60 is the third harmonic of 41: the median of 53, 48 and 41 outscores it.
        CandidateBench b(RateForBin(Hz(41.0f), 8));
        b.Load(HandSpectrum().Harmonics(8, 11, 0.01f));
        const double own = b.Salience({ 60.0f });
        // The lower relatives lie 7, 12 and 19 semitones down: 53, 48 and 41. A median above the
        // pitch's own salience means that at least two of the three beat it, so one strong
        // relative is not enough.
        ASSERT_GT(Median3(float(b.Salience({ 53.0f })), float(b.Salience({ 48.0f })), float(b.Salience({ 41.0f }))),
                  own);
        EXPECT_TRUE(b.duo.stage.FlagsCandidate(b.St(), { 60.0f }));
        EXPECT_FALSE(b.duo.stage.FlagsCandidate(b.St(), { 41.0f }));
    }
    {
        // Pitch 46 is the third harmonic of 27, but 27 lies below the lower test's reach: only
        // 53, 58 and 65 are asked, and they score less.
        CandidateBench b(RateForBin(Hz(27.0f), 4));
        b.Load(HandSpectrum().Harmonics(4, 11, 0.01f));
        const double own = b.Salience({ 46.0f });
        // This guard shows that 39, 34 and 27 would have flagged pitch 46 had they been asked. The
        // unflagged result therefore proves that the lower test was skipped, not that it passed.
        ASSERT_GT(Median3(float(b.Salience({ 39.0f })), float(b.Salience({ 34.0f })), float(b.Salience({ 27.0f }))),
                  own);
        ASSERT_LE(Median3(float(b.Salience({ 53.0f })), float(b.Salience({ 58.0f })), float(b.Salience({ 65.0f }))),
                  own);
        EXPECT_FALSE(b.duo.stage.FlagsCandidate(b.St(), { 46.0f }));
    }
}

TEST(FinalTracker3Lattice, AfterALowerTestThatPassesTheUpperRelativesAreAsked)
{
    // Pitch 60 with harmonics 1, 5 and 7 of its own, under full tones a fifth and a twelfth above.
    const double rate = 44100.0;
    CandidateBench b(rate);
    HandSpectrum s;
    // At 44100 Hz the harmonics miss the bin centres, so each goes to the nearest bin: 261.63 Hz
    // lies at 24.3 and lands on bin 24.
    const auto tone = [&](float pitch, std::initializer_list<int> harmonics, float magnitude) {
        for (int k : harmonics)
            s.Peak(int(std::lround(double(k) * Hz(pitch) * 4096.0 / rate)), magnitude);
    };
    tone(60.0f, { 1, 5, 7 }, 0.0025f);
    tone(67.0f, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 0.01f);
    tone(79.0f, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 0.01f);
    b.Load(s);
    const float own = float(b.Salience({ 60.0f }));
    ASSERT_LE(Median3(float(b.Salience({ 53.0f })), float(b.Salience({ 48.0f })), float(b.Salience({ 41.0f }))), own);
    // The upper relatives are 60 plus 7, 12 and 19. Tones on 67 and 79 make two of them strong,
    // which lifts the median whatever 72 scores. The guard before this one rules out the lower
    // relatives as the cause of the flag.
    ASSERT_GT(Median3(float(b.Salience({ 67.0f })), float(b.Salience({ 72.0f })), float(b.Salience({ 79.0f }))), own);
    EXPECT_TRUE(b.duo.stage.FlagsCandidate(b.St(), { 60.0f }));
}

TEST(FinalTracker3Lattice, CandidatesLinkByTheirSizesPitchesHistoryAndNovelty)
{
    struct Case
    {
        const char* name;
        std::vector<PitchSet> predecessors; // each scored 5
        PitchSet candidate;
        bool linked;
        PitchSet expectedPredecessor;
        float weight;
    };
    // The empty set serves both as the silent predecessor and as a filler where no link is
    // expected.
    const PitchSet none;
    const Case cases[] = {
        { "single to silence", { none }, { 57.0f }, true, none, 1.0f },
        { "single to a pair holding it", { { 45.0f, 57.0f } }, { 57.0f }, true, { 45.0f, 57.0f }, 1.0f },
        { "single to a near single", { { 57.4f } }, { 57.0f }, true, { 57.4f }, 1.0f },
        { "single not to a far single", { { 57.6f } }, { 57.0f }, false, none, 0.0f },
        { "pair never to silence", { none }, { 45.0f, 57.0f }, false, none, 0.0f },
        { "pair to itself, seen in one lattice", { { 45.0f, 57.0f } }, { 45.0f, 57.0f }, true, { 45.0f, 57.0f },
          float(1.0 / std::sqrt(2.0)) },
        { "pair bringing a new pitch", { { 45.0f } }, { 45.0f, 57.0f }, true, { 45.0f }, float(1.0 / std::sqrt(3.0)) },
        { "equal totals: the larger sum", { { 57.2f }, { 57.3f } }, { 57.0f }, true, { 57.3f }, 1.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CandidateBench b(kRate);
        b.Load(ToneOf57().Harmonics(10, 8, 0.01f));
        // Full histories here, and the check below that the candidate is unflagged, switch off the
        // other reasons for dropping it, so each row tests only the choice of predecessor and its
        // weight.
        b.History(45.0f, 2.0f);
        b.History(57.0f, 2.0f);
        for (const PitchSet& p : c.predecessors)
            CandidateBench::Put(b.St().latticeNow, p, 5.0f);
        ASSERT_FALSE(b.duo.stage.FlagsCandidate(b.St(), c.candidate));
        const LatticeEntry* e = b.Link(c.candidate, 2.0f);
        ASSERT_EQ(e != nullptr, c.linked);
        if (e == nullptr)
            continue;
        EXPECT_EQ(e->predecessor.Sum(), c.expectedPredecessor.Sum());
        // Predecessor's score plus weighted salience: a pair seen in one lattice gets 5 + 2 /
        // sqrt(2), about 6.41, and a pair with a new pitch 5 + 2 / sqrt(3), about 6.15. Singles in
        // the table count in full.
        EXPECT_FLOAT_EQ(e->score, 5.0f + 2.0f * c.weight);
    }
}

TEST(FinalTracker3Lattice, NoHistoryOrAFlagKeepsANovelSingleOutAndAPairSeenThreeTimesLinksAtFullWeight)
{
    CandidateBench b(kRate);
    b.Load(ToneOf57().Harmonics(10, 8, 0.01f));
    CandidateBench::Put(b.St().latticeNow, {}, 5.0f);
    b.History(57.0f, 0.9f);
    EXPECT_EQ(b.Link({ 57.0f }, 2.0f), nullptr) << "no chain history";
    // A smoothed length of exactly 1.0 already counts as history.
    b.History(57.0f, 1.0f);
    EXPECT_NE(b.Link({ 57.0f }, 2.0f), nullptr);
    HandSpectrum thin;
    for (int k : { 2, 3, 4, 6, 8 })
        thin.Peak(20 * k, 0.01f);
    // The history of 1.0 stays in place, so only the flag raised by the missing fundamental can
    // stop the link this time.
    b.Load(thin);
    EXPECT_EQ(b.Link({ 57.0f }, 2.0f), nullptr) << "flagged and novel";

    CandidateBench three(kRate);
    three.Load(ToneOf57().Harmonics(10, 8, 0.01f));
    three.History(45.0f, 2.0f);
    three.History(57.0f, 2.0f);
    // The stored pitches are 0.1 semitone off the candidate's and still count as the same. Being
    // found in all three lattices brings the weight to 1, so the score is 5 + 2 = 7.
    for (NoteSetLattice* l : { &three.St().latticeTwoBack, &three.St().latticeOneBack, &three.St().latticeNow })
        CandidateBench::Put(*l, { 45.1f, 57.1f }, 5.0f);
    const LatticeEntry* e = three.Link({ 45.0f, 57.0f }, 2.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->score, 7.0f);
}

TEST(FinalTracker3Lattice, TheChoiceTakesTheLargestScoreAndTheLargerSumOnTiesThenRotates)
{
    auto state = std::make_unique<FinalTracker3State>();
    FinalTracker3State& st = *state;
    CandidateBench::Put(st.latticeOneBack, { 40.0f }, 1.0f);
    CandidateBench::Put(st.latticeNow, { 41.0f }, 1.0f);
    NoteSetLattice n;
    CandidateBench::Put(n, {}, 3.0f);
    CandidateBench::Put(n, { 50.0f }, 3.0f);
    CandidateBench::Put(n, { 45.0f }, 2.0f);
    // Silence and {50} tie at 3, and the larger sum, 50 against 0, decides. {45} has too low a
    // score for its sum to matter.
    const PitchSet chosen = FinalTracker3Module::ChooseAndRotate(st, n);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], 50.0f);
    EXPECT_EQ(st.latticeTwoBack.size(), 1);
    EXPECT_EQ(st.latticeTwoBack[0].set.Sum(), 40.0f);
    EXPECT_EQ(st.latticeOneBack[0].set.Sum(), 41.0f);
    // All three sets are kept, not just the chosen one, so the next hop can link to a set that
    // lost this time.
    EXPECT_EQ(st.latticeNow.size(), 3);

    // All scores zero: silence alone, scored 0.
    NoteSetLattice zero;
    CandidateBench::Put(zero, {}, 0.0f);
    CandidateBench::Put(zero, { 50.0f }, 0.0f);
    EXPECT_TRUE(FinalTracker3Module::ChooseAndRotate(st, zero).empty());
    // The two zero-scored entries are replaced by one silent entry, which leaves the next hop a
    // predecessor to start from.
    ASSERT_EQ(st.latticeNow.size(), 1);
    EXPECT_TRUE(st.latticeNow[0].set.empty());
    EXPECT_EQ(st.latticeNow[0].score, 0.0f);
}

TEST(FinalTracker3Lattice, LatticeHasPitchesWithinHalfASemitoneOfAnyStoredSet)
{
    NoteSetLattice l;
    // An empty set has no pitch that could be missing, so even an empty lattice holds it.
    EXPECT_TRUE(FinalTracker3Module::LatticeHasPitches(l, {}));
    EXPECT_FALSE(FinalTracker3Module::LatticeHasPitches(l, { 50.0f }));
    CandidateBench::Put(l, { 50.0f }, 1.0f);
    CandidateBench::Put(l, { 45.0f, 57.0f }, 1.0f);
    // Each pitch is looked up on its own across all sets: 50.4 is matched by {50} and 56.6 by the
    // 57 of the other set.
    EXPECT_TRUE(FinalTracker3Module::LatticeHasPitches(l, { 50.4f, 56.6f }));
    // A distance of exactly 0.5 is already too far.
    EXPECT_FALSE(FinalTracker3Module::LatticeHasPitches(l, { 50.5f }));
    // One match does not suffice: 45 is stored, but 52 is two semitones from its nearest
    // neighbour, 50.
    EXPECT_FALSE(FinalTracker3Module::LatticeHasPitches(l, { 45.0f, 52.0f }));
}
