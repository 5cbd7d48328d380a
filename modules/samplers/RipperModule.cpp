/*
 * Analyses the played note block by block, reduces it to harmonic partials and replaces the block
 * with a synthesis of them. ProcessAudio starts a note, which fixes the nominal fundamental and
 * window lengths, then runs the transforms, fills the slots, captures them into the map,
 * resynthesises and publishes the display. The steps share the buffers in Tables, so their order
 * matters: slots need the new transforms, and capture needs the new slots. The raw input also goes
 * to the bank worker before it is overwritten. The panel draws from atomic copies and leaves its
 * requests for the audio step to pick up.
 */
#include "modules/samplers/RipperModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Ripper
{
namespace
{
constexpr int kMaxCandidates = 8192;
// The analyzers' windows in periods of the note; the curves show the four-, three- and
// eight-period analyses.
constexpr double kPeriods[4] = { 4.0, 2.0, 3.0, 8.0 };
// The history keeps the transform's length of newest samples at its end; blocks are appended
// behind them and the newest moved back to the start only when the spare room runs out.
constexpr int kHistory = 2 * kTransform;

int Nint(double x)
{
    // Halves go upwards, also below zero: 2.5 gives 3 and -1.5 gives -1.
    return int(std::floor(x + 0.5));
}
} // namespace

// The working memory of the audio step, allocated once at construction so that processing a block
// needs no allocation.
struct RipperModule::Tables
{
    // The newest kTransform samples are those just before historyEnd.
    float history[kHistory] = {};
    int historyEnd = kTransform;
    // The magnitudes every bin of which is read: the four- and three-period analyses'. The two-
    // and eight-period analyses are read at a few bins, straight from their transforms.
    float fourPeriods[kMagnitudes] = {};
    float threePeriods[kMagnitudes] = {};
    // Used by both peak searches of a block; the second overwrites the first one's peaks.
    RipperPeak peaks[kMaxPeaks];
    float mask[kMaskBins] = {};
    float scratch[kMaskBins] = {};
    RipperPeak candidates[kMaxCandidates];
    int candidateCount = 0;
    // Harmonics that already have a candidate from the onset grid or the three-period peaks;
    // four-period peaks are added for the others only.
    bool marks[kPartials] = {};
    // Harmonics whose slot has taken a candidate in this block.
    bool filled[kPartials] = {};
    // Kept from block to block, so that each slot knows its previous position and level.
    RipperPartial slots[kPartials];
};

RipperModule::RipperModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1)
{
    // The edit table only: the processing table is the audio side's, and the commit brings it the
    // defaults.
    if (modulations != nullptr)
        for (const int i : { 0, kBypassParameter, kResetParameter })
            modulations[i].SetValue(0.0);
    api.CommitModulations();
    // Failure to allocate gives a null pointer here instead of an exception.
    tables.reset(new (std::nothrow) Tables());
    map = std::make_unique<CaptureMap>();
    if (!Usable())
    {
        tables.reset();
        api.Log(kNoMemory, true);
    }
    for (auto& a : analyzers)
        a = std::make_unique<RipperAnalyzer>();
    markerTexture = api.CreateTexture(1);
    // The logger uses this module from the worker's thread, so the worker has to end before the
    // module's members go; the destructor sees to that.
    worker = std::make_unique<RipperBankWorker>([this](const char* text) { api.Log(text, true); });
}

// The worker drains its queue and writes the bank before the tables it was fed from go.
RipperModule::~RipperModule()
{
    worker.reset();
}

void RipperModule::SetSampleRate(bool, int rate, int)
{
    // A rate of zero or less keeps the old one. A new rate reaches the window lengths at the next
    // StartNote.
    if (rate > 0)
        sampleRate = double(rate);
    api.PrepareRawVoices(0, sampleRate);
}

int32_t RipperModule::LastCapturedAge(int n, int strikeClass) const
{
    // 0 stands for nothing captured, and is also the answer without a usable map.
    return map != nullptr && map->Valid() ? map->LastAge(n, strikeClass) : 0;
}

const RipperPartial* RipperModule::Partials() const
{
    return tables != nullptr ? tables->slots : nullptr;
}

// ---- audio step

void RipperModule::StartNote(int32_t newNote, int32_t newStrike)
{
    note = newNote;
    strike = newStrike;
    f0 = NominalF0(note);
    // At 48000 Hz, note 69 has f0 = 440 and a period of 109.09 samples, so the windows become 436,
    // 218, 327 and 873 samples long.
    for (int j = 0; j < 4; ++j)
        analyzers[std::size_t(j)]->SetLength(WindowLength(kPeriods[j], sampleRate, f0));
    // The windows of the new note reach back into silence instead of the previous note. The half
    // behind historyEnd needs no clearing, as it is written before a window gets there.
    std::fill(tables->history, tables->history + kTransform, 0.0f);
    tables->historyEnd = kTransform;
    std::fill(std::begin(tables->slots), std::end(tables->slots), RipperPartial {});
}

const VoderirFrame* RipperModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (bypass.load())
        return frame;
    if (!Usable())
    {
        // Audio passes through; the log line was written at construction.
        return frame;
    }
    // The exchange takes the request and clears it in one step, so a request is served once.
    if (reset.exchange(false))
    {
        note = strike = 0;
        // With no fundamental the analysis rests and the slots fall silent until another note
        // starts.
        f0 = 0.0;
        estimate.store(0.0, std::memory_order_relaxed);
        map->ClearAges();
        worker->PushReset();
    }
    const int voices = frame != nullptr ? frame->voices.LiveCount() : 0;
    int age = 0;
    // With several voices age stays 0, so nothing is captured, but the analysis goes on with the
    // last note started.
    if (voices == 1)
    {
        const VoderirFrame::Voice& v = frame->voices.voices[0];
        age = std::max(v.age, 0);
        // Age 1 is the block in which a note starts. The strike is bounded before the cast because
        // converting a float outside the range of int32_t is undefined.
        if (v.age == 1 && v.note >= 0 && v.note <= 127 && std::isfinite(v.strike) && std::fabs(v.strike) < 1.0e9f)
            StartNote(v.note, int32_t(v.strike));
    }
    // Comes after StartNote, so a note begun during hold still sets the pitch and windows, while
    // its audio passes through unanalysed.
    if (hold.load())
        return frame;
    StereoBlock* block = audio.AsStereo();
    const double frameMs = frame != nullptr && std::isfinite(frame->durationInMs) && frame->durationInMs > 0.0f
                               ? double(frame->durationInMs)
                               : 0.0;
    const bool analysing = f0 > 0.0;
    if (analysing)
    {
        Analyse(*block);
        // Must come before Resynthesise, which overwrites the block; the bank stores the input,
        // not the synthesis.
        worker->PushBlock(note, strike, *block);
    }
    FillSlots(age, analysing ? frameMs : 0.0);
    // Capture covers the first three seconds: with 10 ms frames, ages 1 to 299.
    if (analysing && age > 0 && double(age) * frameMs < 3000.0)
        Capture(age);
    Resynthesise(*block);
    PublishDisplay();
    return frame;
}

void RipperModule::Analyse(const StereoBlock& block)
{
    const int n = std::clamp(int(block.count), 0, kMaxSignalSamples);
    Tables& t = *tables;
    // Starting at 8192 of 16384, blocks of 256 samples fit 32 times before the newest samples are
    // moved. The destination lies below the source, so a forward copy is right even where they
    // overlap.
    if (t.historyEnd + n > kHistory)
    {
        std::copy(t.history + t.historyEnd - kTransform, t.history + t.historyEnd, t.history);
        t.historyEnd = kTransform;
    }
    float* end = t.history + t.historyEnd;
    // Samples that are not finite would poison every transform until the next note.
    for (int i = 0; i < n; ++i)
        end[i] = std::isfinite(block.left[i]) ? block.left[i] : 0.0f;
    t.historyEnd += n;
    end += n;
    // The windows differ in length but end at the same newest sample. No length exceeds
    // kTransform, so they stay inside the history.
    analyzers[0]->Analyze(end - analyzers[0]->Length(), t.fourPeriods);
    analyzers[1]->Transform(end - analyzers[1]->Length());
    analyzers[2]->Analyze(end - analyzers[2]->Length(), t.threePeriods);
    analyzers[3]->Transform(end - analyzers[3]->Length());
}

// Collects possible partials from three of the analyses, sorts them by level and then refines the
// position and level of those at marked harmonics. FillSlots picks one per harmonic from the
// result.
void RipperModule::AddCandidates(int age, double frameMs)
{
    Tables& t = *tables;
    // The nominal fundamental in bins: 440 Hz at 48000 Hz is 75.09.
    const double binF0 = f0 / sampleRate * kTransform;
    const float* m0 = t.fourPeriods;
    const RipperAnalyzer& twoPeriods = *analyzers[1];
    const float* m2 = t.threePeriods;
    int& count = t.candidateCount;
    auto add = [&](double x, float v) {
        if (count < kMaxCandidates)
            t.candidates[count++] = RipperPeak { float(x), v };
    };
    std::fill(std::begin(t.marks), std::end(t.marks), false);
    // The time the four-period window needs to fill with the note, 9.09 ms at 440 Hz; before that
    // it still contains the silence written by StartNote.
    const double onsetMs = 4.0 * 1000.0 / f0;
    const double ageMs = double(age) * frameMs;

    add(1.0, twoPeriods.Magnitude(0));
    // While that window fills, exact multiples of the fundamental stand in for measured peaks,
    // with levels from the short two-period window.
    if (ageMs < onsetMs)
        for (int h = 1; h <= 127 && h * binF0 < 4095.0; ++h)
        {
            const int k = Nint(h * binF0);
            // A position from 4094.5 on rounds to bin 4095, which has no magnitude, hence the 0.
            add(h * binF0, k < kMagnitudes ? twoPeriods.Magnitude(k) : 0.0f);
            t.marks[h] = true;
        }
    const int peaks2 = FindSpectralPeaks(m2, 1.0f, t.peaks);
    BuildPeakMask(t.peaks, peaks2, t.mask, t.scratch, 0.2f, 0.993f);
    for (int p = 0; p < peaks2; ++p)
    {
        const RipperPeak& peak = t.peaks[p];
        const int h = Nint(peak.position / binF0), k = Nint(peak.position);
        // A peak no higher than the mask counts as part of a louder neighbour's skirt and is left
        // out.
        if (k < kMaskBins && h < kPartials && t.mask[k] < peak.level)
        {
            t.marks[h] = true;
            add(peak.position, peak.level);
        }
    }
    // Replaces the three-period peaks in t.peaks; the refinement at the end relies on finding the
    // four-period ones there.
    const int peaks0 = FindSpectralPeaks(m0, 1.0f, t.peaks);
    for (int p = 0; p < peaks0; ++p)
    {
        const RipperPeak& peak = t.peaks[p];
        const int h = Nint(peak.position / binF0), k = Nint(peak.position);
        // These take the exact multiple as position, not the place of the peak; only the level is
        // measured.
        if (k < kMaskBins && h < kPartials && !t.marks[h])
            add(h * binF0, peak.level);
    }
    // Loudest first, because FillSlots gives a slot to the first candidate of its harmonic. The
    // level caps below do not change this order.
    std::sort(t.candidates, t.candidates + count,
              [](const RipperPeak& a, const RipperPeak& b) { return a.level > b.level; });

    auto levelAt = [&](double x) {
        const int k = Nint(x);
        return k >= 0 && k < kMagnitudes ? twoPeriods.Magnitude(k) : 0.0f;
    };
    // For 30 ms beyond the onset, marked harmonics are held to exact multiples: with binF0 = 75.09
    // a candidate at 152.0 is harmonic 2 and moves to 150.19.
    if (ageMs <= onsetMs + 30.0)
    {
        for (int c = 0; c < count; ++c)
        {
            RipperPeak& cand = t.candidates[c];
            const int h = Nint(cand.position / binF0);
            if (h < 0 || h >= kPartials || !t.marks[h])
                continue;
            cand.position = float(h * binF0);
            // The two-period level is an upper limit from the second harmonic on; harmonics 0 and
            // 1 keep their measured level.
            if (h > 1)
                cand.level = std::min(cand.level, levelAt(cand.position));
        }
        return;
    }
    // Later in the note the marked harmonics follow the four-period analysis's own peaks (still
    // in t.peaks from above).
    const int later = peaks0;
    // Without peaks the step back below would leave the array, so the loop needs at least one.
    for (int c = 0; c < count && later > 0; ++c)
    {
        RipperPeak& cand = t.candidates[c];
        const int h = Nint(cand.position / binF0);
        if (h < 0 || h >= kPartials || !t.marks[h])
            continue;
        // The peaks come in ascending position: the nearest is beside the insertion point.
        const RipperPeak* end = t.peaks + later;
        const RipperPeak* near = std::lower_bound(static_cast<const RipperPeak*>(t.peaks), end, cand.position,
                                                  [](const RipperPeak& p, float x) { return p.position < x; });
        // Steps back when the search ran past the last peak or when the peak before is at least as
        // near.
        if (near == end || (near != t.peaks
                            && std::fabs(near[-1].position - cand.position) <= std::fabs(near->position - cand.position)))
            --near;
        // Only a peak within a third of the harmonic spacing is followed, 25.03 bins at binF0 =
        // 75.09; otherwise the candidate stays as it was.
        if (std::fabs(near->position - cand.position) < binF0 / 3.0)
        {
            cand.position = near->position;
            if (h > 1)
                cand.level = std::min(cand.level, levelAt(cand.position));
        }
    }
}

// Turns the candidates into one partial per harmonic, corrects weak ones and estimates the true
// fundamental, to whose multiples the slots are finally set. It runs without a note too, to empty
// the slots.
void RipperModule::FillSlots(int age, double frameMs)
{
    Tables& t = *tables;
    const double binF0 = f0 / sampleRate * kTransform;
    t.candidateCount = 0;
    // A fundamental of one bin or less gives no usable harmonic numbers, so no candidates are
    // collected.
    if (f0 > 0.0 && binF0 > 1.0)
        AddCandidates(age, frameMs);
    // Last block's values move to the previous fields before the new ones come in; a harmonic
    // without a candidate keeps position and level 0.
    for (auto& s : t.slots)
    {
        s.previousPosition = s.position;
        s.previousLevel = s.level;
        s.position = 0.0f;
        s.level = 0.0f;
        ++s.counter;
    }
    std::fill(std::begin(t.filled), std::end(t.filled), false);
    for (int c = 0; c < t.candidateCount; ++c)
    {
        const RipperPeak& cand = t.candidates[c];
        // Written as a negation so that a position that is not a number is refused as well.
        if (!(cand.position + 1.0f < 4096.0f))
            continue;
        const int h = Nint(cand.position / binF0);
        // Candidates come loudest first, so the first one keeps the slot and later ones for the
        // same harmonic are ignored.
        if (h >= 0 && h < kPartials && !t.filled[h])
        {
            t.filled[h] = true;
            t.slots[h].position = cand.position;
            t.slots[h].level = cand.level;
        }
    }
    if (!(binF0 > 1.0))
    {
        estimate.store(0.0, std::memory_order_relaxed);
        return;
    }
    // Three passes; once one moves nothing, so would the rest.
    for (int pass = 0; pass < 3 && ResolvePartials(t.fourPeriods, binF0, t.slots); ++pass)
    {
    }
    const double hz = EstimateFundamentalBins(t.slots, binF0) / kTransform * sampleRate;
    estimate.store(hz, std::memory_order_relaxed);
    // The estimate back in bins. Measured positions serve only to find it; the slots then lie on
    // its exact multiples and keep their levels.
    const double bE = hz / sampleRate * kTransform;
    for (int i = 1; i < kPartials; ++i)
        t.slots[i].position = float(i * bE);
    // Slot 0 is parked at 20 Hz, bin 3.41 at 48000 Hz, and kept silent.
    t.slots[0].position = float(20.0 / sampleRate * kTransform);
    t.slots[0].level = 0.0f;
}

// Stores this block's partials and the noise between them under note, strike class and age.
void RipperModule::Capture(int age)
{
    const int c = CaptureMap::StrikeClass(strike);
    // Beyond the map's range of ages only the last age is still updated.
    if (age < CaptureMap::kAges)
    {
        // A new take begins by removing the old one, so a shorter note leaves no remains of a
        // longer one.
        if (age == 1)
            map->ClearNote(note, c);
        float* frequencies = map->Frequencies(note, c, age);
        float* levels = map->Levels(note, c, age);
        float* noise = map->Noise(note, c, age);
        std::fill(frequencies, frequencies + CaptureMap::kHarmonics, 0.0f);
        std::fill(levels, levels + CaptureMap::kHarmonics, 0.0f);
        const double fundamental = estimate.load(std::memory_order_relaxed);
        const double b = fundamental / sampleRate * kTransform;
        const RipperAnalyzer& eightPeriods = *analyzers[3];
        // inside can only turn false: one bin out of range discards the noise value of the whole
        // harmonic.
        auto at = [&](double x, bool& inside) {
            const int k = Nint(x);
            inside = inside && k >= 1 && k <= 4094;
            return inside ? eightPeriods.Magnitude(k) : 0.0f;
        };
        // Noise is read halfway between harmonics, away from the partials themselves. Harmonic 2
        // averages 1.5 and 2.5 times the fundamental: with b = 75.09, bins 113 and 188.
        for (int h = 0; h < CaptureMap::kHarmonics; ++h)
        {
            bool inside = true;
            float v = 0.0f;
            if (h < 2)
                v = at((double(h) + 0.5) * b, inside);
            else
            {
                const float lo = at((double(h) - 0.5) * b, inside);
                const float hi = at((double(h) + 0.5) * b, inside);
                v = 0.5f * (lo + hi);
            }
            noise[h] = inside ? v : 0.0f;
        }
        for (const auto& s : tables->slots)
        {
            const double hz = s.position / double(kTransform) * sampleRate;
            // Numbered by the nominal pitch, not the estimate. If two slots fall on one harmonic
            // the louder is kept, and silent slots are not stored.
            const int h = Nint(hz / f0);
            if (hz < 20000.0 && h >= 0 && h < CaptureMap::kHarmonics && s.level > levels[h])
            {
                levels[h] = s.level;
                frequencies[h] = float(hz);
                map->Fundamental(note, c, age) = float(fundamental);
            }
        }
    }
    map->SetLastAge(note, c, age);
}

void RipperModule::Resynthesise(StereoBlock& block)
{
    // Clears the input, which has already gone into the history and the bank.
    std::fill(std::begin(block.left), std::end(block.left), 0.0f);
    std::fill(std::begin(block.right), std::end(block.right), 0.0f);
    api.RestartRawVoices(0);
    for (int k = 0; k < kPartials; ++k)
    {
        const RipperPartial& s = tables->slots[k];
        // Bins divided by the transform's length are cycles per sample. The last flag is true in
        // the first block processed after StartNote, where FillSlots has raised counter from 0 to
        // 1.
        api.SetRawVoice(k, s.position / float(kTransform), s.level, 0.25f * s.level, true, s.counter < 2);
    }
    api.RenderRawVoices(&block, nullptr, nullptr, nullptr, nullptr);
}

// Copies the results for the panel. The relaxed stores keep single values whole but give no common
// order, so a drawn picture can mix two blocks.
void RipperModule::PublishDisplay()
{
    for (int i = 0; i < kPartials; ++i)
    {
        display[std::size_t(i)].position.store(tables->slots[i].position, std::memory_order_relaxed);
        display[std::size_t(i)].level.store(tables->slots[i].level, std::memory_order_relaxed);
    }
    for (int k = 0; k < kCurvePoints; ++k)
    {
        curves[0][std::size_t(k)].store(tables->fourPeriods[k], std::memory_order_relaxed);
        curves[1][std::size_t(k)].store(tables->threePeriods[k], std::memory_order_relaxed);
        curves[2][std::size_t(k)].store(analyzers[3]->Magnitude(k), std::memory_order_relaxed);
    }
}

float RipperModule::Curve(int j, int k) const
{
    const float magnitude = curves[std::size_t(j)][std::size_t(k)].load(std::memory_order_relaxed);
    // Maps decibels to the height of the curve: 0 dB gives 1, -20 dB gives 0.8 and -100 dB gives
    // 0.
    return GainToDB(magnitude, -100.0f) / 100.0f + 1.0f;
}

// ---- panel

void RipperModule::PaintBackground(const std::string&)
{
    if (markerTexture == nullptr)
        return;
    markerTexture->Clear();
    markerTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.05f, 0.4f);
    markerTexture->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f);
}

void RipperModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent&)
{
    const Sprite cSwitch = MakeSprite(parent, Bounds { 0.05f, 0.13f, 0.04f, 0.1f });
    const Sprite rSwitch = MakeSprite(parent, Bounds { 0.1f, 0.13f, 0.04f, 0.1f });
    const bool click = mouse.Click();
    // A click on C or R is that switch's alone: it does not also toggle hold.
    if (click && mouse.Over(parent) && !mouse.Over(cSwitch) && !mouse.Over(rSwitch))
        ToggleHold();

    auto box = [&](float x, float y, float w, float h) {
        if (markerTexture != nullptr)
            DrawSprite(MakeSprite(parent, Bounds { x, y, w, h }), markerTexture);
    };
    api.SetColor(0xffbbb000u);
    box(0.1f, 0.1f, 0.1f, 0.001f);
    if (mouse.Over(parent) && hold.load() && parent.ww > 0.0f)
    {
        // The mouse position as a fraction of the panel's width. The third line lies under the
        // mouse and the others at multiples of a third of it: 0.3 gives 0.1, 0.2, 0.3 and so on,
        // to compare with the harmonics on show.
        const float p = (float(mouse.mx) - parent.xx) / parent.ww;
        for (int i = 1; i <= 11; ++i)
            box(float(i) * p / 3.0f, 0.0f, 0.002f, 1.0f);
    }
    for (int i = 0; i < kPartials; ++i)
    {
        const float level = DisplayLevel(i);
        if (level > 0.0f && std::isfinite(level))
        {
            // The bar stands on the panel's middle: level 0.04 has height 0.2 and runs from 0.3 to
            // 0.5. The square root keeps weak partials visible.
            const float height = std::sqrt(level);
            box(DisplayPosition(i) / 255.0f, 0.5f - height, 0.002f, height);
        }
    }
    // The panel is 255 bins wide, the scale of the bars above, so 440 Hz at 48000 Hz is drawn at
    // 0.294.
    box(float(EstimatedFundamental() / sampleRate * kTransform / 255.0), 0.0f, 0.002f, 1.0f);

    DrawSwitch(cSwitch, GetParameterTexture(kBypassParameter), kBypassParameter, 'C', mouse);
    if (click && mouse.Over(cSwitch))
        ToggleBypass();
    DrawSwitch(rSwitch, GetParameterTexture(kResetParameter), kResetParameter, 0.0f, 'R', mouse);
    if (click && mouse.Over(rSwitch))
        RequestReset();
    DrawKnob(parent, mouse, 0, Bounds { 0.2f, 0.1f, 0.2f, 0.25f }, 0.0f);
    DrawKnob(parent, mouse, 1, Bounds { 0.5f, 0.1f, 0.2f, 0.25f }, 0.0f);

    // Curves of the four-, three- and eight-period analyses.
    constexpr uint32_t curveColours[3] = { 0xff008080u, 0xffff0000u, 0xffa0a020u };
    constexpr float thickness[3] = { 0.002f, 0.004f, 0.004f };
    for (int j = 0; j < 3; ++j)
    {
        for (int k = 0; k < kCurvePoints; ++k)
            drawnCurves[j][k] = Curve(j, k);
        api.SetColor(curveColours[j]);
        api.DrawPointLine(parent, drawnCurves[j], kCurvePoints, thickness[j], 0.0f, 1.0f);
    }

    constexpr float rows[3] = { 0.95f, 0.9665f, 0.983f };
    api.SetColor(0xff303030u);
    // Notes 40 to 63 show a dark mark for each strike class not yet captured; the loop after this
    // marks captured ones over the whole keyboard.
    for (int n = 40; n <= 63; ++n)
        for (int c = 0; c < 3; ++c)
            if (LastCapturedAge(n, c) == 0)
                box(float(n) / 128.0f, rows[c], 1.0f / 140.0f, 0.015f);
    api.SetColor(0xff808000u);
    for (int n = 0; n < 128; ++n)
        for (int c = 0; c < 3; ++c)
            if (LastCapturedAge(n, c) > 0)
                box(float(n) / 128.0f, rows[c], 1.0f / 140.0f, 0.015f);
}

void RipperModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    // These faces are drawn the same whatever the parameter's value.
    if (i == kBypassParameter || i == kResetParameter || i == 7)
    {
        tex->Clear();
        tex->DrawSwitch(i == kBypassParameter ? 'C' : (i == kResetParameter ? 'R' : ' '), false, true, Style());
        return;
    }
    ParameterFace face = DescribeParameter(i, focused);
    // Shows fixed text in place of the parameter's value.
    face.kind = ParameterFace::valueLabel;
    face.text = "...";
    DrawFace(tex, face);
}

PanelAppearance RipperModule::Apperance()
{
    PanelAppearance a;
    a.width = 10.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
} // namespace Ripper
