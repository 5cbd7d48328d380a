/*
 * Loads a folder of recordings into a sample set and plays them back one note at a time.
 * LoadResource checks the path and LoadFolder builds a complete new set before publishing it, so
 * the panel and the audio step see either the old set or the new one. While the walk is on,
 * ProcessAudio calls Walk to advance the module's own frame, clears the block and lets Mix add the
 * recordings for that frame's voices. The panel reaches the audio step through the walk flag and
 * the restart count, and a finished load reaches the selector through selectorStale.
 */
#include "modules/samplers/AllNotesModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unordered_set>

namespace all_notes
{
constexpr std::size_t kControllerCapacity = 1024;
// Bounds the distinct real folders one listing visits, so that a huge tree with few matching files
// still ends.
constexpr int kMaxFolders = 10000;

// Leading decimal digits, held to INT32_MAX; 0 without any.
int32_t LeadingNumber(const std::string& text)
{
    int64_t v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        // The 64-bit value is cut back after each digit, so the next multiplication cannot
        // overflow: "99999999999" ends at 2147483647, and "081b" gives 81.
        v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
    }
    return int32_t(v);
}

// Every "*.stereo" file below folder, links followed, each real folder visited once, at most
// kMaxFiles of them; sorted by full path.
std::vector<std::string> ListStereoFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::unordered_set<std::string> visited;
    std::vector<fs::path> pending { fs::path(folder) };
    while (!pending.empty() && files.size() < std::size_t(AllNotesModule::kMaxFiles)
           && visited.size() < std::size_t(kMaxFolders))
    {
        const fs::path dir = pending.back();
        pending.pop_back();
        std::error_code ec;
        const fs::path real = fs::canonical(dir, ec);
        // The resolved path is the key, so a link back to a parent folder is dropped here instead
        // of being followed for ever.
        if (ec || !visited.insert(real.string()).second)
            continue;
        // Errors go to ec instead of being thrown: a folder that fails ends its own loop, and the
        // remaining folders are still listed.
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec))
        {
            std::error_code statusError;
            if (it->is_directory(statusError))
                pending.push_back(it->path());
            else if (it->path().extension() == ".stereo" && it->is_regular_file(statusError)
                     && files.size() < std::size_t(AllNotesModule::kMaxFiles))
                files.push_back(it->path().string());
        }
    }
    // Folders come in no fixed order. Mix keeps the first of two equally near recordings, so
    // sorting makes that choice repeatable.
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace all_notes

// ---- selector

int AllNotesModule::VelocitySelector::GetNumItems()
{
    const auto set = module.Samples();
    return set != nullptr ? int(set->strikes.size()) : 0;
}

std::string AllNotesModule::VelocitySelector::GetItemName(int i)
{
    const auto set = module.Samples();
    // A load may publish another set between GetNumItems and this call, so the index is checked
    // again against the set held here.
    if (set == nullptr || i < 0 || i >= int(set->strikes.size()))
        return "?";
    return std::to_string(*std::next(set->strikes.begin(), i));
}

// ---- construction and state

AllNotesModule::AllNotesModule(ModuleAPI& moduleApi, const LoadData& data)
    : VoderirModule(moduleApi, 2), selector(*this)
{
    walkTexture = api.CreateTexture(1);
    selectorTexture = api.CreateTexture(1);
    own.controllers.reserve(all_notes::kControllerCapacity);
    // Gives the selector one level to show before any folder is loaded. LoadFolder copies the
    // levels of the set it replaces, so 100 stays in the list afterwards.
    auto initial = std::make_shared<SampleSet>();
    initial->strikes.insert(100);
    sampleSet.Publish(std::move(initial));
    RestoreState(data);
}

AllNotesModule::~AllNotesModule() = default;

std::string AllNotesModule::Folder() const
{
    const auto set = Samples();
    return set != nullptr ? set->folder : std::string();
}

bool AllNotesModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enable", kEnable);
    writer.AppendKeyQuoted("folder : ", Folder(), true);
    return true;
}

// The text from LoadResource is not passed on: when the saved folder no longer exists, this still
// returns true and the current set stays.
bool AllNotesModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return true;
    const TreeTextNode& tree = *data.tree;
    for (const auto& child : tree.children)
    {
        if (child->name == "enable")
            ReadParameter(*child, kEnable, ModulationDesc());
        else if (child->name == "folder" && !child->children.empty())
        {
            std::string folder = child->children.front()->name;
            // Only a quoted, non-empty value names a folder.
            if (StripQuotesInPlace(folder) && !folder.empty())
                LoadResource(folder);
        }
    }
    return true;
}

std::string AllNotesModule::LoadResource(const std::string& path)
{
    loading = true;
    const juce::String text = juce::String::fromUTF8(path.c_str());
    // The test for an absolute path comes first because juce::File expects one. LoadFolder resets
    // the loading flag itself, so only the failing path does it here.
    if (juce::File::isAbsolutePath(text) && juce::File(text).isDirectory())
        return LoadFolder(juce::File(text).getFullPathName());
    loading = false;
    return path + " doesnt exist";
}

// Each part counts only up to its first character that is no digit: "60_81_soft" gives 60 and 81,
// "piano_81" gives 0 and 81.
void AllNotesModule::NameNumbers(const std::string& name, int32_t& first, int32_t& second)
{
    const std::size_t underscore = name.find('_');
    first = all_notes::LeadingNumber(name.substr(0, underscore));
    second = underscore == std::string::npos ? 0 : all_notes::LeadingNumber(name.substr(underscore + 1));
}

std::string AllNotesModule::LoadFolder(const juce::String& folder)
{
    loading = true;
    auto next = std::make_shared<SampleSet>();
    next->folder = folder.toStdString();
    if (const auto previous = Samples())
        next->strikes = previous->strikes;
    const auto files = all_notes::ListStereoFiles(next->folder);
    next->samples.reserve(files.size());
    for (const auto& path : files)
    {
        std::string error;
        ByteBuffer bytes;
        LoadFile(error, juce::File(juce::String::fromUTF8(path.c_str())), &bytes, nullptr);
        StereoSample sample;
        // Files that cannot be read or hold no whole sample are passed over.
        if (!error.empty() || !ReadStereoSample(bytes.GetData(), std::size_t(std::max(bytes.GetLength(), 0)), sample).empty())
            continue;
        int32_t note = 0, strike = 0;
        NameNumbers(std::filesystem::path(path).stem().string(), note, strike);
        // The name overrides the sample's own note and strike only when it gives both: "60_81"
        // does, while "60" leaves both as they were after reading.
        if (note > 0 && strike > 0)
        {
            sample.note = note;
            sample.strike = strike;
        }
        next->strikes.insert(sample.strike);
        next->samples.push_back(std::move(sample));
    }
    // The set is published before selectorStale is raised. The other way round, the panel could
    // take the flag, rebuild from the old set and never be told of the new one.
    sampleSet.Publish(std::move(next));
    loading = false;
    selectorStale = true;
    return {};
}

// ---- walk and mix (audio thread)

void AllNotesModule::ToggleWalk()
{
    walk = !walk.load();
    // A count, not a flag: several clicks between two audio steps merge into one restart. Walk
    // does not run while the switch is off, so a click that stops the walk is noticed only after
    // it is on again.
    restarts.fetch_add(1);
}

void AllNotesModule::Walk(const VoderirFrame* input)
{
    if (const int32_t r = restarts.load(); r != restartsSeen)
    {
        restartsSeen = r;
        currentNote = 0;
        // The note that sounded stops with the restart: nothing plays until the period ends.
        own.voices.Clear();
    }
    ++counter;
    if (input != nullptr)
    {
        own.CopyInfo(*input);
        own.durationInMs = input->durationInMs;
    }
    // The counter runs from 0 to 1323. A note starts at 0 and sounds through 1123, and 1124 to
    // 1323 are the 200 silent frames. A restart leaves the counter alone, so the wait for the
    // first note depends on where the period stood.
    if (counter >= kPeriod)
    {
        counter = 0;
        // Goes from 0 to 36, then up by one each period. Past 86 it keeps counting, but the check
        // below returns early, so the walk stays silent until a restart.
        currentNote = currentNote > 0 ? currentNote + 1 : kFirstNote;
    }
    if (counter >= kPeriod - kSilence)
        own.voices.Clear();
    if (currentNote == 0 || currentNote > kLastNote)
        return;
    if (counter == 0)
    {
        const int id = NextVoiceId++;
        // The last condition leaves room for one more voice in a frame of 16.
        if (currentNote > 10 && currentNote < 128 && kStrike > 0 && own.voices.LiveCount() <= 15)
            if (VoderirFrame::Voice* v = own.voices.AddVoice(
                    VoderirFrame::Voice(id, currentNote, float(kStrike), float(currentNote), false, 0)))
                v->age = 0;
    }
    for (int i = 0; i < own.voices.LiveCount(); ++i)
        own.voices.voices[i].Update(float(currentNote), float(kStrike), 0.5f, own.durationInMs);
}

void AllNotesModule::Mix(StereoBlock& block, const VoderirFrame::VoiceVector& voices) const
{
    const auto set = sampleSet.Read();
    if (set.get() == nullptr)
        return;
    // Keeps the loop below inside the block's fixed arrays, whatever count says.
    const int n = std::clamp(int(block.count), 0, kMaxSignalSamples);
    for (int v = 0; v < voices.LiveCount(); ++v)
    {
        const VoderirFrame::Voice& voice = voices.voices[v];
        // Converting an infinite or NaN float to an integer is undefined, so such a strike counts
        // as 0.
        const int64_t strike = std::isfinite(voice.strike) ? int64_t(voice.strike) : 0;
        const StereoSample* chosen = nullptr;
        int64_t best = 1000;
        // Only a strictly smaller distance replaces the choice. For strike 81, levels 64 and 100
        // lie 17 and 19 away, so 64 plays; with 71 and 91, both 10 away, the earlier path wins. A
        // level 1000 or more away is not chosen.
        for (const auto& s : set->samples)
            if (s.note == voice.note && std::llabs(int64_t(s.strike) - strike) < best)
            {
                best = std::llabs(int64_t(s.strike) - strike);
                chosen = &s;
            }
        if (chosen == nullptr || voice.age < 1)
            continue;
        // Frame a plays samples (a - 1) n to a n - 1, each channel within its own length.
        const int64_t from = int64_t(voice.age - 1) * n;
        const int64_t leftEnd = std::min<int64_t>(chosen->frames, int64_t(chosen->left.size()));
        const int64_t rightEnd = int64_t(chosen->right.size());
        for (int i = 0; i < n; ++i)
        {
            const int64_t k = from + i;
            if (k < leftEnd)
                block.left[i] += chosen->left[std::size_t(k)];
            if (k < rightEnd)
                block.right[i] += chosen->right[std::size_t(k)];
        }
    }
}

const VoderirFrame* AllNotesModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (!walk.load())
        return nullptr;
    Walk(frame);
    StereoBlock* block = audio.AsStereo();
    // Mix adds to what the block holds, so the incoming audio must be cleared first or it would
    // sound under the walk.
    std::fill(std::begin(block->left), std::end(block->left), 0.0f);
    std::fill(std::begin(block->right), std::end(block->right), 0.0f);
    Mix(*block, own.voices);
    // The frame belongs to the module and the next step changes it in place, so its contents hold
    // only until then.
    return &own;
}

// ---- panel

void AllNotesModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (walkTexture == nullptr)
        return;
    // A raised face: its height, an outline and its light, the caption centred.
    walkTexture->Clear();
    walkTexture->GetList(1).HeightRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.3f, 0.0f, 1.0f);
    walkTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.05f, 0.03f, 0.15f);
    walkTexture->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.5f);
    walkTexture->DrawText("WALK", Bounds { 0.0f, 0.1f, 1.0f, 0.8f }, Style().labelColor, 1, 1);
}

void AllNotesModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    // Reading and lowering the flag in one step keeps a load that finishes during this draw from
    // being lost: it raises the flag again for the next draw.
    if (selectorStale.exchange(false))
        selector.initialised = false;
    const Sprite selectorSprite = MakeSprite(parent, Bounds { 0.1f, 0.15f, 0.8f, 0.15f });
    selector.DrawSelector(api, selectorSprite, selectorTexture, mouse, Style(), -1);
    const Sprite button = MakeSprite(parent, Bounds { 0.05f, 0.63f, 0.9f, 0.15f });
    if (walkTexture != nullptr)
        DrawSprite(button, walkTexture, walk.load() ? 1.0f : 0.0f);
    if (mouse.Click() && mouse.Over(button))
        ToggleWalk();
}

PanelAppearance AllNotesModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
