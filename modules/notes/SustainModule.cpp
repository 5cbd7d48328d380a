/*
 * Keeps two voice frames side by side and returns the one the current kind needs: sustained for
 * infinite, held for freeze and piano. ProcessFrame updates both on every input frame, whichever
 * is returned, so a change of kind finds either one up to date. In held, voices keep their input
 * ids; in sustained they get ids of their own, linked to the input through voiceMap. The panel
 * side edits the modulation table and an atomic kind, the audio side reads the processing table,
 * and the meter goes back through an atomic.
 */
#include "modules/notes/SustainModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ReleaseTime.h"
#include "modules/notes/NoteAdmission.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

// A frame length for fading when the input's is no usable number: one 128-sample block at 44.1 kHz.
constexpr float kFallbackFrameMs = 128.0f * 1000.0f / 44100.0f;
// The pitch mean of a released note spans at most the whole pitch history.
constexpr int kMeanLength = VoderirFrame::History::size;

// The order must match SustainModule::Kind: Save indexes this table with the kind and KindOfWord
// returns the index as the kind.
const char* const kKindWords[] = { "infinite", "freeze", "piano" };

int KindOfWord(const std::string& word)
{
    for (int k = 0; k < 3; ++k)
        if (word == kKindWords[k])
            return k;
    // An unknown or empty word falls back to infinite.
    return SustainModule::infinite;
}

bool SwitchOn(const ModulationDesc* table)
{
    // Exactly 0.5 counts as off, and so does a missing table.
    return table != nullptr && table[SustainModule::kSwitch].Value() > 0.5;
}

// Removes the voices whose flag is set, keeping the order of the others.
void RemoveFlagged(VoderirFrame::VoiceVector& voices, const bool* flagged)
{
    // Compacts in place: kept never runs ahead of i, so no voice is overwritten before it has been
    // read. Flags 0, 1, 0 over voices A, B, C leave A, C and a count of 2.
    int kept = 0;
    const int n = voices.LiveCount();
    for (int i = 0; i < n; ++i)
        if (!flagged[i])
            voices.voices[kept++] = voices.voices[i];
    voices.numVoices = kept;
}

// A note that starts in a state frame: its history filled with the note, one frame short of its
// first update.
Voice* StartNote(VoderirFrame& frame, int id, int note, const Voice& from)
{
    // The note number also serves as the starting pitch, so the history begins at the whole note
    // and not at the input's exact pitch. The result is null when AddVoice returns no voice, which
    // callers must check.
    Voice* v = frame.voices.AddVoice(Voice(id, note, from.strike, float(note), from.staccato != 0, 0));
    if (v != nullptr)
        --v->age;
    return v;
}

void Follow(Voice& v, const Voice& in, float ms)
{
    v.Update(in.Pitch(), notes::LevelAtLeastOne(in.Level()), in.Brightness(), ms);
}
}

void SustainModule::SetKind(int k)
{
    // The kind is stored twice: in the atomic for the panel and Save, and as k / 2 in the table
    // for the audio side, so 0, 0.5 and 1 stand for infinite, freeze and piano.
    kind.exchange(k);
    if (modulations != nullptr)
        modulations[kKindParameter].SetValue(double(k) / 2.0);
}

int SustainModule::GetProcessKind() const
{
    if (processModulations == nullptr)
        return GetKind();
    const double v = processModulations[kKindParameter].Value();
    // Reverses the k / 2 of SetKind with rounding: 0.5 gives floor(1.5) = 1, freeze. A value that
    // is not finite reads as infinite.
    return std::isfinite(v) ? std::clamp(int(std::floor(v * 2.0 + 0.5)), int(infinite), int(piano)) : infinite;
}

std::string SustainModule::Selector::ItemText(int i) const
{
    static const char* const items[] = { "INFINITE SUSTAIN", "FREEZE CHORD", "PIANO-LIKE SUSTAIN" };
    return i >= 0 && i < 3 ? items[i] : "";
}

void SustainModule::Selector::Choose(int i)
{
    if (i < 0 || i >= NumItems())
        return;
    // A kind never changes under held notes: the switch-off and the kind are both edits of the
    // table, so the audio side takes them in the same commit.
    ModulationDesc* table = module.GetModulations();
    // A switch driven by a controller or a cable keeps its state; otherwise it is turned off
    // before the kind changes.
    if (table != nullptr && table[kSwitch].kind != ModulationDesc::CONTROLLER
        && table[kSwitch].kind != ModulationDesc::CABLE)
        table[kSwitch].SetValue(0.0);
    // The item index is the kind itself, so the order of the texts in ItemText must stay that of
    // Kind.
    module.SetKind(i);
}

SustainModule::SustainModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    // Room for the controllers is set aside at construction, so that up to this many fit later
    // without the storage growing.
    held.controllers.reserve(notes::controllerCapacity);
    sustained.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
    {
        // Defaults go in before RestoreState, or they would overwrite restored values.
        modulations[kSwitch].SetValue(0.0);
        modulations[kRelease].SetValue(kDefaultRelease);
    }
    selectorTexture = api.CreateTexture(1);
    RestoreState(data);
    api.SetParameterFlags(0, kSwitch, 4);
}

bool SustainModule::Save(ByteBuffer& writer, FileTree*)
{
    const int k = GetKind();
    writer.AppendKeyString("kind : ", kKindWords[k >= 0 && k < 3 ? k : infinite], true);
    WriteParameter(writer, "enabled", kSwitch);
    // The release is written for piano alone, so a module built from the text of another kind
    // starts with the default release.
    if (k == piano)
        WriteParameter(writer, "release", kRelease);
    return true;
}

bool SustainModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
    {
        // The kind goes through SetKind and not Selector::Choose, so it leaves the switch alone
        // and the children may come in either order.
        if (child->name == "enabled")
            ReadParameter(*child, kSwitch, plain);
        else if (child->name == "release")
            ReadParameter(*child, kRelease, plain);
        else if (child->name == "kind")
            SetKind(KindOfWord(child->GetNumChildren() == 1 ? child->GetChild(0)->GetText(false) : std::string {}));
    }
    return true;
}

void SustainModule::SetSampleRate(bool, int rate, int)
{
    // Kept for GetSampleRate; the fade takes its timing from the frame duration instead.
    sampleRate = rate;
}

const VoderirFrame* SustainModule::ProcessFrame(const VoderirFrame* input)
{
    const int k = GetProcessKind();
    // Without input nothing advances: the frame of the current kind is returned as the last call
    // left it.
    if (input == nullptr)
        return k == infinite ? &sustained : &held;

    const bool on = SwitchOn(processModulations);
    const float m = processModulations != nullptr ? float(processModulations[kRelease].Value()) : kDefaultRelease;
    const float frameMs = std::isfinite(input->durationInMs) && input->durationInMs > 0.0f ? input->durationInMs
                                                                                           : kFallbackFrameMs;
    // The factor by which a fading level falls per frame: to a thousandth in the release time.
    const float fade = float(std::exp(-std::log(1000.0) / (double(ReleaseMs(m)) / frameMs)));
    // With a release time of 1000 ms and frames of 10 ms, fade is about 0.933, and 100 such frames
    // bring a level to a thousandth. While the switch is off the factor is 0, which ends released
    // notes in held within this frame.
    const float release = !on ? 0.0f : (k == freeze ? 1.0f : (std::isfinite(fade) ? fade : 0.0f));

    held.CopyInfo(*input);
    held.durationInMs = input->durationInMs;
    SustainInfinitely(*input, on);
    // Existing voices are followed before new ones are admitted, because AdmitToHeld already gives
    // a new voice its update for this frame; the other order would update it twice.
    FollowHeld(*input, k == freeze && on, release);
    // A note that begins during a freeze stays out of held even after the switch goes off, since
    // only voices of age 1 are admitted.
    if (!(k == freeze && on))
        AdmitToHeld(*input);

    const VoderirFrame& out = k == infinite ? sustained : held;
    const int n = out.voices.LiveCount();
    const float last = n > 0 ? out.voices.voices[n - 1].Level() : 0.0f;
    // Shows the level of the last voice in the returned frame. A level that is not finite or not
    // above 1 counts as 1, so any sounding voice gives at least 1 / 127 and only an empty frame
    // gives 0.
    meter.store(n == 0 ? 0.0f : (last > 1.0f && std::isfinite(last) ? last : 1.0f) / 127.0f,
                std::memory_order_relaxed);
    return &out;
}

void SustainModule::FollowHeld(const VoderirFrame& input, bool frozen, float release)
{
    const float ms = input.durationInMs;
    bool ended[VoderirFrame::maxVoices] = {};
    held.voices.numVoices = held.voices.LiveCount();
    for (int i = 0; i < held.voices.numVoices; ++i)
    {
        Voice& v = held.voices.voices[i];
        // A frozen chord ignores the input altogether, so a voice is neither followed nor faded
        // even if its id is still present.
        const Voice* in = frozen ? nullptr : input.voices.FindVoice(v.id);
        if (frozen)
            v.Update(v.Pitch(), notes::LevelAtLeastOne(v.Level()), v.Brightness(), ms);
        else if (in != nullptr)
        {
            Follow(v, *in, ms);
            v.SetHarmonics(in->harmonics);
        }
        else
        {
            // The level falls by the release factor but not below 1, and reaching 1 ends the
            // voice. At a factor of 0.933, a level of 1.05 would become 0.98, is raised to 1 and
            // so marks the voice for removal.
            const float level = notes::LevelAtLeastOne(notes::LevelAtLeastOne(v.Level()) * release);
            v.Update(v.Pitch(), level, v.Brightness() * release, ms);
            for (Harmonic& h : v.harmonics)
                h.smoothedAmplitude *= release;
            ended[i] = level == 1.0f;
        }
    }
    // Removal waits until the loop is over, because the flags refer to voices by their position.
    RemoveFlagged(held.voices, ended);
}

void SustainModule::AdmitToHeld(const VoderirFrame& input)
{
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        // Age 1 marks a voice in its first frame, so each input voice gets one chance to enter.
        if (in.age != 1)
            continue;
        while (held.voices.LiveCount() >= kMaxHeld)
        {
            // When held is full the quietest voice makes room; among equals the strict comparison
            // keeps the earliest in the list.
            int quietest = 0;
            for (int j = 1; j < held.voices.LiveCount(); ++j)
                if (notes::LevelAtLeastOne(held.voices.voices[j].Level())
                    < notes::LevelAtLeastOne(held.voices.voices[quietest].Level()))
                    quietest = j;
            held.voices.RemoveVoiceAt(quietest);
        }
        // Written as a negation so that a strike that is not a number is refused like zero.
        if (!(in.strike > 0.0f) || !notes::IsPlayable(in.note))
            continue;
        if (Voice* v = StartNote(held, in.id, in.note, in))
        {
            Follow(*v, in, input.durationInMs);
            v->SetHarmonics(in.harmonics);
        }
    }
}

void SustainModule::SustainInfinitely(const VoderirFrame& input, bool on)
{
    const float ms = input.durationInMs;
    sustained.CopyInfo(input);
    sustained.durationInMs = ms;
    sustained.voices.numVoices = sustained.voices.LiveCount();
    const int numInput = input.voices.LiveCount();

    // Set by any starting input voice, even one refused below, and it releases the notes sustained
    // so far.
    bool noteBegan = false;
    for (int i = 0; i < numInput; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (in.age != 1)
            continue;
        noteBegan = true;
        // A sustained voice can outlive its input voice, so it gets an id of its own. The id is
        // taken before the checks, so a refused note uses one up too.
        const int id = NextVoiceId++;
        const int note = notes::RoundedNote(in.Pitch());
        // Admission stops at 16 sustained voices or when the map has no room for another link.
        if (!(in.strike > 0.0f) || !notes::IsPlayable(note) || sustained.voices.LiveCount() > 15 || voiceMap.Full())
            continue;
        if (StartNote(sustained, id, note, in) != nullptr)
            voiceMap.Set(in.id, id);
    }

    bool followed[VoderirFrame::maxVoices] = {};
    for (int i = 0; i < numInput; ++i)
    {
        const Voice& in = input.voices.voices[i];
        // Voices added just above are found here as well, so a new note gets its first update in
        // the same frame.
        const int32_t* mapped = voiceMap.Find(in.id);
        Voice* v = mapped != nullptr ? sustained.voices.FindVoice(*mapped) : nullptr;
        if (v == nullptr)
            continue;
        Follow(*v, in, ms);
        // The flag's index is the voice's position, so nothing may be removed from sustained
        // between here and the end of the branches below.
        followed[v - sustained.voices.voices] = true;
    }

    if (on && !noteBegan)
    {
        // Released notes hold still at the mean of their recent pitch.
        for (int i = 0; i < sustained.voices.numVoices; ++i)
        {
            if (followed[i])
                continue;
            Voice& v = sustained.voices.voices[i];
            // Age limits the mean to frames the note has lived through: at age 3 with pitches
            // 60.0, 60.2 and 60.4 the mean is 60.2. The lower bound of 1 keeps the division valid.
            const int count = std::clamp(v.age, 1, kMeanLength);
            float sum = 0.0f;
            for (int a = 0; a < count; ++a)
                sum += v.pitchHistory.Ago(a);
            const float mean = sum / float(count);
            v.Update(mean, notes::LevelAtLeastOne(v.Level()), v.Brightness(), ms);
            // Filling the whole history with the mean keeps later means at the same pitch;
            // otherwise the note would drift as older entries came into the span.
            for (float& p : v.pitchHistory.values)
                p = mean;
        }
    }
    else
    {
        // When a note begins or the switch is off, every voice without a live input voice is
        // dropped, while followed ones and those just started stay.
        bool unfollowed[VoderirFrame::maxVoices];
        for (int i = 0; i < VoderirFrame::maxVoices; ++i)
            unfollowed[i] = !followed[i];
        RemoveFlagged(sustained.voices, unfollowed);
    }

    // Links of ended input voices are dropped after the update. Their sustained voices sound on
    // unlinked, and the map regains room for new notes.
    voiceMap.KeepOnly([&input](int32_t inputId) { return input.voices.FindVoice(inputId) != nullptr; });
}

std::optional<SteppedFace> SustainModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    if (i == kSwitch)
    {
        face.kind = ParameterFace::powerSwitch;
        face.caption = " ";
        return face;
    }
    // No face is described for other parameters, the kind included, and DrawParameter then draws
    // nothing.
    if (i != kRelease || modulations == nullptr)
        return std::nullopt;
    face.kind = ParameterFace::valueLabel;
    face.value = float(modulations[kRelease].Value());
    face.caption = "RELEASE TIME";
    face.text = ReleaseText(face.value);
    return face;
}

void SustainModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (const auto face = Describe(i, focused))
        DrawFace(tex, *face);
}

void SustainModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // The release knob appears for piano alone, as the other kinds do not fade notes while the
    // switch is on.
    if (GetKind() == piano)
        DrawKnob(parent, mouse, kRelease, Bounds { 0.0f, 0.38f, 1.0f, 0.27f }, GetMeter());
    selector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.13f, 0.9f, 0.2f }), selectorTexture, mouse,
                          Style(), GetKind());

    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.2f, 0.71f, 0.6f, 0.28f });
    // The panel shows the edit table's switch, whereas ProcessFrame obeys the processing table.
    const bool lit = SwitchOn(modulations);
    DrawSwitch(switchSprite, parameterTextures[kSwitch], kSwitch, lit ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kSwitch, switchSprite);
}
