/*
 * Gives each voice the pitch that a Scala scale and keyboard mapping assign to its nearest key. A
 * loaded file or patch goes through Adopt, which builds the tuning under tuningMutex and publishes
 * a complete pitch table. ProcessFrame reads just that table and does not take the mutex. The
 * panel takes it briefly to copy what it needs, and repaints the captions when tuningSerial has
 * moved. The scale and mapping last read can differ from the pair inside the tuning that sounds.
 */
#include "modules/notes/MicrotonalModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/RemappedVoices.h"
#include "modules/notes/TuningCaptions.h"
#include "render/Texture.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    if (s.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), s.end() - long(tail.size()),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

double PitchOfFrequency(double hz)
{
    // 440 Hz gives 69 and 880 Hz gives 81. A frequency of zero or less has no logarithm and
    // becomes minus infinity, which the clamps to 1..127 turn into 1.
    return hz > 0.0 ? 69.0 + 12.0 * std::log2(hz / 440.0) : -INFINITY;
}

// The cents of a stored tone; false when the value is no finite number.
bool ReadCents(const std::string& text, double& cents)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over. Text
    // after the number is ignored; inf and nan parse but fail isfinite.
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, cents);
    return r.ec == std::errc() && r.ptr != p && std::isfinite(cents);
}

// Adapts the table to the map FollowRemapped expects. Both lookups go through the nearest key, so
// 60.3 yields the tuned pitch of key 60, which Note then rounds to a whole note.
struct TableMap
{
    const MicrotonalModule::PitchTable& table;
    double Note(int note) const { return std::floor(double(table.Tuned(note)) + 0.5); }
    float Pitch(float p) const { return table.Tuned(p); }
    bool Sounds(const VoderirFrame::Voice&) const { return true; }
};
}

float MicrotonalModule::PitchTable::Tuned(double x) const
{
    // NaN has to leave before the clamp, which would pass it on to an undefined conversion to int.
    if (std::isnan(x))
        return NAN;
    // Halves round up and keys outside the table take its end entry: 60.5 becomes key 61, stored
    // at index 61 + 256 = 317.
    const double key = std::clamp(std::floor(x + 0.5), double(Tunings::Tuning::lowestKey),
                                  double(Tunings::Tuning::lowestKey + Tunings::Tuning::N - 1));
    return pitches[size_t(int(key) - Tunings::Tuning::lowestKey)];
}

MicrotonalModule::MicrotonalModule(ModuleAPI& moduleApi, const LoadData&) : VoderirModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    scale = Tunings::evenTemperament12NoteScale();
    scale.name = "Scale from patch";
    tuning = Tunings::Tuning(scale, mapping);
    // Publishes the default tuning so that the first block finds a filled table; active stays
    // false until Adopt succeeds.
    PublishTable();
    captionTextures[0] = api.CreateTexture(1);
    captionTextures[1] = api.CreateTexture(1);
    markerTexture = api.CreateTexture(1);
}

// Callers must not hold tuningMutex, which is not recursive. If the tuning cannot be built, the
// exception reaches the caller with the sounding tuning, its table and the serial unchanged.
void MicrotonalModule::Adopt(Tunings::Scale s, Tunings::KeyboardMapping k)
{
    // A scale or mapping that was read stays even when no tuning can be built from it.
    std::lock_guard<std::mutex> lock(tuningMutex);
    scale = std::move(s);
    mapping = std::move(k);
    Tunings::Tuning built(scale, mapping); // throws before anything in use changes
    tuning = std::move(built);
    PublishTable();
    tuningSerial.fetch_add(1, std::memory_order_release);
    active.store(true, std::memory_order_release);
}

// Index 0 is the lowest key, so key 69 lands at 325. The back table is filled first and handed
// over as a whole by Publish.
void MicrotonalModule::PublishTable()
{
    PitchTable& t = published.Back();
    for (int i = 0; i < Tunings::Tuning::N; ++i)
    {
        const double p = PitchOfFrequency(tuning.frequencyForMidiNote(i + Tunings::Tuning::lowestKey));
        t.pitches[size_t(i)] = float(std::clamp(p, 1.0, 127.0));
    }
    published.Publish();
}

std::string MicrotonalModule::LoadResource(const std::string& path)
{
    try
    {
        // GetMapping and GetScale lock and release the mutex while the arguments are evaluated,
        // before Adopt locks it. Files that cannot be read and tunings that cannot be built both
        // end in the catch below.
        if (EndsWithNoCase(path, ".scl"))
            Adopt(Tunings::readSCLFile(path), GetMapping());
        else if (EndsWithNoCase(path, ".kbm"))
            Adopt(GetScale(), Tunings::readKBMFile(path));
        else
            return kFormatError;
    }
    catch (const std::exception&)
    {
        return kLoadError;
    }
    return {};
}

bool MicrotonalModule::Save(ByteBuffer& writer, FileTree*)
{
    // The tuning that sounds, so that the patch reopens as it plays: a scale or mapping that was
    // read but formed no tuning is kept for the next load only.
    Tunings::Scale s;
    Tunings::KeyboardMapping k;
    {
        std::lock_guard<std::mutex> lock(tuningMutex);
        s = tuning.GetScale();
        k = tuning.GetMapping();
    }
    // Only cents are stored, numbered from 1, so a tone read as a ratio comes back from Load as a
    // cents tone.
    for (size_t i = 0; i < s.tones.size(); ++i)
        writer.AppendKeyFloat(("cents " + std::to_string(i + 1) + " : ").c_str(), s.tones[i].cents, true);
    writer.AppendKeyInt("key count : ", k.count, true);
    writer.AppendKeyInt("first key : ", k.firstMidi, true);
    writer.AppendKeyInt("last key : ", k.lastMidi, true);
    writer.AppendKeyInt("middle key : ", k.middleNote, true);
    writer.AppendKeyInt("tuning constant : ", k.tuningConstantNote, true);
    writer.AppendKeyFloat("tuning freq : ", k.tuningFrequency, true);
    writer.AppendKeyInt("degrees : ", k.octaveDegrees, true);
    for (size_t j = 0; j < k.keys.size(); ++j)
    {
        const std::string key = "key " + std::to_string(j) + " : ";
        if (k.keys[j] < 0)
            writer.AppendKeyString(key.c_str(), "_", true);
        else
            writer.AppendKeyInt(key.c_str(), k.keys[j], true);
    }
    return true;
}

bool MicrotonalModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const TreeTextNode& tree = *data.tree;
    if (tree.FindChild("file") != nullptr)
        return LoadResource(tree.GetChildValue("file", true)).empty();

    Tunings::Scale s;
    for (const auto& child : tree.children)
    {
        if (child->name.rfind("cents ", 0) != 0 || child->GetNumChildren() != 1)
            continue;
        Tunings::Tone t;
        if (!ReadCents(child->GetChild(0)->GetText(false), t.cents))
            return false;
        t.type = Tunings::Tone::kToneCents;
        // The Tunings library also keeps a tone as octaves plus one: 700 cents give about 1.5833.
        t.floatValue = t.cents / 1200.0 + 1.0;
        s.tones.push_back(t);
    }
    s.count = int(s.tones.size());

    Tunings::KeyboardMapping k;
    k.count = tree.GetInt("key count", 0);
    // Checked before the loop, so a damaged count cannot make it run on.
    if (k.count < 0 || k.count > Tunings::maxMapSize)
        return false;
    for (int j = 0; j < k.count; ++j)
    {
        const std::string key = "key " + std::to_string(j);
        const std::string value = tree.GetChildValue(key, false);
        k.keys.push_back(value.rfind("_", 0) == 0 ? -1 : tree.GetInt(key, j));
    }
    k.firstMidi = tree.GetInt("first key", 0);
    k.lastMidi = tree.GetInt("last key", 127);
    k.middleNote = tree.GetInt("middle key", 63);
    k.tuningConstantNote = tree.GetInt("tuning constant", 63);
    k.tuningFrequency = tree.GetDouble("tuning freq", 440.0);
    k.octaveDegrees = tree.GetInt("degrees", 7);
    // The last check before Adopt: a patch refused up to here leaves scale, mapping and tuning as
    // they were.
    if (!std::isfinite(k.tuningFrequency) || !(k.tuningFrequency > 0.0))
        return false;
    try
    {
        Adopt(std::move(s), std::move(k));
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

// The scale last read, even if no tuning formed from it; Save takes its pair from the tuning
// instead.
Tunings::Scale MicrotonalModule::GetScale() const
{
    std::lock_guard<std::mutex> lock(tuningMutex);
    return scale;
}

Tunings::KeyboardMapping MicrotonalModule::GetMapping() const
{
    std::lock_guard<std::mutex> lock(tuningMutex);
    return mapping;
}

double MicrotonalModule::TunedPitch(int key) const
{
    std::lock_guard<std::mutex> lock(tuningMutex);
    return PitchOfFrequency(tuning.frequencyForMidiNote(key));
}

const VoderirFrame* MicrotonalModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input the last frame is handed out again and the voice map stays put. Otherwise the
    // table applies whether or not active is set.
    if (input == nullptr)
        return &state;
    const TableMap map { published.Latest() };
    notes::FollowRemapped(*input, state, voiceMap, map, notes::RemapAdmission {});
    return &state;
}

void MicrotonalModule::PaintCaptions()
{
    if (markerTexture != nullptr && markerTexture->IsEmpty())
        markerTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, Style().labelColor);
    // Read before the texts are taken: a tuning adopted in between makes this number stale, so the
    // next call paints again. The serial starts at 1 and paintedSerial at 0, which forces the
    // first painting.
    const uint32_t serial = tuningSerial.load(std::memory_order_acquire);
    if (serial == paintedSerial)
        return;
    std::array<std::string, 2> rows;
    {
        std::lock_guard<std::mutex> lock(tuningMutex);
        rows = TuningCaptionRows(scale, mapping);
    }
    for (int r = 0; r < 2; ++r)
        if (Texture* t = captionTextures[r])
        {
            t->Clear();
            // On the body's grey, so the row reads over the key markers it crosses.
            t->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, Style().backgroundColor);
            t->DrawText(rows[size_t(r)], Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, Style().labelColor, 1, 1);
        }
    paintedSerial = serial;
}

void MicrotonalModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    PaintCaptions();
    DrawKeyMarkers(parent);
    // Over the markers, whose strip they cross: drawn under them, dense tunings hid them.
    for (int r = 0; r < 2; ++r)
        if (captionTextures[r] != nullptr)
            api.DrawSprite(parent, *captionTextures[r], Bounds { 0.0f, 0.41f + 0.07f * float(r), 1.0f, 0.06f }, 0.0f);
}

void MicrotonalModule::DrawKeyMarkers(const Sprite& parent)
{
    if (markerTexture == nullptr)
        return;
    const Sprite area = MakeSprite(parent, Bounds { 0.1f, 0.33f, 0.8f, 0.22f });
    std::array<double, 128> keys {};
    {
        // The pitches are copied under the lock and drawn after it, so drawing does not hold up a
        // loading thread.
        std::lock_guard<std::mutex> lock(tuningMutex);
        for (int j = 0; j < 128; ++j)
            keys[size_t(j)] = std::clamp(PitchOfFrequency(tuning.frequencyForMidiNote(j)), 1.0, 127.0);
    }
    for (double p : keys)
        if (p > 0.0 && p < 128.0)
            api.DrawSprite(area, *markerTexture, Bounds { float(p / 128.0), 0.0f, 0.00598802f, 1.0f }, 0.0f);
}
