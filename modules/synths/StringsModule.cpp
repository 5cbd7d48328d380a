/*
 * Plays pad notes from looping wavetables computed in advance. The constructor generates one table
 * for each note in its range, which is slow work done once; a voice then picks the table of its
 * note and reads it at a variable step. UpdateExpression sets that step from pitch and glide, and
 * Render uses it to fill an oversampled block, which passes through one ladder filter and one
 * decimator per channel, then the output gain and the opening fade. TickSample returns silence, as
 * the sound comes from Render. Phase, filters and fade position live in the voice and carry over
 * between blocks.
 */
#include "modules/synths/StringsModule.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/PadSynthTable.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

const char* const StringsModule::kHeading = "FOR TESTING YOUR SETUP  ";
const char* const StringsModule::kSentences[4] = {
    "This synth is a baseline test for how other 3rd party instruments should respond.",
    "All instruments will have these 4 dimensions of MIDI Polyphonic Expression (MPE), on the left side. They can be "
    "wired with MODULATORS.",
    "Every INSTRUMENT will interpret this as it wants, but STRIKE has to do with the note attack, whereas PRESSURE "
    "transmit during the sustain of the note.",
    "BRIGHTNESS is typically a filter. GLIDE is always a pitch/vibrato modulation.",
};

namespace
{
constexpr float kBandwidthScale = 0.9f;
constexpr double kHighestPartialHz = 20000.0;
constexpr double kOutputGain = 0.3;
constexpr int kLongestFade = 256;

// The mask wraps correctly only if kTableSize is a power of two; -1 then becomes the last index.
// The wide argument lets a caller add 1 to any int without overflow.
int Wrapped(long long i)
{
    return int(i & (StringsModule::kTableSize - 1));
}

// Linear interpolation round the loop: a frac of 0.25 takes 0.75 of entry i and 0.25 of the next,
// and the last entry blends into the first.
float ReadTable(const double* table, int i, double frac)
{
    return float((1.0 - frac) * table[Wrapped(i)] + frac * table[Wrapped(i + 1ll)]);
}

void SetUpLadder(VALadderFilter& l, double rate)
{
    l.sampleRate = rate;
    l.T = 1.0 / rate;
    for (auto& s : l.stages)
    {
        s.sampleRate = rate;
        s.lowPassOutput = true;
    }
    l.cutoff = 500.0;
    l.resonanceInput = 0.0;
    l.lastCutoff = -1.0;
    l.kOffset = 0.0;
    l.alpha0 = 1.0;
    l.w0 = l.w1 = l.w2 = l.w3 = l.w4 = 0.0;
    l.mode = 0;
    l.SetResonance(0.25);
    l.cutoff = 500.0;
    l.UpdateCoefficients();
    l.mode = 0;
    // No cutoff that FilterChannel sets can equal -1, since those stay above zero.
    l.lastCutoff = -1.0;
    l.driveOffset = 0.0;
    l.drive = 1.0;
    l.Reset();
}
}

StringsModule::StringsModule(ModuleAPI& moduleApi)
    : BaseMOD(moduleApi, true, sizeof(PadVoice)), tables(new double[size_t(kNumTables) * kTableSize])
{
    // CreateVoice constructs the voice in storage supplied from outside, so the alignment offered
    // there must be enough for it.
    static_assert(alignof(PadVoice) <= kVoiceAlignment);
    primeNewVoices = true;
    if (modulations != nullptr)
        modulations[kStrike].SetValue(0.5);

    int rate = 0, blockSize = 0;
    api.GetSampleRate(rate, blockSize);
    // Kept for UpdateExpression, which corrects the pitch if the engine later runs at another
    // rate.
    tableRate = rate > 0 ? double(rate) : kFallbackRate;

    PadSynthTable builder;
    std::vector<PadSynthTable::Harmonic> harmonics;
    for (int p = kLowestTableNote; p <= kHighestTableNote; ++p)
    {
        harmonics.clear();
        // The limit is taken a semitone above the table's note, leaving room to play the table
        // that much higher. If note p + 1 lies at 466.16 Hz, 20000 / 466.16 is 42.9, the limit is
        // 42 and harmonics 1 to 41 are added, the highest reaching about 19113 Hz.
        const int limit = int(std::floor(kHighestPartialHz / PitchToHz(p + 1)));
        for (int k = 1; k < limit; ++k)
            harmonics.push_back({ float(k), float(1e-5 / k), 11.0f });
        // Generated for the oversampled rate, because that is the rate at which Render steps
        // through it.
        builder.Generate(kOversampling * tableRate, harmonics, float(PitchToHz(p)), double(kBandwidthScale),
                         tables.get() + size_t(p - kLowestTableNote) * kTableSize);
    }
}

StringsModule::~StringsModule() = default;

const double* StringsModule::Table(int note) const
{
    // Notes beyond the range share the nearest table; the voice's step makes up the difference in
    // pitch.
    const int p = std::clamp(note, kLowestTableNote, kHighestTableNote);
    return tables.get() + size_t(p - kLowestTableNote) * kTableSize;
}

void StringsModule::PaintBackground(const std::string& title)
{
    // The base paints first, so that the bands and texts lie on top of its background.
    BaseMOD::PaintBackground(title);
    // The heading on a darker band over the header's right two-thirds, under the title so that the
    // band does not hide it; the sentences top to bottom on a darker rectangle over the body's right
    // two-thirds (the knob column fills the left third), each on as many lines as it needs to show
    // whole there.
    const Canvas2::Style& style = Style();
    const float darker = style.backgroundColor - 0.05f;
    const Bounds right { 1.0f / 3.0f, 0.0f, 2.0f / 3.0f, 1.0f };
    constexpr float kMargin = 0.03f, kBelowTitle = 0.55f;
    constexpr int kSentenceLines = 8;
    if (headerTexture != nullptr)
    {
        headerTexture->DrawRectangle(Bounds { right.x, kBelowTitle, right.w, 1.0f - kBelowTitle }, 0.0f, 0.0f, darker);
        headerTexture->DrawText(kHeading, Bounds { right.x + kMargin, 0.55f, right.w - 2.0f * kMargin, 0.4f },
                                style.labelColor, 1, style.font);
    }
    // The two textures are tested separately, so the header is still drawn when there is no body.
    if (bodyTexture == nullptr)
        return;
    bodyTexture->DrawRectangle(right, 0.0f, 0.0f, darker);
    // Sentences start 0.24 apart and are 0.22 high, so the last one runs from 0.76 to 0.98 and
    // stays inside the body.
    for (int i = 0; i < 4; ++i)
        bodyTexture->DrawText(kSentences[i],
                              Bounds { right.x + kMargin, 0.04f + 0.24f * float(i), right.w - 2.0f * kMargin, 0.22f },
                              style.labelColor, kSentenceLines, style.font);
}

BaseMOD::GeneratorVoice* StringsModule::CreateVoice(const VoderirFrame::Voice& voice, void* storage)
{
    return new (storage) PadVoice(*this, voice);
}

StringsModule::PadVoice::PadVoice(const StringsModule& owner, const VoderirFrame::Voice& voice)
    : module(owner), tableNote(std::clamp(voice.note, kLowestTableNote, kHighestTableNote))
{
    // The ladders run on oversampled signal and need that rate. With no valid engine rate yet, the
    // tables' rate stands in.
    const double rate4 = kOversampling * (owner.GetSampleRate() > 0.0 ? owner.GetSampleRate() : owner.tableRate);
    for (auto& l : ladders)
        SetUpLadder(l, rate4);
    // Saturator amount 3: each ladder returns tanh(10.5 h).
    for (auto& l : ladders)
    {
        // Has to come after SetUpLadder, which sets the drive offset to 0.
        l.driveOffset = 1.0;
        l.drive = 1.0;
    }
}

void StringsModule::PadVoice::UpdateExpression(const VoderirFrame::Voice& voice, float, float, float, float glide)
{
    // The tables hold their notes at the rate they were built for; another engine rate would
    // otherwise put every note out of tune by the ratio of the rates.
    const double moduleRate = module.GetSampleRate();
    // Tables built at 44100 and played at 88200 give 0.5: twice as many samples a second, each
    // moving half as far.
    const double retune = moduleRate > 0.0 ? module.tableRate / moduleRate : 1.0;
    // The base is the twelfth root of 2, so a glide of 0 to 1 spans one semitone down to one up;
    // 0.5 gives an exponent of 0 and no bend.
    const float bend = std::pow(1.0594631f, 2.0f * glide - 1.0f);
    // The step in table entries per oversampled sample: 1 at the table's own pitch, 2 an octave
    // above it.
    rate = PitchToHz(double(voice.Pitch())) / PitchToHz(tableNote) * double(bend) * retune;
}

BaseMOD::StereoSample StringsModule::PadVoice::TickSample(double, double)
{
    return {};
}

void StringsModule::PadVoice::FilterChannel(int channel, const float* in, float* out, double hz, const float* cutoff,
                                            int n)
{
    VALadderFilter& ladder = ladders[channel];
    Decimator& decimator = decimators[channel];
    for (int j = 0; j < kOversampling * n; ++j)
    {
        // The cutoff is refreshed once per output sample, not per oversampled one. When Render has
        // no voice, hz is 0 and the ladder keeps its last cutoff.
        if (hz > 0.0 && j % kOversampling == 0)
        {
            // The floor of half the note's frequency keeps a closed filter from swallowing the
            // note: at 440 Hz a control of 0.01 asks for 100 Hz and gets 220, while 0.5 gives
            // 5000.
            ladder.cutoff = std::min(std::max(10000.0 * double(cutoff[j / kOversampling]), 0.5 * hz), 20000.0);
            ladder.UpdateCoefficients();
        }
        // The decimator takes in every oversampled sample, but just its last result in each group
        // is written out.
        const float z = decimator.Process(float(ladder.Tick(in[j])));
        if (j % kOversampling == kOversampling - 1)
            out[j / kOversampling] = z;
    }
}

void StringsModule::PadVoice::Render(const VoderirFrame::Voice* voice, const StereoBlock&, StereoBlock& output,
                                     const float* level, const float* cutoff, int n)
{
    // The local arrays below are sized for kMaxSignalSamples, so a larger n would write past them.
    n = std::min(n, kMaxSignalSamples);
    if (n <= 0)
        return;
    const double* table = module.Table(tableNote);
    float left[kOversampling * kMaxSignalSamples], right[kOversampling * kMaxSignalSamples];
    if (!std::isfinite(rate))
        rate = 1.0;
    for (int j = 0; j < kOversampling * n; ++j)
    {
        // Converting a NaN to int is undefined, and a negative phase would give a negative
        // fraction; either restarts the loop at its starting point.
        if (!std::isfinite(phase) || phase < 0.0)
            phase = kStartPhase;
        // The level is squared in the gain, so 0.5 gives 0.25.
        const double s = level[j / kOversampling];
        const int i = int(phase);
        const double frac = phase - i;
        left[j] = float(s * s) * ReadTable(table, i, frac);
        // Both channels read one table, the right kRightOffset entries ahead, so they differ
        // without a second oscillator; ReadTable wraps an index past the end.
        right[j] = float(s * s) * ReadTable(table, i + kRightOffset, frac);
        phase = std::fmod(phase + rate, double(kTableSize));
    }

    const double hz = voice != nullptr ? PitchToHz(voice->Pitch()) : 0.0;
    FilterChannel(0, left, output.left, hz, cutoff, n);
    FilterChannel(1, right, output.right, hz, cutoff, n);
    const int count = std::clamp(int(output.count), 0, kMaxSignalSamples);
    for (int i = 0; i < count; ++i)
    {
        output.left[i] = float(output.left[i] * kOutputGain);
        output.right[i] = float(output.right[i] * kOutputGain);
    }

    if (voice != nullptr && voice->age == 1 && hz > 0.0)
    {
        // A fade over a quarter of the period, so the note does not start with a click. A primed
        // note renders its first frame twice; the heard rendering starts the fade again.
        const double rateNow = module.GetSampleRate();
        const long long period = (long long)(std::floor(rateNow / hz + 0.5));
        // At 48000 Hz a 440 Hz note has a period of 109 samples and fades over 27; a 40 Hz note
        // has 1200, and its quarter of 300 is cut to 256. The minimum of 1 avoids dividing by zero
        // in Fade.
        fadeLength = period < 4 ? 1 : int(std::min<long long>(period / 4, kLongestFade));
        if (period >= 1028)
            fadeLength = kLongestFade;
        fadePosition = 0;
    }
    Fade(output, n);
}

void StringsModule::PadVoice::Fade(StereoBlock& output, int count)
{
    // Longer than a frame for low notes: the gain goes on rising where the last frame left it.
    for (int i = 0; i < count && fadePosition < fadeLength; ++i, ++fadePosition)
    {
        // Starts at exactly 0 and ends one step short of 1: with a length of 27 the last faded
        // sample gets 26/27.
        const float g = float(fadePosition) / float(fadeLength);
        output.left[i] *= g;
        output.right[i] *= g;
    }
}
