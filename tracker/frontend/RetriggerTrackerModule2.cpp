/*
 * Follows each usable input voice with an output voice that has its own id, and restarts that
 * output voice when the spectrum shows its string struck again. On each hop ProcessAudio drops
 * ended voices, records the harmonic amplitudes of the input voices, then starts, restarts or
 * updates the output voices, and finally refreshes a decaying level per note. The link table pairs
 * input ids with output ids, and the history table holds the recent amplitudes by input id.
 * Amplitudes must be recorded before growth is tested, because the test compares the newest entry
 * with an older one.
 */
#include "tracker/frontend/RetriggerTrackerModule2.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "render/Texture.h"
#include "tracker/frontend/DFTModule.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;
constexpr int kBins = 2048;
constexpr int kGrowthHops = 5;

// The ratio of the larger value to the smaller, so 110 and 220 give 2 in either order. Zero,
// negative or NaN input gives the neutral 1.
float Spread(float a, float b)
{
    if (!(a > 0.0f) || !(b > 0.0f))
        return 1.0f;
    return a > b ? a / b : b / a;
}

// -1 for a pitch that is no note at all (not finite or far outside the MIDI range).
int RoundedNote(float pitch) { return std::fabs(pitch) < 1.0e6f ? static_cast<int>(std::lround(pitch)) : -1; }
} // namespace

// The front end may be null; ProcessAudio then hands its input frame straight through.
RetriggerTrackerModule2::RetriggerTrackerModule2(ModuleAPI& moduleApi, DFTModule* frontEnd)
    : VoderirModule(moduleApi, 0), dft(frontEnd), outputFrame(std::make_unique<VoderirFrame>())
{
    backgroundTexture = api.CreateTexture(1);
}

RetriggerTrackerModule2::~RetriggerTrackerModule2() = default;

void RetriggerTrackerModule2::PaintBackground(const std::string&)
{
    if (backgroundTexture == nullptr)
        return;
    backgroundTexture->DrawRectangle({0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 0.0f, 0.5f);
    backgroundTexture->DrawLightRectangle({0.0f, 0.0f, 1.0f, 1.0f}, 0.01f);
}

void RetriggerTrackerModule2::DrawControls(const Sprite&, MouseState&, RenderComponent&) {}

// Only the rate matters here; the other two arguments are ignored.
void RetriggerTrackerModule2::SetSampleRate(bool, int rate, int) { SetSampleRate(rate); }

void RetriggerTrackerModule2::DrawParameter(int i, Texture* tex, bool)
{
    // The stage has no descriptor table: only the switch can be drawn.
    if (i == 0 && tex != nullptr)
        tex->DrawSwitch(' ', false, false, Style());
}

int RetriggerTrackerModule2::FindLink(int inputId) const
{
    for (int i = 0; i < numLinks; ++i)
        if (links[i].input == inputId)
            return i;
    return -1;
}

int RetriggerTrackerModule2::FindHistory(int inputId) const
{
    for (int i = 0; i < numHistories; ++i)
        if (historyIds[i] == inputId)
            return i;
    return -1;
}

// Returns 0 for an input without a link, so 0 cannot serve as a real voice id.
int RetriggerTrackerModule2::OutputFor(int inputId) const
{
    const int i = FindLink(inputId);
    return i < 0 ? 0 : links[i].output;
}

int RetriggerTrackerModule2::InputFor(int outputId) const
{
    for (int i = 0; i < numLinks; ++i)
        if (links[i].output == outputId)
            return links[i].input;
    return 0;
}

// Finds the voice's history or starts an empty one. The reference points into the table, and a
// later EraseHistory may move another entry into that place.
RetriggerTrackerModule2::HarmonicHistory& RetriggerTrackerModule2::HistoryOf(int inputId)
{
    int i = FindHistory(inputId);
    if (i < 0)
    {
        // Purged every hop, the table holds at most the 16 voices of one frame.
        i = numHistories < kTableSize ? numHistories++ : kTableSize - 1;
        historyIds[i] = inputId;
        histories[i] = HarmonicHistory{};
    }
    return histories[i];
}

void RetriggerTrackerModule2::EraseHistory(int inputId)
{
    const int i = FindHistory(inputId);
    if (i < 0)
        return;
    // The last entry fills the gap, so erasing does not keep the table's order. The test below
    // avoids copying a history onto itself.
    --numHistories;
    historyIds[i] = historyIds[numHistories];
    if (i != numHistories)
        histories[i] = histories[numHistories];
}

void RetriggerTrackerModule2::EraseLink(int inputId)
{
    const int i = FindLink(inputId);
    if (i >= 0)
        links[i] = links[--numLinks];
}

void RetriggerTrackerModule2::Purge(const VoderirFrame& input)
{
    // Walking backwards is what makes erasing safe for the loop: the entry moved into slot i comes
    // from the end and has already been checked.
    for (int i = numHistories - 1; i >= 0; --i)
        if (input.voices.FindVoice(historyIds[i]) == nullptr)
            EraseHistory(historyIds[i]);
    for (int i = numLinks - 1; i >= 0; --i)
        if (input.voices.FindVoice(links[i].input) == nullptr)
            EraseLink(links[i].input);
}

// Compares the amplitudes of harmonics 1 to 9 with those of five hops ago. Both the level-weighted
// mean ratio and the geometric mean ratio, the latter multiplied by the pitch change, must pass
// their limits. If all harmonics rise by 1.5 at a steady pitch, 1.5 stays under 1.575; with a
// semitone of movement, 1.5 * 1.059 = 1.589 passes.
bool RetriggerTrackerModule2::HasGrown(const Voice& v, float hz) const
{
    const int h = FindHistory(v.id);
    if (h < 0)
        return false;
    const HarmonicHistory& history = histories[h];
    int count = 0;
    double levels = 0.0, weighted = 0.0, product = 1.0;
    for (int j = 1; j <= 9; ++j)
    {
        const float w = history.Newest(j);
        const float g = history.Ago(j, kGrowthHops);
        // A zero on either side would make the ratio infinite or wipe out the product, so that
        // harmonic is left out of both means.
        if (w == 0.0f || g == 0.0f)
            continue;
        ++count;
        const double L = dft->GainToLevel(w);
        levels += L;
        product *= w / g;
        weighted += L * w / g;
    }
    // With nothing to compare, the divisions below would have a zero divisor.
    if (count == 0 || levels == 0.0)
        return false;
    const float before = static_cast<float>(PitchToHz(v.pitchHistory.Ago(kGrowthHops)));
    return weighted / levels > 1.01 && std::pow(product, 1.0 / count) * Spread(hz, before) > 1.575;
}

const VoderirFrame* RetriggerTrackerModule2::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // 256 samples at 48000 Hz give 5.33 ms.
    const float hopMs = sampleRate > 0.0 ? static_cast<float>(audio.count / sampleRate * 1000.0) : 0.0f;
    outputFrame->durationInMs = hopMs;
    outputFrame->flags = 2;
    auto& out = outputFrame->voices;
    // The first hop starts with empty tables and no output voices, even when the early return
    // below is taken.
    if (firstHop != 0)
    {
        firstHop = 0;
        out.Clear();
        numLinks = 0;
        numHistories = 0;
    }
    const float* spectrum = dft != nullptr ? dft->Spectra().shortSpectrum : nullptr;
    if (spectrum == nullptr || frame == nullptr || sampleRate <= 0.0)
        return frame;
    // Converts Hz to a bin position: at 44100 Hz, 440 Hz falls near bin 40.9.
    const double binsPerHz = 4096.0 / sampleRate;
    const auto& in = frame->voices;
    const int numInputs = in.LiveCount();

    // Ended voices first, so that the tables never hold more than this frame's voices.
    for (int i = out.LiveCount() - 1; i >= 0; --i)
    {
        const int inputId = InputFor(out.voices[i].id);
        if (inputId == 0 || in.FindVoice(inputId) == nullptr)
            out.RemoveVoiceAt(i);
    }
    Purge(*frame);

    for (int i = 0; i < numInputs; ++i)
    {
        const Voice& v = in.voices[i];
        HarmonicHistory& history = HistoryOf(v.id);
        history.index = (history.index + 1) % kHistoryLength;
        history.rings[0][history.index] = 0.0f;
        // Rings are numbered by harmonic, so ring 1 takes harmonics[0]; ring 0 is just kept at
        // zero.
        for (int j = 1; j <= 9; ++j)
            history.rings[j][history.index] = v.harmonics[j - 1].smoothedAmplitude;
    }

    for (int i = 0; i < numInputs; ++i)
    {
        const Voice& v = in.voices[i];
        const float p = v.Pitch();
        const auto f = static_cast<float>(PitchToHz(p));
        const bool grown = HasGrown(v, f);
        Harmonic harmonics[VoderirFrame::numHarmonics];
        const float level = v.MeasureHarmonics(spectrum, nullptr, kBins, binsPerHz, 1.0, harmonics);

        if (FindLink(v.id) < 0)
        {
            const int id = NextVoiceId++;
            // The negated comparison also turns away a NaN level. A rejected voice gets no link,
            // so it is tried again on the next hop, and the id drawn above is simply skipped.
            if (!(level > 0.0f) || v.note < 11 || v.note > 127 || out.LiveCount() > 15 || numLinks >= kTableSize)
                continue;  // no output voice of its own: not followed
            // The voice starts on the whole note and goes on through the code below in the same
            // hop, where it can take up the measured pitch.
            Voice started(id, v.note, level, static_cast<float>(v.note), false, 0);
            started.age = 0;
            out.AddVoice(started);
            links[numLinks++] = {v.id, id};
        }
        Voice* o = out.FindVoice(OutputFor(v.id));
        if (o == nullptr)
            continue;

        const bool suspect = grown || v.age == 1;
        bool noteMoved = false;
        bool examine = suspect;
        // A young output voice is also examined when the measured pitch rounds to another note
        // than the one it started on.
        if (o->age < 10)
        {
            noteMoved = o->note != RoundedNote(p);
            examine = noteMoved || suspect;
        }
        if (examine && spectrumChanged != 0)
        {
            Harmonic measured[VoderirFrame::numHarmonics];
            const float level2 = MeasureHarmonics(f, spectrum, kBins, binsPerHz, 1.0, measured);
            const auto floorGain = static_cast<float>(dft->FloorDBToGain(6.0));
            // At least one of the first three harmonics has to reach the floor gain.
            const bool audible = !(floorGain > measured[0].amplitude && floorGain > measured[1].amplitude &&
                                   floorGain > measured[2].amplitude);
            // The measured level has to beat the note's stored level by more than a tenth: against
            // 0.50 it must exceed 0.55.
            const bool louder = level2 > 1.1f * NoteLevel(RoundedNote(HzToPitch(f)));
            // Below age 11 only a moved note can restart the voice, so the growth of its own
            // attack does not. From 11 on, growth or an input voice of age 1 is enough.
            if (audible && louder && !(o->age < 11 && !noteMoved))
            {
                // Dropping the history keeps the rise that caused this restart from being measured
                // again; the next hop begins a new one.
                EraseHistory(v.id);
                o->Retrigger(p, level, hopMs, harmonics);
                // The link takes the id from the voice after the restart, so the two still match
                // if Retrigger changed it.
                links[FindLink(v.id)].output = o->id;
                continue;
            }
        }
        o->UpdateFromSpectrum(p, spectrum, kBins, static_cast<float>(binsPerHz), 1.0f, hopMs, 1.03f);
        o->tag = v.tag;
    }

    float decayed[128];
    // Without a voice near it, a note's level falls to about half in 14 hops.
    for (int i = 0; i < 128; ++i)
        decayed[i] = noteLevels[i] * 0.95f;
    for (int i = 0; i < out.LiveCount(); ++i)
    {
        const Voice& o = out.voices[i];
        const float q = o.Pitch();
        const int n = RoundedNote(q);
        // Keeps n - 1 to n + 1 inside the 128 entries.
        if (n < 1 || n > 126)
            continue;
        const float L = MeasureHarmonics(static_cast<float>(PitchToHz(q)), spectrum, kBins, binsPerHz, 1.0, nullptr);
        // A voice up to age 1 can only raise the three entries, an older one only lower them. With
        // 0.4 stored, a new voice at 0.6 sets 0.6; an older voice at 0.3 sets 0.3.
        for (int k = n - 1; k <= n + 1; ++k)
            decayed[k] = o.age > 1 ? std::min(decayed[k], L) : std::max(decayed[k], L);
    }
    std::copy(std::begin(decayed), std::end(decayed), noteLevels);
    // The module owns this frame and rewrites it on the next call.
    return outputFrame.get();
}
