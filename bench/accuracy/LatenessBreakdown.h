#pragma once
// Where late notes were held. While a piece plays through a rack built into the program (its
// guitar tracker runs the hops on the audio thread), each block's end records which notes every
// step of the tracker's new-note path holds: the primary recognizer's candidate sums, its
// candidate search's best set, that set after the contrast gate and after the holds of new
// notes, its final set, its frame's voices, the expressive stage's voices and the tracker's
// output frame. A played note whose first note-on starts more than 45 ms after its pluck (or
// that starts within 0.5 s of it no more) was held by the first step, in that order, that did
// not hold it by then (a recognizer that reports no new-note path counts as one step up to its
// final set); one that every step held on time was held after the tracker (MIDI). A
// late voice of the expressive stage tells how the stage first took it: on the long spectrum,
// from the secondary recognizer's hint while no young voice of the recognizer offered it, or
// by its fit after the young voice had been offered (and refused) in earlier hops.
#include "bench/accuracy/NoteTranscriptionScore.h"
#include "modules/framework/NoteConversions.h"
#include "tracker/modules/Strandel2Module.h"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace accuracy
{
constexpr double kLateAfter = 0.045;
constexpr double kStartsWithin = 0.5;

enum TracedStep { kCandidateSums, kSearch, kContrastGate, kNewNoteHold, kOnsetGate, kRecognizerFrame,
                  kStageVoices, kTrackerOutput, kTracedSteps };
enum HoldingStep { kHeldOutOfCandidateSums, kHeldBySearch, kHeldByContrastGate, kHeldByNewNoteHold,
                   kHeldByOnsetGate, kHeldByRecognizer, kHeldByNoteState, kHeldOnLongSpectrum, kHeldOnHintPath,
                   kHeldByStageFit, kHeldInHandOver, kHeldAfterTracker, kHoldingSteps };
inline const char* kHoldingStepNames[] = { "candidate sums", "search", "contrast gate", "new-note hold",
                                           "onset gate", "recognizer", "note state", "stage long window",
                                           "stage hint path", "stage fit", "hand-over", "after tracker" };

using NoteSet = std::bitset<128>;

struct HopSnapshot
{
    double time = 0.0; // the end of the block, seconds
    NoteSet holds[kTracedSteps];
    NoteSet young;     // the recognizer's young voices the stage was offered
    int stageChoice = 0;
    int hintNote = -1;
};

inline int NoteOf(float pitch) { return std::isfinite(pitch) && pitch >= 0.0f && pitch < 127.5f ? int(std::lround(pitch)) : -1; }

inline void AddVoices(NoteSet& set, const VoderirFrame& frame)
{
    for (int i = 0; i < frame.voices.LiveCount(); ++i)
        if (const int n = NoteOf(frame.voices.voices[i].Pitch()); n >= 0)
            set.set(size_t(n));
}

inline void AddMask(NoteSet& set, uint64_t mask)
{
    for (int b = 0; b < 64; ++b)
        if ((mask >> b) & 1u)
            set.set(size_t(28 + b));
}

// What the tracker's steps hold after a block; read between blocks, while no hop runs.
inline HopSnapshot Snapshot(Strandel2Module& tracker, double time)
{
    HopSnapshot s;
    s.time = time;
    const HopReport& report = tracker.PrimaryReport();
    for (int n = 0; n < 128; ++n)
        if (report.perNote[n] > 0.0f)
            s.holds[kCandidateSums].set(size_t(n));
    AddMask(s.holds[kSearch], report.searchMask);
    AddMask(s.holds[kContrastGate], report.gatedMask);
    AddMask(s.holds[kNewNoteHold], report.unheldMask);
    AddMask(s.holds[kOnsetGate], report.noteMask);
    AddVoices(s.holds[kRecognizerFrame], tracker.AnalysisFrame());
    if (tracker.GetConfiguration() == Strandel2Module::kExpressive)
    {
        HighwayTrackerModule& stage = tracker.GetExpressiveStage();
        AddVoices(s.holds[kStageVoices], stage.Output());
        for (const HighwayCandidate& c : stage.YoungCandidates())
            if (const int n = NoteOf(HzToPitch(c.frequency)); n >= 0)
                s.young.set(size_t(n));
        s.stageChoice = int(stage.Choice());
        s.hintNote = tracker.GetDFT().hintPitch > 0.0f ? NoteOf(tracker.GetDFT().hintPitch) : -1;
    }
    AddVoices(s.holds[kTrackerOutput], tracker.OutputFrame());
    return s;
}

struct Lateness
{
    int late = 0, laterThan50 = 0, missed = 0;
    int lateBy[kHoldingSteps] = {};
    int missedBy[kHoldingSteps] = {};
};

inline HoldingStep HoldingStepOf(const Note& played, const std::vector<HopSnapshot>& hops, double blockSeconds)
{
    const size_t n = size_t(played.note);
    const double deadline = played.onset + kLateAfter + blockSeconds;
    bool reported[kTracedSteps] = {}, onTime[kTracedSteps] = {};
    for (const HopSnapshot& h : hops)
        for (int s = 0; s < kTracedSteps; ++s)
        {
            reported[s] = reported[s] || h.holds[s].any();
            onTime[s] = onTime[s] || (h.time >= played.onset && h.time <= deadline && h.holds[s][n]);
        }
    const HoldingStep heldBy[kTracedSteps] = { kHeldOutOfCandidateSums,
                                               kHeldBySearch,
                                               kHeldByContrastGate,
                                               kHeldByNewNoteHold,
                                               reported[kSearch] ? kHeldByOnsetGate : kHeldByRecognizer,
                                               kHeldByNoteState,
                                               kHeldByStageFit,
                                               kHeldInHandOver };
    for (int s = 0; s < kTracedSteps; ++s)
    {
        if (!reported[s] || onTime[s])
            continue;
        if (s != kStageVoices)
            return heldBy[s];
        for (const HopSnapshot& h : hops)
            if (h.time >= played.onset && h.holds[kStageVoices][n])
            {
                if (h.stageChoice == 2)
                    return kHeldOnLongSpectrum;
                return !h.young[n] && h.hintNote == played.note ? kHeldOnHintPath : kHeldByStageFit;
            }
        return kHeldByStageFit;
    }
    return kHeldAfterTracker;
}

// Each played note's first note-on of its pitch from 50 ms before its pluck on; late past 45 ms,
// missed when none starts within 0.5 s.
inline Lateness CountLateness(const std::vector<Note>& played, const std::vector<Note>& heard,
                              const std::vector<HopSnapshot>& hops, double blockSeconds)
{
    Lateness l;
    for (const Note& p : played)
    {
        double first = INFINITY;
        for (const Note& h : heard)
            if (h.note == p.note && h.onset >= p.onset - 0.05 && h.onset < first)
                first = h.onset;
        if (first <= p.onset + kLateAfter)
            continue;
        const HoldingStep step = HoldingStepOf(p, hops, blockSeconds);
        if (first <= p.onset + kStartsWithin)
        {
            ++l.late;
            l.laterThan50 += first > p.onset + 0.05 ? 1 : 0;
            ++l.lateBy[step];
        }
        else
        {
            ++l.missed;
            ++l.missedBy[step];
        }
    }
    return l;
}

// One line under the row: no column bars, so a later run's baseline reader passes over it.
inline void PrintLateness(const Lateness& l)
{
    const auto steps = [](const int (&by)[kHoldingSteps]) {
        std::string text;
        for (int s = 0; s < kHoldingSteps; ++s)
            if (by[s] > 0)
                text += (text.empty() ? ": " : ", ") + std::string(kHoldingStepNames[s]) + " " + std::to_string(by[s]);
        return text;
    };
    std::printf("%-11s   late %d (past 50 ms %d)%s; not started in 0.5 s %d%s\n", "", l.late, l.laterThan50,
                steps(l.lateBy).c_str(), l.missed, steps(l.missedBy).c_str());
    std::fflush(stdout);
}
} // namespace accuracy
