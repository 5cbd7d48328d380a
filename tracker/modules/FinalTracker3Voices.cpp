// The voice step of the duophonic stage and the frame its owner receives.
#include "tracker/modules/FinalTracker3Module.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NextVoiceId.h"
#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/VectorMath.h"
#include "tracker/modules/DuoStageMath.h"
#include "tracker/modules/FinalStageVoices.h"

#include <algorithm>
#include <cmath>

using duostage::Nearest;
using duostage::Ratio;

namespace
{
constexpr float kHighestPitchHz = 3000.0f;
constexpr double kMatchRatio = 1.04;
constexpr double kRetriggerRatio = 1.03;
constexpr float kRiseLimit = 1.03f;
constexpr float kLeastNewLevel = 1.0f;
constexpr int kMostVoices = 2;
constexpr int kReleaseLookBack = 8;
constexpr float kLevelFloor = 1.0f;
// Hops after an attack until the medium window holds the new note alone.
constexpr int kMediumWindowHops = 8;
// From here up, a note's first readings lie within this many semitones of its note once its
// harmonics are resolved; lower notes read their fundamental from the long window instead.
constexpr float kLeastOpeningHz = 110.0f;
constexpr float kMostOpeningOffset = 0.3f;
constexpr float kSteadyReading = 0.05f;

using Voice = VoderirFrame::Voice;

struct KeptIds
{
    int ids[VoderirFrame::maxVoices + 2 * PitchSet::kCapacity] = {};
    int count = 0;
    void Add(int id) noexcept
    {
        if (count < int(std::size(ids)))
            ids[count++] = id;
    }
    bool Holds(int id) const noexcept { return std::find(ids, ids + count, id) != ids + count; }
};

void RemoveUnkept(VoderirFrame::VoiceVector& voices, const KeptIds& kept) noexcept
{
    for (int i = voices.numVoices - 1; i >= 0; --i)
        if (!kept.Holds(voices.voices[i].id))
            voices.RemoveVoiceAt(i);
}

// Whether the lattice of the hop before held a set with this pitch to within 5 cents: a note
// played or sampled a little off its tuning reads the same from hop to hop, while the readings of
// an unresolved attack that fall between two notes move as the windows fill.
bool SteadyReading(const NoteSetLattice& before, float pitch) noexcept
{
    for (const LatticeEntry& e : before)
        for (float p : e.set)
            if (std::abs(p - pitch) < kSteadyReading)
                return true;
    return false;
}

float FlooredLevel(const Voice& v) noexcept { return std::max(v.Level(), kLevelFloor); }

// A voice that starts at its note as a whole, one hop before its first update.
Voice* AppendVoice(VoderirFrame::VoiceVector& voices, int id, int note, float strike) noexcept
{
    if (note < 11 || note > 127 || voices.numVoices > VoderirFrame::maxVoices - 1)
        return nullptr;
    Voice* added = voices.AddVoice(Voice(id, note, strike, float(note), false, 0));
    if (added != nullptr)
        added->age -= 1;
    return added;
}
}

void FinalTracker3Module::UpdateVoices(const PitchSet& chosen, FinalTracker3State& st,
                                       VoderirFrame& working) const noexcept
{
    const double binsPerHz = 4096.0 / sampleRate;
    const float ms = working.durationInMs;
    const double gateGain = dft != nullptr ? dft->FloorDBToGain(1.0) : 0.0;
    auto& voices = working.voices;
    voices.numVoices = voices.LiveCount();
    Harmonic h[VoderirFrame::numHarmonics];
    const auto measure = [&](float hz, const StageSpectrum& s) {
        return MeasureHarmonics(hz, s.Data(), StageSpectrum::kBins, binsPerHz, 1.0, h);
    };

    KeptIds kept;
    for (float q : chosen)
    {
        const float hz = float(PitchToHz(double(q)));
        if (!(hz <= kHighestPitchHz))
            continue;
        const int r = Nearest(q);
        bool matched = false;
        for (int i = 0; i < voices.numVoices; ++i)
        {
            Voice& v = voices.voices[i];
            const double voiceHz = PitchToHz(double(v.Pitch()));
            const double ratio = Ratio(double(hz), voiceHz);
            const int voiceNote = Nearest(v.Pitch());
            if (!(ratio < kMatchRatio) && voiceNote != r)
                continue;
            matched = true;
            const float level = measure(hz, st.s1);
            const bool ringing = std::any_of(std::begin(h), std::end(h),
                                             [&](const Harmonic& x) { return double(x.amplitude) > gateGain; });
            const float before = v.levelHistory.Ago(kReleaseLookBack);
            const float threshold = before > 1.0f ? 0.5f * before : 0.5f;
            if (!ringing || level < threshold)
            {
                if (!st.voiceFaded)
                    st.fadedEnergy = st.shortWindowEnergy;
                st.voiceFaded = true;
                st.fading = true;
                st.latticeNow.RemoveIf([q](const LatticeEntry& e) {
                    return std::any_of(e.set.begin(), e.set.end(), [q](float p) { return std::abs(p - q) < 0.5f; });
                });
                continue;
            }
            if (std::abs(voiceNote - r) == 1 && ratio > kRetriggerRatio)
                v.Retrigger(HzToPitch(hz), level, ms, h);
            else
            {
                v.SetHarmonics(h);
                v.Update(HzToPitch(hz), level, v.ComputeBrightness(), ms);
            }
            kept.Add(v.id);
        }
        // A sound that stops opens no voice on the harmonics its tail leaves in the windows.
        if (matched || st.stopping)
            continue;
        const float level = measure(hz, st.s2);
        if (!(level > kLeastNewLevel))
            continue;
        // A reading far between two notes while the windows still hold the sound before the
        // attack is a chain whose harmonics are not resolved: opened now, the voice would sound
        // the neighbour note until a retrigger a few hops later. A reading that stood still since
        // the hop before is a note off its tuning and opens at once.
        if (hz >= kLeastOpeningHz && st.hopsSinceAttack < kMediumWindowHops
            && std::abs(q - float(r)) > kMostOpeningOffset && !SteadyReading(st.latticeOneBack, q))
            continue;
        const int id = NextVoiceId++;
        if (Voice* added = AppendVoice(voices, id, Nearest(HzToPitch(hz)), level))
        {
            added->UpdateWithHarmonics(HzToPitch(hz), level, ms, h, kRiseLimit);
            kept.Add(id);
        }
    }
    RemoveUnkept(voices, kept);
    KeepLoudestVoices(voices, kMostVoices);
}

void FinalTracker3Module::BuildOutputFrame(const VoderirFrame& w, VoderirFrame& o, const StageSpectrum& s1) const noexcept
{
    o.CopyInfo(w);
    o.durationInMs = w.durationInMs;
    const float ms = w.durationInMs;
    auto& out = o.voices;
    out.numVoices = out.LiveCount();
    const int working = w.voices.LiveCount();

    KeptIds kept;
    for (int i = 0; i < out.numVoices; ++i)
    {
        Voice& v = out.voices[i];
        const Voice* source = w.voices.FindVoice(v.id);
        if (source == nullptr)
            continue;
        v.Update(source->Pitch(), FlooredLevel(*source), source->Brightness(), ms);
        v.SetHarmonics(source->harmonics);
        kept.Add(v.id);
    }
    RemoveUnkept(out, kept);

    const auto add = [&](const Voice& source) {
        const float level = FlooredLevel(source);
        if (Voice* added = AppendVoice(out, source.id, source.note, level))
        {
            added->Update(source.Pitch(), level, source.Brightness(), ms);
            added->SetHarmonics(source.harmonics);
        }
    };
    for (int i = 0; i < working; ++i)
    {
        const Voice& v = w.voices.voices[i];
        if (out.FindVoice(v.id) != nullptr)
            continue;
        if (working == 1)
        {
            add(v);
            continue;
        }
        if (working != 2)
            continue;
        const Voice& other = w.voices.voices[1 - i];
        if (!(out.numVoices > 0 || FlooredLevel(other) <= FlooredLevel(v)))
            continue;
        const float first = float(PitchToHz(double(w.voices.voices[0].Pitch())));
        const float second = float(PitchToHz(double(w.voices.voices[1].Pitch())));
        const double u0 = UnsharedHarmonicEnergy(first, second, s1);
        const double u1 = UnsharedHarmonicEnergy(second, first, s1);
        const bool admitted = v.age >= 2 && (i == 0 ? u0 > 0.5 * u1 : 0.5 * u0 < u1);
        if (admitted)
        {
            add(v);
            break;
        }
    }
}

double FinalTracker3Module::UnsharedHarmonicEnergy(float fa, float fb, const StageSpectrum& s) const noexcept
{
    constexpr int kMost = 11;
    constexpr int kCounted = 7;
    constexpr float kHighest = 10000.0f;
    if (!(fa > 0.0f && std::isfinite(fa)) || !(sampleRate > 0.0))
        return 0.0;
    const double binsPerHz = 4096.0 / sampleRate;
    const double below = 10000.0 / double(fa);
    const int count = below < double(kMost) ? int(below) : kMost;
    float h[kMost + 2] = {};
    for (int k = 1; k <= count; ++k)
        h[k] = float(s.Interpolated(double(float(k) * fa) * binsPerHz));
    double sum = 0.0;
    for (int k = 1; k <= std::min(count, kCounted); ++k)
    {
        if (float(k) * fa > kHighest)
            break;
        float c = h[k];
        if (k >= 2 && k + 1 <= count && float(k + 1) * fa < kHighest)
        {
            c = std::min(c, Median3(h[k], h[k - 1], h[k + 1]));
            if (k >= 4)
                c = std::min(c, Median5(h[k], h[k - 1], h[k + 1], h[k - 2], h[k - 3]));
        }
        bool shared = false;
        for (int j = 1; j <= kMost && !shared; ++j)
            shared = Ratio(double(float(k) * fa), double(j) * double(fb)) < 1.03;
        if (!shared)
            sum += std::sqrt(double(std::max(c, 0.0f)));
    }
    return sum;
}
