#include "tracker/frontend/NoteStateUpdate.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/FixedList.h"
#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/SalienceRecordOperations.h"
#include "tracker/frontend/StringAssignment.h"
#include "tracker/frontend/TemporalTracking.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Voice = VoderirFrame::Voice;

namespace
{
constexpr float kNearTolerance = 0.04f;  // about 0.68 semitone
constexpr float kAnyTolerance = 5000.0f; // every slot qualifies
constexpr float kNoSalience = -10000.0f;
constexpr int32_t kRefineSamples = 512;
constexpr float kRefineBound = 100000.0f;
constexpr int32_t kRestartAgeLimit = 10;
constexpr float kStrikeLevel = 100.0f;
constexpr float kPolyphonicTonalValue = -5.0f;
constexpr int32_t kHoldAttackUntilAge = 5;
// A voice whose note leaves the set is held over this many hops before it ends: a hypothesis
// lost for a hop or two while the string still rings is the same note, not a new pluck.
constexpr uint8_t kHeldOverHops = 2;
// A string struck again while it rings at least doubles the power at its partials; another
// string's attack leaks far less into them.
constexpr float kRestrikeGrowth = 2.0f;

// Measured pitches by MIDI note, for the notes that have one.
struct NoteMap
{
    bool has[kSaliencePitches] = {};
    float pitch[kSaliencePitches] = {};

    void Set(int32_t note, float value)
    {
        if (!IsSaliencePitch(note))
            return;
        has[note] = true;
        pitch[note] = value;
    }
    bool Has(int32_t note) const { return IsSaliencePitch(note) && has[note]; }
    float At(int32_t note) const { return Has(note) ? pitch[note] : 0.0f; }
};

bool InSet(uint64_t noteSet, int32_t note) { return (noteSet & NoteBit(note)) != 0; }

float SalienceAt(const SalienceRecord& record, int32_t slot)
{
    return IsSaliencePitch(slot) ? record.salience[slot] : kNoSalience;
}

float RefinedPitch(const GuitarSpectrumProcessor* processor, int32_t sampleRate, float pitch)
{
    const float rate = float(sampleRate);
    const float period = rate / float(PitchToHz(pitch));
    return HzToPitch(rate / RefinePeriod(processor, period));
}

int AgeLimit(const Voice& voice) { return std::min(voice.age, kRestartAgeLimit); }

bool StruckAgain(const uint8_t* noteAges, int32_t note, const Voice& voice)
{
    return IsSaliencePitch(note) && int(noteAges[note]) < AgeLimit(voice);
}

// The onset tests fired on the note's own partials after the voice started (its age counts the
// hops since its first one), and their power grew as at a pluck. Without continuity every
// restart counts as plucked.
bool PluckedSinceStart(const NoteContinuity* continuity, int32_t note, const Voice& voice)
{
    return continuity == nullptr
           || (IsSaliencePitch(note) && int(continuity->hopsSincePluck[note]) < voice.age
               && continuity->growth[note] >= kRestrikeGrowth);
}

struct Working
{
    NoteMap continuing;
    NoteMap starting;
    bool restart[kSaliencePitches] = {};
    float tonal = 0.0f;
};

// A note starts in this hop that no voice sounds, or the onset tests fired on some pitch within
// the hops a voice may be held over: a string was plucked, whose attack may hide the others.
bool AnotherStringPlucked(const NoteContinuity& continuity, const Working& w)
{
    for (int32_t k = kLowestAnalysedPitch; k <= kHighestAnalysedPitch; ++k)
        if (w.starting.Has(k) || continuity.hopsSincePluck[k] <= kHeldOverHops)
            return true;
    return false;
}

// Two notes share a partial among their first eight (within a quarter of a semitone).
bool SharePartials(int32_t a, int32_t b)
{
    const double fa = PitchToHz(double(a)), fb = PitchToHz(double(b));
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j)
            if (std::fabs(double(i) * fa / (double(j) * fb) - 1.0) < 0.0145)
                return true;
    return false;
}

// A note that no voice sounded before this pluck, plucked at least as recently as this one and
// sharing partials with it, raised this note's partials too: it is that string's pluck, not
// this one's.
bool PluckOfAnotherString(const NoteContinuity* continuity, const Working& w, const VoderirFrame::VoiceVector& voices,
                          int32_t note)
{
    if (continuity == nullptr || !IsSaliencePitch(note))
        return false;
    const uint8_t own = continuity->hopsSincePluck[note];
    for (int32_t k = kLowestAnalysedPitch; k <= kHighestAnalysedPitch; ++k)
    {
        if (k == note || continuity->hopsSincePluck[k] > own || !SharePartials(k, note))
            continue;
        bool sounded = false;
        for (int i = 0, n = voices.LiveCount(); i < n; ++i)
            sounded = sounded || (voices.voices[i].note == k && voices.voices[i].age > int(continuity->hopsSincePluck[k]));
        if (w.starting.Has(k) || (voices.HasNote(k) && !sounded))
            return true;
    }
    return false;
}

float Fraction(float x) { return x - std::floor(x + 0.5f); }

// Whether the voice's pitch history shows that its note moved to another fret (or was played
// anew) rather than bent: a jump of more than 1.67 semitones from any pitch 2..7 hops back, or a
// steady step by whole semitones; a step 5..7 hops back counts only when the tonal value dipped
// since.
bool FretChanged(const Voice& voice, float u, float tonal)
{
    const VoderirFrame::History& pitch = voice.pitchHistory;
    const VoderirFrame::History& fourth = voice.fourthHistory;
    const float v = std::fabs(u - pitch.Ago(0));
    bool jump = false;
    for (int k = 2; k <= 7; ++k)
    {
        const float e = std::fabs(pitch.Ago(k) - u);
        if (e > 1.67f)
        {
            jump = true;
            continue;
        }
        const bool steadyStep = e > 0.8f && std::fabs(pitch.Ago(k) - pitch.Ago(k + 1)) < 0.2f && v < 0.2f
                                && std::fabs(Fraction(pitch.Ago(k)) - Fraction(u)) < 0.2f;
        if (!steadyStep)
            continue;
        if (k < 5)
        {
            jump = true;
            continue;
        }
        float lowest = fourth.Ago(1);
        for (int j = 2; j < k; ++j)
            lowest = std::min(lowest, fourth.Ago(j));
        const double quotient = double(lowest) / double(std::max(tonal, fourth.Ago(k)));
        if (quotient < 0.8)
            jump = true;
    }
    return jump;
}

void PolyphonicPath(Working& w, const VoderirFrame::VoiceVector& voices, uint64_t noteSet, const uint8_t* noteAges,
                    int32_t modeB, const SalienceRecord& record, int32_t sampleRate,
                    const GuitarSpectrumProcessor* processor, NoteContinuity* continuity)
{
    const int count = voices.LiveCount();
    for (int i = 0; i < count; ++i)
    {
        const int32_t n = voices.voices[i].note;
        if (!InSet(noteSet, n))
            continue;
        float measured = MatchPitchToSalience(record, float(n), kNearTolerance).pitch;
        if (count == 1)
            measured = RefinedPitch(processor, sampleRate, measured);
        w.continuing.Set(n, measured);
    }
    for (int32_t k = kLowestAnalysedPitch; k <= kHighestAnalysedPitch; ++k)
        if (InSet(noteSet, k) && !w.continuing.Has(k))
            w.starting.Set(k, MatchPitchToSalience(record, float(k), kNearTolerance).pitch);
    w.tonal = kPolyphonicTonalValue;
    for (int i = 0; i < count; ++i)
    {
        const Voice& voice = voices.voices[i];
        const int32_t n = modeB > 0 ? RoundPitch(voice.Pitch()) : voice.note;
        if (n >= kLowestAnalysedPitch && InSet(noteSet, n) && StruckAgain(noteAges, n, voice)
            && IsSaliencePitch(voice.note) && PluckedSinceStart(continuity, n, voice)
            && !PluckOfAnotherString(continuity, w, voices, n))
            w.restart[voice.note] = true;
    }
    if (continuity == nullptr)
        return;
    continuity->heldOver = 0;
    const bool plucked = AnotherStringPlucked(*continuity, w);
    for (int i = 0; i < count; ++i)
    {
        const Voice& voice = voices.voices[i];
        if (!IsSaliencePitch(voice.note))
            continue;
        uint8_t& missed = continuity->missedHops[voice.note];
        if (InSet(noteSet, voice.note))
            missed = 0;
        else if (plucked && missed < kHeldOverHops)
        {
            ++missed;
            w.continuing.Set(voice.note, voice.Pitch());
            continuity->heldOver |= NoteBit(voice.note);
        }
    }
}

void MonophonicPath(Working& w, VoderirFrame::VoiceVector& voices, int32_t n, const uint8_t* noteAges,
                    const SalienceRecord& record, int32_t sampleRate, const GuitarSpectrumProcessor* processor)
{
    const Voice* nearest = voices.FindNearestVoice(float(n));
    if (nearest == nullptr)
    {
        const float p = MatchPitchToSalience(record, float(n), kAnyTolerance).pitch;
        const float start = p > 0.0f ? p : float(n);
        w.starting.Set(n, start);
        w.tonal = ExplainedPeakContrast(record, NoteBit(RoundPitch(start)));
        return;
    }
    const Voice& voice = *nearest;
    float u = MatchPitchToSalience(record, voice.Pitch(), kNearTolerance).pitch;
    if (std::fabs(u - float(n)) > 4.0f)
        u = 0.0f;
    else
        u = RefinedPitch(processor, sampleRate, u);
    const float wide = MatchPitchToSalience(record, float(n), kAnyTolerance).pitch;
    w.tonal = ExplainedPeakContrast(record, NoteBit(RoundPitch(u > 0.0f ? u : wide)));

    if (StruckAgain(noteAges, n, voice))
        w.starting.Set(n, wide);
    else if (FretChanged(voice, u, w.tonal))
        w.starting.Set(n, u);
    else
        w.continuing.Set(voice.note, u > 0.0f ? u : wide);
}

// Voices whose note does not go on end, by ascending id.
bool EndVoices(VoderirFrame::VoiceVector& voices, const NoteMap& continuing)
{
    FixedList<int32_t, VoderirFrame::maxVoices> ended;
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
        if (!continuing.Has(voices.voices[i].note))
            ended.push_back(voices.voices[i].id);
    StableSortSmall(ended.begin(), ended.end(), [](int32_t a, int32_t b) { return a < b; });
    for (int32_t id : ended)
        voices.RemoveVoice(id);
    return !ended.empty();
}

// The salience slot next to the rounded pitch that holds the most salience.
int32_t HarmonicSlot(const SalienceRecord& record, float pitch)
{
    const int32_t k = RoundPitch(pitch);
    const float below = SalienceAt(record, k - 1), here = SalienceAt(record, k), above = SalienceAt(record, k + 1);
    if (below > std::max(here, above))
        return k - 1;
    if (above > here)
        return k + 1;
    return k;
}

void ContinueVoices(VoderirFrame::VoiceVector& voices, const Working& w, double binWidth,
                    const SalienceRecord& record)
{
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
    {
        Voice& voice = voices.voices[i];
        voice.pitchHistory.Push(w.continuing.At(voice.note));
        voice.fourthHistory.Push(w.tonal);
        const int32_t slot = HarmonicSlot(record, voice.Pitch());
        const float f0 = IsSaliencePitch(slot) ? record.bestF0[slot] * float(binWidth) : 0.0f;
        for (int h = 1; h <= VoderirFrame::numHarmonics; ++h)
            voice.harmonics[h - 1].frequency = double(float(h) * f0);
    }
}

bool StartVoices(VoderirFrame::VoiceVector& voices, const Working& w)
{
    bool changed = false;
    for (int32_t k = kLowestAnalysedPitch; k <= kHighestAnalysedPitch; ++k)
    {
        if (!w.starting.Has(k) && !w.restart[k])
            continue;
        if (w.restart[k])
            for (int i = 0, n = voices.LiveCount(); i < n; ++i)
                if (voices.voices[i].note == k)
                {
                    voices.RemoveVoiceAt(i);
                    break;
                }
        if (voices.LiveCount() >= VoderirFrame::maxVoices)
            continue;
        Voice* voice = voices.AddVoice(Voice(NextVoiceId++, k, kStrikeLevel, float(k), false, 0));
        voice->age = 0;
        changed = true;
    }
    return changed;
}

void AssignVoiceStrings(VoderirFrame::VoiceVector& voices)
{
    FixedList<int32_t, VoderirFrame::maxVoices> notes;
    const int count = voices.LiveCount();
    for (int i = 0; i < count; ++i)
        notes.push_back(voices.voices[i].note);
    StableSortSmall(notes.begin(), notes.end(), [](int32_t a, int32_t b) { return a < b; });
    FixedList<int32_t, VoderirFrame::maxVoices> distinct;
    for (int32_t n : notes)
        if (distinct.empty() || distinct[distinct.size() - 1] != n)
            distinct.push_back(n);
    int32_t strings[kGuitarStrings];
    AssignStrings(distinct.begin(), distinct.size(), strings);
    for (int i = 0; i < count; ++i)
        for (int s = kGuitarStrings - 1; s >= 0; --s)
            if (strings[s] == voices.voices[i].note)
            {
                voices.voices[i].tag = s;
                break;
            }
}

void UpdateLevels(VoderirFrame::VoiceVector& voices, int32_t modeA, const float (*harmonicLevels)[kSalienceHarmonics])
{
    for (int i = 0, n = voices.LiveCount(); i < n; ++i)
    {
        Voice& voice = voices.voices[i];
        const int32_t row = modeA != 0 ? RoundPitch(voice.Pitch()) : voice.note;
        if (!IsSaliencePitch(row))
            continue;
        float sum = 0.0f;
        for (int h = 1; h <= VoderirFrame::numHarmonics; ++h)
        {
            const float u = harmonicLevels[row][h];
            float& s = voice.harmonics[h - 1].smoothedAmplitude;
            if (voice.age <= 1)
                s = u;
            else if (voice.age <= kHoldAttackUntilAge)
                s = std::max(s, u);
            else
                s = std::max(0.9f * s, std::min(s, u));
            sum += s;
        }
        const float level = 10.0f * sum;
        voice.levelHistory.Push(level);
        if (voice.age == 1)
            voice.strike = level;
    }
}
} // namespace

NoteContinuity::NoteContinuity() { Reset(); }

void NoteContinuity::Reset()
{
    std::fill(std::begin(hopsSincePluck), std::end(hopsSincePluck), kNoPluck);
    std::fill(std::begin(missedHops), std::end(missedHops), uint8_t(0));
}

void CountHopsSincePluck(const int32_t* countdownBefore, const int32_t* countdownAfter, uint8_t* hopsSincePluck)
{
    for (int32_t p = 0; p < kSaliencePitches; ++p)
    {
        // The tests count the countdown down by one before they fire and set it full again.
        const bool ranOut = countdownBefore[p] <= 1;
        if (ranOut && countdownAfter[p] == kOnsetCountdownHops)
            hopsSincePluck[p] = 0;
        else if (hopsSincePluck[p] < NoteContinuity::kNoPluck)
            ++hopsSincePluck[p];
    }
}

int32_t RoundPitch(float x)
{
    if (!(x > -1.0e6f && x < 1.0e6f))
        return -1000000;
    return int32_t(std::floor(x + 0.5f));
}

MatchedPitch MatchPitchToSalience(const SalienceRecord& record, float pitch, float tolerance)
{
    const int32_t k = RoundPitch(pitch);
    const float expected = float(PitchToHz(pitch));
    bool found = false;
    float best = 0.0f, chosen = 0.0f;
    const int32_t slots[3] = {k, k + 1, k - 1};
    for (int i = 0; i < 3; ++i)
    {
        const int32_t c = slots[i];
        if (!IsSaliencePitch(c))
            continue;
        const float f = record.bestF0[c] * record.binWidth;
        if (!(tolerance > std::fabs(1.0f - f / expected)))
            continue;
        if (i == 0 || record.salience[c] > best)
        {
            best = record.salience[c];
            chosen = f;
            found = true;
        }
    }
    if (!found || chosen == 0.0f)
        return {};
    return {HzToPitch(chosen), best};
}

namespace
{
// The squared differences between the 512 newest samples of x (n long) and the samples lag
// before them, summed in sample order.
float LagDistance(const float* x, int32_t n, int32_t lag)
{
    float distance = 0.0f;
    for (int32_t i = 0; i < kRefineSamples; ++i)
    {
        const float d = x[n - 1 - i] - x[n - 1 - i - lag];
        distance += d * d;
    }
    return distance;
}

// LagDistance for lag .. lag + 3 at once, each sum in the same order (the same result, bit for
// bit); x must hold lag + 3 + 512 samples.
void FourLagDistances(const float* x, int32_t n, int32_t lag, float* out)
{
#if defined(__SSE2__)
    __m128 sum = _mm_setzero_ps(); // lanes: lag + 3, lag + 2, lag + 1, lag
    for (int32_t i = 0; i < kRefineSamples; ++i)
    {
        const __m128 d = _mm_sub_ps(_mm_set1_ps(x[n - 1 - i]), _mm_loadu_ps(x + (n - 1 - i - lag - 3)));
        sum = _mm_add_ps(sum, _mm_mul_ps(d, d));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, sum);
    for (int k = 0; k < 4; ++k)
        out[k] = lanes[3 - k];
#else
    for (int k = 0; k < 4; ++k)
        out[k] = LagDistance(x, n, lag + k);
#endif
}
} // namespace

float RefinePeriod(const GuitarSpectrumProcessor* processor, float period, float reach)
{
    if (processor == nullptr || !(period > 0.0f) || !std::isfinite(period))
        return period;
    const AlignedFloatBuffer& history = processor->stft->History();
    const int32_t n = int32_t(history.count);
    const auto periods = int32_t(0.5f * float(n) / (1.02f * period));
    if (periods == 0)
        return period;
    const float length = float(periods) * period;
    const int32_t centre = int32_t(std::floor(length + 0.5f));
    // A wider search stops short of the neighbouring multiples of the period.
    const float span = reach > 0.02f ? std::min(reach * length, 0.4f * period) : reach * length;
    const int32_t spread = int32_t(std::floor(span + 0.5f));
    const float* x = history.data();
    float bestDistance = kRefineBound;
    int32_t bestLag = 0;
    // Lags beyond n - 512 would reach before the history's first sample.
    const int32_t lastLag = std::min(centre + spread, n - kRefineSamples);
    const auto consider = [&](int32_t lag, float distance) {
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestLag = lag;
        }
    };
    int32_t lag = std::max(centre - spread, 1);
    for (; lag + 3 <= lastLag; lag += 4)
    {
        float distances[4];
        FourLagDistances(x, n, lag, distances);
        for (int k = 0; k < 4; ++k)
            consider(lag + k, distances[k]);
    }
    for (; lag <= lastLag; ++lag)
        consider(lag, LagDistance(x, n, lag));
    return bestLag == 0 ? period : float(bestLag) / float(periods);
}

void UpdateNoteStates(VoderirFrame::VoiceVector& voices, uint64_t noteSet, const uint8_t* noteAges,
                      double binWidth, int32_t modeA, int32_t modeB, const SalienceRecord& record,
                      const float (*harmonicLevels)[kSalienceHarmonics], int32_t sampleRate,
                      const GuitarSpectrumProcessor* processor, NoteContinuity* continuity)
{
    Working w;
    if (modeA > 0 && noteSet == 0)
        w.tonal = 0.0f;
    else if (modeA > 0 && NoteCount(noteSet) == 1)
        MonophonicPath(w, voices, kLowestAnalysedPitch + __builtin_ctzll(noteSet), noteAges, record, sampleRate,
                       processor);
    else
        PolyphonicPath(w, voices, noteSet, noteAges, modeB, record, sampleRate, processor, continuity);

    bool changed = EndVoices(voices, w.continuing);
    ContinueVoices(voices, w, binWidth, record);
    changed = StartVoices(voices, w) || changed;
    voices.IncrementAges();
    if (changed)
        AssignVoiceStrings(voices);
    UpdateLevels(voices, modeA, harmonicLevels);
}
