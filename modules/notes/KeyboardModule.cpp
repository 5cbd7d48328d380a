/*
 * Plays one voice from pointer events and adds it to the frame passing through. Events wait in
 * queue until ProcessAudio drains them into keyFrame and the key values, updates the voice from
 * those values and adds it to a copy of the input. PostProcess copies the finished result to
 * display, from which the panel lights its keys.
 */
#include "modules/notes/KeyboardModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NextVoiceId.h"
#include "modules/notes/CurrentPatchName.h"
#include "modules/notes/NoteAdmission.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
using Voice = VoderirFrame::Voice;

// Offsets in white-key widths within an octave: black keys sit at the halves, and semitones 4 and
// 5 are a whole width apart because no black key lies between them.
constexpr float kWhitePositions[12] = { 0, 0.5f, 1, 1.5f, 2, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6 };

// Only text is lowered, so word must already be in lower case.
bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

bool PlayableNote(int note)
{
    return note >= 11 && note <= 127;
}

// The type a state value gives: 1 above 0, else 0; no number or out of range gives 0.
int TypeOfText(const std::string& text)
{
    // strtol sets errno only on failure, so an old ERANGE would otherwise be taken for this
    // call's.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || v > std::numeric_limits<int32_t>::max()
        || v < std::numeric_limits<int32_t>::min())
        return KeyboardModule::keys;
    return v > 0 ? KeyboardModule::mpe : KeyboardModule::keys;
}
}

std::string KeyboardModule::TypeSelector::GetItemName(int i)
{
    return i == keys ? "KEYS" : (i == mpe ? "4D MPE" : "");
}

void KeyboardModule::TypeSelector::DoAction(int index)
{
    if (index == keys || index == mpe)
        module.SetType(index);
}

KeyboardModule::KeyboardModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    // Reserved here so that copying up to controllerCapacity controllers per frame need not
    // allocate on the audio thread.
    for (VoderirFrame* f : { &output, &keyFrame, &display })
        f->controllers.reserve(notes::controllerCapacity);
    for (Texture** t : { &blackKey, &whiteKey, &litBlackKey, &litWhiteKey, &noteMarker, &octaveShading, &selectorFace,
                         &pitchDot })
        *t = api.CreateTexture(1);
    // The default from the patch name is set before RestoreState, so that a stored type can
    // replace it.
    const std::string patch = CurrentPatchName(api);
    if (ContainsIgnoringCase(patch, "piano") || ContainsIgnoringCase(patch, "organ"))
        SetType(keys);
    if (modulations != nullptr)
        modulations[kPosition].SetValue(0.5);
    RestoreState(data);
}

int KeyboardModule::StartNoteFor(int lowestPitch)
{
    if (lowestPitch <= 36)
        return 24;
    // Pitches 37 to 48 start at 36, 49 to 60 at 48, so a range that begins on a C shows the octave
    // below it too.
    return 36 + 12 * int(std::floor((double(lowestPitch) - 37.0) / 12.0));
}

float KeyboardModule::KeyPosition(int offset)
{
    if (offset < 0)
        return 0.0f;
    return 7.0f * float(offset / 12) + kWhitePositions[offset % 12];
}

float KeyboardModule::ExactKeyPosition(float offset)
{
    if (!std::isfinite(offset) || offset < 0.0f)
        return 0.0f;
    // The cap at 1000 keeps the conversion to int in range. Offset 4.5 lies between positions 2
    // and 3 and gives 2.5.
    const float whole = std::trunc(std::min(offset, 1000.0f));
    const float f = std::min(offset, 1000.0f) - whole;
    const float a = KeyPosition(int(whole)), b = KeyPosition(int(whole) + 1);
    return a + (b - a) * f;
}

int KeyboardModule::OctavesFor(float width, float height)
{
    // Written as a negation so that a height that is no number also gives one octave.
    if (!(height > 0.0f) || !std::isfinite(width / height))
        return 1;
    // One octave per 1.5 heights of width, rounded: a 9 to 1 panel shows 6.
    const int n = int(std::floor(width / height / 1.5f + 0.5f));
    return std::clamp(n, 1, 7);
}

bool KeyboardModule::Save(ByteBuffer& writer, FileTree*)
{
    writer.AppendKeyInt("type : ", GetType(), true);
    return true;
}

bool KeyboardModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    for (const auto& child : data.tree->children)
        if (child->name == "type")
            SetType(TypeOfText(child->GetNumChildren() > 0 ? child->GetChild(0)->GetText(false) : std::string {}));
    return true;
}

void KeyboardModule::TakeKeyEvents()
{
    KeyEvent e;
    while (queue.Pop(e))
    {
        if (e.level == 0.0f)
        {
            keyFrame.voices.numVoices = 0;
            continue;
        }
        const int n = keyFrame.voices.LiveCount();
        // Further events on the same note keep the voice and change only its level and brightness;
        // another note gets a new id and thus a new strike.
        if (n == 0 || e.note != keyFrame.voices.voices[n - 1].note)
        {
            keyFrame.voices.numVoices = 0;
            const int id = NextVoiceId++;
            if (e.level > 0.0f && PlayableNote(e.note))
            {
                Voice* v = keyFrame.voices.AddVoice(Voice(id, e.note, e.level, float(e.note), false, 0));
                // The Update in ProcessAudio follows in the same block and counts the age up
                // again.
                if (v != nullptr)
                    --v->age;
            }
        }
        keyNote = e.note;
        keyLevel = e.level;
        keyBrightness = e.brightness;
    }
}

const VoderirFrame* KeyboardModule::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    if (frame == nullptr)
        return nullptr;
    startNote.store(StartNoteFor(frame->lowestPitch), std::memory_order_relaxed);
    TakeKeyEvents();
    if (keyFrame.voices.LiveCount() == 1)
        keyFrame.voices.voices[0].Update(float(keyNote), keyLevel, keyBrightness, frame->durationInMs);
    output = *frame;
    // The key's voice is left out while the input already fills its share, but keyFrame keeps it,
    // so it joins once there is room.
    if (keyFrame.voices.LiveCount() == 1 && output.voices.LiveCount() <= kMaxOutputVoicesBeforeKey && keyLevel > 0.0f
        && PlayableNote(keyNote))
        output.voices.AddVoice(keyFrame.voices.voices[0]);
    return &output;
}

void KeyboardModule::PostProcess(const VoderirFrame* result)
{
    if (result == nullptr)
        return;
    display.voices = result->voices;
    display.controllers = result->controllers;
    display.CopyInfo(*result);
}

PanelAppearance KeyboardModule::Apperance()
{
    PanelAppearance a;
    a.width = 9.0f;
    a.colour = Color(0xFFF0A095);
    a.switchStyle = 0;
    return a;
}
