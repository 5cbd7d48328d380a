/*
 * Plays the notes of incoming frames through a fixed pool of voices and sums them into the stereo
 * block. Each ProcessAudio call builds stateFrame, drops faded entries, marks ended notes as
 * released, gives new notes an entry, then steps and mixes the entries one by one. An entry stays
 * in its slot for life, while order lists the slots in use by rising note id. CreateVoice supplies
 * the sound, and StepEntry feeds it smoothed control values. SetSampleRate must have stored a
 * positive rate before notes can start. The meters left by each block are what DrawControls shows
 * beside the knobs.
 */
#include "modules/synths/BaseMOD.h"

#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/TriggerInsteadOfBending.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
using Voice = VoderirFrame::Voice;

// A fall to 1/100 in amplitude is 40 dB, so exp(-kFortyDecibels / samples) is the factor per
// sample that takes this many samples to get there.
constexpr double kFortyDecibels = 4.605170185988091; // ln(100)
constexpr double kSemitone = 1.05946309436;          // as the voices were tuned with it
// A released note below this level, 60 dB under a level of 1, gives up its slot.
constexpr double kQuiet = 0.001;
constexpr float kLowestPitch = -12.0f, kHighestPitch = 144.0f;
constexpr float kHeaderShare = 0.22f;
// As many controller pairs as the audio system collects in one block: frame copies then reuse
// their storage.
constexpr size_t kReservedControllers = 1024;

const char* const kCaptions[10] = { " ", "", "STRIKE", "PRESSURE", "BRIGHTNESS", "GLIDE", "MORPH", "AMP", "", "RELEASE" };

// A finite pitch is clamped, but an infinite one takes the fallback like NaN does: 200 gives 144,
// infinity gives the fallback.
float SafePitch(float pitch, float fallback)
{
    if (!std::isfinite(pitch))
        return fallback;
    return std::clamp(pitch, kLowestPitch, kHighestPitch);
}

void SanitizeHistory(VoderirFrame::History& h, float fallback, float low, float high)
{
    for (float& x : h.values)
        x = std::isfinite(x) ? std::clamp(x, low, high) : fallback;
    h.index = h.Slot(h.index);
}

// A copy of a voice from another module whose values stay finite and in range, so no voice or
// descriptor sees a pitch, level or brightness that is no number.
Voice Sanitized(const Voice& v, float fallbackPitch)
{
    Voice safe = v;
    // The fallback is checked as well, with 60 as the last resort. The result also fills bad
    // values in the pitch history, so they take the current pitch and not an arbitrary one.
    const float pitch = SafePitch(v.Pitch(), SafePitch(fallbackPitch, 60.0f));
    SanitizeHistory(safe.pitchHistory, pitch, kLowestPitch, kHighestPitch);
    SanitizeHistory(safe.levelHistory, 0.0f, 0.0f, 1000.0f);
    SanitizeHistory(safe.brightnessHistory, 0.0f, 0.0f, 1.0f);
    if (!std::isfinite(safe.strike))
        safe.strike = 0.0f;
    return safe;
}

float Unit(float x)
{
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; // NaN gives 0
}
}

// The stride is voiceBytes rounded up to a multiple of the alignment (with an alignment of 64, 100
// bytes would take 128), so the voice in each slot starts aligned. voiceStorage is sized from
// voiceStride, so the stride must stay declared before it in the class.
BaseMOD::BaseMOD(ModuleAPI& moduleApi, bool showStrikeAndGlideKnobs, size_t voiceBytes)
    : VoderirModule(moduleApi, 0), showStrikeAndGlide(showStrikeAndGlideKnobs),
      voiceStride((std::max<size_t>(voiceBytes, 1) + kVoiceAlignment - 1) / kVoiceAlignment * kVoiceAlignment),
      voiceStorage(static_cast<std::byte*>(::operator new(voiceStride * kPoolSize, std::align_val_t(kVoiceAlignment))))
{
    lastFrame.controllers.reserve(kReservedControllers);
    stateFrame.controllers.reserve(kReservedControllers);
    if (modulations != nullptr)
    {
        modulations[kSwitch].SetValue(1.0);
        // The descriptor is replaced first and given its value after, since the assignment
        // overwrites the old one.
        modulations[kStrike] = ModulationDesc(ModulationDesc::STRIKE);
        modulations[kStrike].SetValue(0.5);
        modulations[kPressure] = ModulationDesc(ModulationDesc::PRESSURE);
        modulations[kBrightness] = ModulationDesc(ModulationDesc::BRIGHTNESS);
        modulations[kGlide].SetValue(0.5);
        modulations[kMorph].SetValue(0.0);
        modulations[kAmp].SetValue(1.0);
        modulations[kRelease].SetValue(0.06);
    }
    for (int i = 0; i <= kRelease; ++i)
        api.SetParameterFlags(0, i, kParameterFlags);
}

// Voices are created in memory from voiceStorage, so they are let go here, while that block still
// exists, whatever order the members are destroyed in.
BaseMOD::~BaseMOD()
{
    for (auto& e : entries)
        e.voice.Reset();
}

// Memory from the aligned operator new has to go back through the delete that takes the same
// alignment.
void BaseMOD::AlignedFree::operator()(std::byte* p) const noexcept
{
    ::operator delete(p, std::align_val_t(kVoiceAlignment));
}

void BaseMOD::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
}

bool BaseMOD::Save(ByteBuffer&, FileTree*)
{
    return false;
}

bool BaseMOD::Load(const LoadData&)
{
    return false;
}

void BaseMOD::SetSampleRate(bool, int rate, int)
{
    // A rate of zero or less is stored as 0; ProcessAudio then neither adds nor removes entries.
    sampleRate = rate > 0 ? double(rate) : 0.0;
}

const VoderirFrame* BaseMOD::ProcessFrame(const VoderirFrame* input)
{
    return input;
}

BaseMOD::VoiceEntry* BaseMOD::MutableEntry(int id)
{
    for (int i = 0; i < numEntries; ++i)
        if (entries[order[i]].id == id)
            return &entries[order[i]];
    return nullptr;
}

const BaseMOD::VoiceEntry* BaseMOD::FindEntry(int id) const
{
    // The shared search writes nothing, so casting const away changes no state.
    return const_cast<BaseMOD*>(this)->MutableEntry(id);
}

// Closes the gap in order without disturbing the sorting by id, then frees the slot. The slot must
// be in use when this is called.
void BaseMOD::RemoveFromOrder(int slot)
{
    int* end = std::remove(order, order + numEntries, slot);
    numEntries = int(end - order);
    inUse[slot] = false;
    entries[slot].voice.Reset();
}

void BaseMOD::EraseQuietReleased()
{
    // Walks the slots and not order, because RemoveFromOrder shifts order during the loop. The
    // negated comparison also removes an entry whose level is NaN.
    for (int slot = 0; slot < kPoolSize; ++slot)
        if (inUse[slot] && entries[slot].released && !(entries[slot].level >= kQuiet))
            RemoveFromOrder(slot);
}

BaseMOD::VoiceEntry* BaseMOD::NewEntry(const Voice& frameVoice)
{
    int slot = -1;
    for (int s = 0; s < kPoolSize && slot < 0; ++s)
        if (!inUse[s])
            slot = s;
    if (slot < 0)
    {
        // A full pool gives the quietest released note's place to the new one.
        for (int s = 0; s < kPoolSize; ++s)
            if (entries[s].released && (slot < 0 || entries[s].level < entries[slot].level))
                slot = s;
        // Held notes are not displaced. A note refused here has no entry, so FollowFrame tries it
        // again in the next block while it is still live.
        if (slot < 0)
            return nullptr;
        RemoveFromOrder(slot);
    }

    VoiceEntry& e = entries[slot];
    const Voice safe = Sanitized(frameVoice, 60.0f);
    e.id = frameVoice.id;
    e.pitch = safe.Pitch();
    e.released = false;
    // Both start midway and ramp to their knobs in the first step, which goes unheard when
    // primeNewVoices is set.
    e.amp = e.glide = 0.5f;
    e.ampStep = e.glideStep = 0.0f;
    e.strikeValue = 0.0f;
    e.level = e.brightness = 0.0;
    e.levelMeter = e.brightnessMeter = 0.0f;
    e.voice.Adopt(CreateVoice(safe, voiceStorage.get() + size_t(slot) * voiceStride));
    // The slot is not yet marked as used, so a failed creation leaves it free for the next note.
    if (!e.voice)
        return nullptr;

    inUse[slot] = true;
    // Insertion by id: with ids 3 and 7 present, a new 5 moves 7 up one place and lands between
    // them.
    int at = numEntries;
    while (at > 0 && entries[order[at - 1]].id > e.id)
    {
        order[at] = order[at - 1];
        --at;
    }
    order[at] = slot;
    ++numEntries;
    return &e;
}

// Switched off, it releases every entry and starts none.
void BaseMOD::FollowFrame(bool on)
{
    if (!on)
    {
        for (int i = 0; i < numEntries; ++i)
            entries[order[i]].released = true;
        return;
    }
    for (int i = 0, n = lastFrame.voices.LiveCount(); i < n; ++i)
    {
        const int id = lastFrame.voices.voices[i].id;
        if (stateFrame.voices.FindVoice(id) == nullptr)
            if (VoiceEntry* e = MutableEntry(id))
                e->released = true;
    }
    // The test is for a missing entry, not for a young note, so a note already held when the
    // switch turns on also starts, once no earlier entry with its id remains.
    for (int i = 0, n = stateFrame.voices.LiveCount(); i < n; ++i)
        if (FindEntry(stateFrame.voices.voices[i].id) == nullptr)
            NewEntry(stateFrame.voices.voices[i]);
}

float BaseMOD::PerVoice(int parameter, const Voice& voice, int n) const
{
    if (processModulations == nullptr)
        return 0.0f;
    // The first sample of this block counted from the note's start: age 1 gives 0, age 3 with 64
    // samples a block gives 128.
    const int start = std::max(voice.age - 1, 0) * n;
    return Unit(processModulations[parameter].ValueForVoice(&voice, start, float(sampleRate), beatPosition));
}

// Advances one entry by a block of n samples, at most kMaxSignalSamples as the local arrays hold
// no more. A null v means the note has left the frame: level and brightness then fall by
// themselves while pitch, amp and glide hold still. The ticks are written to scratch first, then
// Render receives it with the level and cutoff curves.
void BaseMOD::StepEntry(VoiceEntry& e, const Voice* v, const StereoBlock& input, StereoBlock& scratch, int n)
{
    const double r = sampleRate;
    double release = processModulations != nullptr ? processModulations[kRelease].Evaluate(beatPosition) : 0.0;
    if (!(release >= 0.0))
        release = 0.0;
    // The added sample keeps the divisor above zero for a release of 0. At 48000 Hz a release of
    // 0.06 gives 2881 samples and a decay of about 0.9984 per sample.
    const double releaseSamples = release * r + 1.0;
    const double decay = std::exp(-kFortyDecibels / releaseSamples);
    const double perSample = n > 0 ? 1.0 / n : 0.0;

    float pressure = 0.0f, brightness = 0.0f;
    if (v != nullptr)
    {
        const float strike = PerVoice(kStrike, *v, n);
        pressure = PerVoice(kPressure, *v, n);
        brightness = PerVoice(kBrightness, *v, n);
        const float glide = PerVoice(kGlide, *v, n);
        e.voice->UpdateExpression(*v, strike, pressure, brightness, glide);
        e.ampStep = float((PerVoice(kAmp, *v, n) - e.amp) * perSample);
        e.glideStep = float((glide - e.glide) * perSample);
        e.strikeValue = strike;
    }
    else
        e.ampStep = e.glideStep = 0.0f;

    // Frequencies are in cycles per sample. f0 has to be taken before e.pitch moves on, as the
    // block glides from the old pitch to the new one.
    const double f0 = PitchToHz(e.pitch) / r;
    if (v != nullptr)
        e.pitch = v->Pitch();
    const double f1 = PitchToHz(e.pitch) / r;

    float level[kMaxSignalSamples], cutoff[kMaxSignalSamples];
    if (v != nullptr)
    {
        const double target = pressure;
        // A note in its first block starts at its target instead of rising from 0. Later blocks
        // ramp and stop one step short: 0.2 to 0.6 over four samples gives 0.2, 0.3, 0.4, 0.5, and
        // the next block begins at 0.6.
        const double start = v->age == 1 ? target : e.level;
        for (int i = 0; i < n; ++i)
            level[i] = float(start + i * (target - start) * perSample);
        e.level = target;
    }
    else
    {
        double l = e.level;
        for (int i = 0; i < n; ++i)
        {
            l *= decay;
            level[i] = float(l);
        }
        e.level = l;
    }
    e.levelMeter = float(e.level);

    const bool ticks = e.voice->ReadsTicksAndCutoff();
    const double pitch = e.pitch;
    // Brightness moves the cutoff in semitones from the note itself at 0 up to note 128 at 1:
    // pitch 60 with brightness 0.5 gives note 94.
    auto cutoffAt = [&](double b) { return float(PitchToHz(pitch + (128.0 - pitch) * b) / r); };
    if (v != nullptr)
    {
        const double target = brightness;
        if (v->age == 1)
            e.brightness = target;
        const double step = (target - e.brightness) * perSample;
        for (int i = 0; ticks && i < n; ++i)
            cutoff[i] = cutoffAt(e.brightness + i * step);
        e.brightness = target;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            // Brightness falls in a straight line and stops at 0; from 1 it takes twice the
            // release length.
            e.brightness = std::max(0.0, e.brightness - 0.5 / releaseSamples);
            if (ticks)
                cutoff[i] = cutoffAt(e.brightness);
        }
    e.brightnessMeter = float(e.brightness);

    // Multiplying by an equal ratio each sample makes the glide even in semitones, arriving at f1
    // after n samples.
    const double ratio = n > 0 ? std::exp(std::log(f1 / f0) / n) : 1.0;
    double f = f0;
    for (int i = 0; i < n; ++i)
    {
        // Glide detunes by up to a semitone either way: 0 is one down, 0.5 leaves the pitch alone,
        // 1 is one up. An amp of 1 reaches TickSample as 0.135.
        const StereoSample s
            = ticks ? e.voice->TickSample(f * std::pow(kSemitone, 2.0 * e.glide - 1.0), e.amp * 0.25 * 2.0 * 0.27)
                    : StereoSample {};
        scratch.left[i] = 0.2f * s.left;
        scratch.right[i] = 0.2f * s.right;
        if (!e.released)
        {
            e.amp += e.ampStep;
            e.glide += e.glideStep;
        }
        f *= ratio;
    }
    // The cutoff array is filled only for voices that read it, so the others get null and not
    // uninitialised values.
    e.voice->Render(v, input, scratch, level, ticks ? cutoff : nullptr, n);
}

void BaseMOD::UpdateMeters()
{
    // Each meter shows the highest value among held notes; released ones only light the released
    // meter.
    meters = {};
    for (int i = 0; i < numEntries; ++i)
    {
        const VoiceEntry& e = entries[order[i]];
        if (e.released)
        {
            meters.released = 1.0f;
            continue;
        }
        meters.strike = std::max(meters.strike, e.strikeValue);
        meters.level = std::max(meters.level, e.levelMeter);
        meters.brightness = std::max(meters.brightness, e.brightnessMeter);
    }
}

const VoderirFrame* BaseMOD::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (frame == nullptr)
        return nullptr;
    const bool on = processModulations != nullptr && processModulations[kSwitch].Value() >= 0.5;
    TriggerInsteadOfBending(*frame, stateFrame, bendRange, retriggerMap, false);
    beatPosition = float(api.GetPlayHead().beatPosition);

    StereoBlock* out = audio.AsStereo();
    const int n = std::clamp(int(out->count), 0, kMaxSignalSamples);
    if (sampleRate > 0.0)
    {
        // Faded entries go first, so their slots are free before new notes look for one and fewer
        // ringing notes are cut off.
        EraseQuietReleased();
        FollowFrame(on);
    }
    // The block is both input and output, so the input is copied before the output is cleared for
    // summing.
    const StereoBlock input = *out;
    std::fill(std::begin(out->left), std::end(out->left), 0.0f);
    std::fill(std::begin(out->right), std::end(out->right), 0.0f);

    StereoBlock scratch;
    for (int k = 0; k < numEntries; ++k)
    {
        VoiceEntry& e = entries[order[k]];
        const Voice* found = stateFrame.voices.FindVoice(e.id);
        Voice safe;
        // A pitch that is not finite falls back to the entry's last one, so the note holds its
        // pitch.
        if (found != nullptr)
            safe = Sanitized(*found, e.pitch);
        const Voice* v = found != nullptr ? &safe : nullptr;

        // Set again for each voice, since Render gets scratch by reference. A voice that returns
        // with another count is left out of the mix below.
        scratch.count = n;
        std::fill(std::begin(scratch.left), std::end(scratch.left), 0.0f);
        std::fill(std::begin(scratch.right), std::end(scratch.right), 0.0f);
        // A new note is stepped once ahead, so the voice has settled when it is first heard.
        if (primeNewVoices && v != nullptr && v->age == 1)
            StepEntry(e, v, input, scratch, n);
        // After a priming step this overwrites all n samples in scratch before Render, and amp and
        // glide have already reached their knobs.
        StepEntry(e, v, input, scratch, n);
        if (scratch.count == n && n > 0)
            for (int i = 0; i < n; ++i)
            {
                out->left[i] += scratch.left[i];
                out->right[i] += scratch.right[i];
            }
    }

    UpdateMeters();
    // Copied only after FollowFrame has compared the two frames; the next block finds ended notes
    // by the difference. The returned pointer is to a member that the next call overwrites.
    lastFrame = stateFrame;
    return &stateFrame;
}

VoderirModule::ParameterFace BaseMOD::DescribeParameter(int i, bool focused)
{
    if (i == kSwitch || modulations == nullptr || i < 0 || i >= kNumParameters)
        return VoderirModule::DescribeParameter(i, focused);
    ParameterFace face;
    face.focused = focused;
    face.caption = i <= kRelease && i != kSwitch ? kCaptions[i] : "";
    const ModulationDesc& d = modulations[i];
    if (d.IsCable())
    {
        face.kind = ParameterFace::knobLabel;
        return face;
    }
    face.kind = ParameterFace::valueLabel;
    face.value = float(d.Value());
    face.highest = 1.0f;
    if (i == kRelease)
    {
        // Five times the 40 dB decay time, in tenths of a second.
        const long tenths = std::lround(50.0 * d.Value());
        char text[32];
        std::snprintf(text, sizeof(text), "%ld.%lds", tenths / 10, std::labs(tenths % 10));
        face.text = text;
    }
    return face;
}

void BaseMOD::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawFace(tex, DescribeParameter(i, focused));
}

PanelAppearance BaseMOD::Apperance()
{
    PanelAppearance a;
    a.width = 3.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

void BaseMOD::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const float panelWidth = Apperance().width;
    const float columnWidth = panelWidth < 3.0f ? 1.0f : (panelWidth == 3.0f ? 0.33f : 0.25f);
    const float x = rightAlignedKnobs ? 1.0f - columnWidth : 0.0f;
    // The four rows share what the header leaves, 0.78 of the height, so each takes 0.195.
    const float height = (1.0f - kHeaderShare) / 4.0f;
    const int knobs[4] = { kStrike, kPressure, kBrightness, kGlide };
    // Runs parallel to knobs, so both must be reordered together; glide has no meter.
    const float meterOf[4] = { meters.strike, meters.level, meters.brightness, 0.0f };
    for (int k = 0; k < 4; ++k)
    {
        const int p = knobs[k];
        // A hidden knob leaves its row empty, so the others keep their places.
        if (!showStrikeAndGlide && (p == kStrike || p == kGlide))
            continue;
        const Sprite knob = api.MakeSprite(parent, Bounds { x, kHeaderShare + float(k) * height, columnWidth, height }, 0.0f);
        if (modulations != nullptr && api.Knob(knob, p, modulations[p], mouse))
        {
            // A plain STRIKE or PRESSURE knob turned by hand becomes its per-voice source again,
            // at the value the knob left.
            ModulationDesc& d = modulations[p];
            if (d.kind == ModulationDesc::ZERO && (p == kStrike || p == kPressure))
            {
                // The value is saved first because replacing the descriptor would lose it.
                const double v = d.Value();
                d = ModulationDesc(p == kStrike ? ModulationDesc::STRIKE : ModulationDesc::PRESSURE);
                d.SetValue(v);
            }
        }
        if (Texture* t = parameterTextures[p])
            api.DrawSprite(knob, t, 0.0f, meterOf[k]);
        api.RegisterWidget(api.GetHost(), p, knob);
    }
}
