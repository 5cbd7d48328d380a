/*
 * Makes lines more legato in two stages, each with its own frame. In legato, a new note replaces
 * the quietest voice within the chosen range, and stealMap records whom it replaced so that voice
 * can return when the newer note ends. In extended, voices outlive their place in legato until
 * countdownMap runs out or another note starts. ProcessFrame runs Steal, FollowInput and
 * ExtendVoices in that order on each input frame, and the main switch only picks which frame is
 * returned.
 */
#include "modules/notes/LegatoModule.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/FiniteInput.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/StateInt.h"
#include "render/Texture.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

constexpr float kShortestFrameMs = 0.1f;
constexpr int kMeanLength = VoderirFrame::History::size;

// floor(pitch + 0.5); a pitch that is no usable number is no note.
int RoundedPitch(float pitch)
{
    // The bound also keeps the conversion to int below in range.
    if (!std::isfinite(pitch) || std::abs(pitch) > 100000.0f)
        return notes::noNote;
    return int(std::floor(pitch + 0.5f));
}

float Level(const Voice& v)
{
    return notes::LevelAtLeastOne(v.Level());
}

// A voice that starts on its note, one frame short of its first update.
Voice* Start(VoderirFrame& frame, int id, int note, float strike, bool flag)
{
    Voice* v = frame.voices.AddVoice(Voice(id, note, strike, float(note), flag, 0));
    // The Follow that comes later in the same frame counts the age up again, so ExtendVoices sees
    // a voice started in legato as new, with age 1.
    if (v != nullptr)
        --v->age;
    return v;
}

void Follow(Voice& v, const Voice& in, float ms)
{
    // A pitch or brightness that is no usable number leaves the voice at its own last value, so
    // one bad frame does not enter the history.
    v.Update(notes::FiniteOr(in.Pitch(), v.Pitch()), Level(in), notes::FiniteOr(in.Brightness(), v.Brightness()), ms);
    v.SetHarmonics(in.harmonics);
}

bool Holds(const int* ids, int count, int id)
{
    return std::find(ids, ids + count, id) != ids + count;
}

std::string RangeItem(int i)
{
    return i == 0 ? std::string("NO NOTE STEALING") : "STEAL NOTE RANGE " + std::to_string(i);
}

std::string ExtensionItem(int i)
{
    return i == 0 ? std::string("NO NOTE EXTENSION") : std::to_string(i) + " MS NOTE EXTENSION";
}
}

LegatoModule::LegatoRangeSelector::LegatoRangeSelector(LegatoModule& m)
    : SettingSelector(m.stealing, kRangeItems, RangeItem, false, &m.stealingActive)
{
}

LegatoModule::DeferredMsSelector::DeferredMsSelector(LegatoModule& m)
    : SettingSelector(m.extending, kExtensionItems, ExtensionItem, false, &m.extendingActive)
{
}

LegatoModule::LegatoModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    // Reserved so that frames with up to controllerCapacity controllers need no allocation later.
    legato.controllers.reserve(notes::controllerCapacity);
    extended.controllers.reserve(notes::controllerCapacity);
    rangeCaption = Caption("MORE LEGATO, LESS POLYPHONY");
    extensionCaption = Caption("MORE LEGATO, LONGER NOTES");
    rangeTexture = api.CreateTexture(1);
    extensionTexture = api.CreateTexture(1);
    // The state text keeps no switch: a new or reopened module plays.
    if (modulations != nullptr)
        modulations[kSwitch].SetValue(1.0);
    RestoreState(data);
}

// Draws the text once into a texture that DrawControls then only places. The result may be null,
// which DrawControls tests for.
Texture* LegatoModule::Caption(const char* text)
{
    Texture* t = api.CreateTexture(1);
    if (t == nullptr)
        return nullptr;
    const Canvas2::Style& style = Style();
    t->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, style.backgroundColor - 0.05f);
    t->DrawText(text, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, style.labelColor, 1, style.font);
    return t;
}

bool LegatoModule::Save(ByteBuffer& writer, FileTree*)
{
    writer.AppendKeyInt("stealing : ", GetStealing(), true);
    writer.AppendKeyInt("extending : ", GetExtending(), true);
    return true;
}

bool LegatoModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    for (const auto& child : data.tree->children)
    {
        if (child->name == "stealing")
            stealing.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "extending")
            extending.store(notes::StateInt(*child), std::memory_order_relaxed);
    }
    return true;
}

int LegatoModule::ExtensionFrames(int extendingMs, float frameMs)
{
    // max(frame, 0.1 ms); a frame length that is no number counts as the shortest.
    const double frame = frameMs > kShortestFrameMs ? double(frameMs) : kShortestFrameMs;
    // Rounds to the nearest whole frame: 200 ms at 3 ms a frame gives 67, and a frame length of 0
    // counts as 0.1 ms and gives 2000.
    const double h = std::floor(double(extendingMs) / frame + 0.5);
    return int(std::clamp(h, double(INT_MIN), double(INT_MAX)));
}

void LegatoModule::Steal(const VoderirFrame& input)
{
    const int range = GetStealing();
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (in.age != 1)
            continue;
        // Held as long long so that the difference below cannot overflow, whatever value stands
        // for no note.
        const long long rounded = RoundedPitch(in.Pitch());
        // 0 means that no victim was found, so the method relies on voice ids above 0.
        int victim = 0;
        float quietest = FLT_MAX;
        // Voices started earlier in this loop are candidates too, so a chord that arrives in one
        // frame can thin itself out.
        for (int j = 0; j < legato.voices.LiveCount(); ++j)
        {
            const Voice& v = legato.voices.voices[j];
            // With range 2 and a new note 62, voices on 60 at level 40 and on 64 at level 30 both
            // qualify, and 64 goes. Equal levels take the first in order. Range 0 matches only the
            // same rounded pitch.
            if (std::llabs(RoundedPitch(v.Pitch()) - rounded) <= (long long) range && Level(v) < quietest)
            {
                quietest = Level(v);
                victim = v.id;
            }
        }
        // A voice that will not be taken in steals nothing.
        const int remaining = legato.voices.LiveCount() - (victim > 0 ? 1 : 0);
        if (!notes::IsPlayable(double(in.note)) || remaining > kMaxLegatoVoices - 1)
            continue;
        if (victim > 0)
        {
            // Must come before Set, because RemoveVoice erases the entries that name the victim
            // and would take the new one with them. The victim's own predecessor is not brought
            // back here, as the new note takes the place.
            RemoveVoice(victim, false, input);
            stealMap.Set(in.id, victim);
        }
        Start(legato, in.id, in.note, Level(in), true);
    }
}

void LegatoModule::FollowInput(const VoderirFrame& input)
{
    const float ms = input.durationInMs;
    // Ids are collected first because RemoveVoice both shortens the list and may append a restored
    // voice, which the walk above must not meet.
    int gone[VoderirFrame::maxVoices];
    int numGone = 0;
    for (int i = 0; i < legato.voices.LiveCount(); ++i)
    {
        Voice& v = legato.voices.voices[i];
        if (const Voice* in = input.voices.FindVoice(v.id))
            Follow(v, *in, ms);
        else
            gone[numGone++] = v.id;
    }
    for (int i = 0; i < numGone; ++i)
        RemoveVoice(gone[i], true, input);
}

void LegatoModule::RemoveVoice(int id, bool restore, const VoderirFrame& input)
{
    // Once id leaves, no newer note can bring back what it stood for, so entries pointing to it
    // go. If B replaced A and C then replaces B, only C to B remains: the end of C can restore B,
    // but A is forgotten. The loop runs backwards because erasing changes the positions behind it.
    for (int i = stealMap.Size() - 1; i >= 0; --i)
        if (stealMap.ValueAt(i) == id)
            stealMap.Erase(stealMap.KeyAt(i));
    legato.voices.RemoveVoice(id);
    const int32_t* replaced = stealMap.Find(id);
    if (restore && replaced != nullptr)
    {
        const Voice* in = input.voices.FindVoice(*replaced);
        // The replaced voice returns only while the input still holds it; if its key was let go
        // meanwhile, nothing is restored.
        if (in != nullptr && notes::IsPlayable(double(in->note)) && legato.voices.LiveCount() <= 15)
            if (Voice* v = Start(legato, *replaced, in->note, Level(*in), true))
                Follow(*v, *in, input.durationInMs);
    }
    // Comes last because replaced points into the map and is read above.
    stealMap.Erase(id);
}

void LegatoModule::ExtendVoices(int h)
{
    const float ms = legato.durationInMs;
    extended.CopyInfo(legato);
    extended.durationInMs = ms;
    extended.voices.numVoices = extended.voices.LiveCount();

    bool anyNew = false;
    int inLegato[VoderirFrame::maxVoices];
    const int numLegato = legato.voices.LiveCount();
    for (int i = 0; i < numLegato; ++i)
    {
        const Voice& v = legato.voices.voices[i];
        inLegato[i] = v.id;
        if (v.age != 1)
            continue;
        anyNew = true;
        // The extended voice starts on the pitch sounding now, rounded, which can differ from the
        // note of a bent voice.
        const int note = notes::RoundedNote(v.Pitch());
        if (v.strike > 0.0f && notes::IsPlayable(double(note)) && extended.voices.LiveCount() <= 15)
            Start(extended, v.id, note, v.strike, v.staccato != 0);
    }
    if (anyNew)
        // A starting note cuts every extension at once.
        for (int i = extended.voices.LiveCount() - 1; i >= 0; --i)
            if (!Holds(inLegato, numLegato, extended.voices.voices[i].id))
                extended.voices.RemoveVoiceAt(i);

    // Ids that stay in extended this frame: first those still in legato, then those held by the
    // countdown. The last loop removes the rest.
    int live[VoderirFrame::maxVoices];
    int numLive = 0;
    for (int i = 0; i < numLegato; ++i)
    {
        const Voice& a = legato.voices.voices[i];
        if (Voice* b = extended.voices.FindVoice(a.id))
        {
            Follow(*b, a, ms);
            live[numLive++] = a.id;
        }
    }

    // Built anew each frame, so ids that are no longer extended drop out by themselves.
    FrameVoiceIdMap countdown;
    for (int i = 0; i < extended.voices.LiveCount(); ++i)
    {
        const int id = extended.voices.voices[i].id;
        const int32_t* left = countdownMap.Find(id);
        if (Holds(live, numLive, id))
            countdown.Set(id, h);
        else if (!anyNew && left != nullptr && *left >= 2)
            countdown.Set(id, *left - 1);
    }
    countdownMap = countdown;

    for (int i = 0; i < extended.voices.LiveCount(); ++i)
    {
        Voice& v = extended.voices.voices[i];
        if (Holds(live, numLive, v.id) || countdownMap.Find(v.id) == nullptr)
            continue;
        // A held voice stays at its recent mean pitch while its age keeps counting.
        const int n = std::clamp(v.age, 1, kMeanLength);
        float sum = 0.0f;
        for (int k = 0; k < n; ++k)
            sum += v.pitchHistory.Ago(k);
        const float mean = sum / float(n);
        v.Update(mean, Level(v), v.Brightness(), ms);
        // Filling the whole history with the mean makes the next frame's average the same value,
        // so the held pitch does not drift as old values move out.
        for (float& p : v.pitchHistory.values)
            p = mean;
        live[numLive++] = v.id;
    }

    // Goes backwards so that a removal does not move voices still to be tested.
    for (int i = extended.voices.LiveCount() - 1; i >= 0; --i)
        if (!Holds(live, numLive, extended.voices.voices[i].id))
            extended.voices.RemoveVoiceAt(i);
}

const VoderirFrame* LegatoModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input nothing advances: the last extended frame is handed out again and the
    // countdowns stand still.
    if (input == nullptr)
        return &extended;
    legato.CopyInfo(*input);
    legato.durationInMs = input->durationInMs;
    legato.voices.numVoices = legato.voices.LiveCount();

    // Steal comes first so that FollowInput gives the voices it starts their first update in this
    // same frame.
    Steal(*input);
    FollowInput(*input);
    // Fewer voices than the input means that stealing has an effect at the moment; the range
    // selector is given this flag.
    stealingActive.exchange(legato.voices.LiveCount() < input->voices.LiveCount(), std::memory_order_relaxed);

    ExtendVoices(ExtensionFrames(GetExtending(), input->durationInMs));
    extendingActive.exchange(legato.voices.LiveCount() < extended.voices.LiveCount(), std::memory_order_relaxed);

    // Both stages have run by now even when the switch is off, so switching on continues from
    // current voices and not from old ones. Without modulations the module counts as on.
    const bool on = processModulations == nullptr || processModulations[kSwitch].Value() >= 0.5;
    return on ? &extended : input;
}

void LegatoModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    rangeSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.03f, 0.15f, 0.94f, 0.11f }), rangeTexture, mouse,
                               Style(), -1);
    if (rangeCaption != nullptr)
        DrawSprite(MakeSprite(parent, Bounds { 0.0f, 0.27f, 1.0f, 0.09f }), rangeCaption);
    extensionSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.03f, 0.44f, 0.94f, 0.11f }), extensionTexture,
                                   mouse, Style(), -1);
    if (extensionCaption != nullptr)
        DrawSprite(MakeSprite(parent, Bounds { 0.0f, 0.55f, 1.0f, 0.09f }), extensionCaption);
    DrawMainSwitch(parent, mouse);
}

PanelAppearance LegatoModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
