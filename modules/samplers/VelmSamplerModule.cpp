/*
 * Plays a layered instrument from one description file. The constructor reads the description,
 * loads its regions and brings them to the host rate; from then on voices hold plain pointers into
 * those layers. Each audio block marks voices that left the frame as released, updates or starts
 * the ones present, mixes them all, and then fades and removes the finished ones. A voice state is
 * in use while its id is in voiceTable and its used flag is set, so the two must change together.
 */
#include "modules/samplers/VelmSamplerModule.h"

#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/samplers/SampleFileReader.h"
#include "modules/samplers/formats/EXSInstrument.h"
#include "modules/samplers/formats/SFZInstrument.h"
#include "render/Texture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velm_sampler
{
constexpr double kReleaseDecay = 0.9996;
constexpr double kSilentLevel = 0.000001;

// Low is included and high is not: with 60 and 72, 71 fits and 72 does not.
bool InRange(int64_t v, int32_t low, int32_t high)
{
    return v >= low && v < high;
}

// The description's text; empty for a missing file, a folder or one above 32 MB.
std::string DescriptionText(const juce::File& file)
{
    // The size is checked before the file is read, so an oversized one never reaches memory.
    if (!file.existsAsFile() || file.getSize() > juce::int64(description::maxTextBytes))
        return {};
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}
} // namespace velm_sampler

VelmSamplerModule::VelmSamplerModule(ModuleAPI& moduleApi, const juce::String& path,
                                     juce::AudioFormatManager& formatManager)
    : VoderirModule(moduleApi, 1), instrumentPath(path), formats(formatManager)
{
    firstTexture = api.CreateTexture(1);
    frameTexture = api.CreateTexture(1);
    pathTexture = api.CreateTexture(1);
    // A new voice starts at pressure 0.5, brightness 0.5 and no pitch offset; the descriptors keep
    // it there for the rest of its life (pressure scales the output: 0 would silence it).
    if (modulations != nullptr)
        for (int p : { kPressure, kBrightness, kPitchOffset })
            modulations[p].SetValue(0.5);

    // The rate has to be known before the samples load, because loading resamples them to it.
    int rate = 0, blockSize = 0;
    api.GetSampleRate(rate, blockSize);
    sampleRate = double(rate);
    ReadDescription();
    LoadLayerSamples();
}

VelmSamplerModule::~VelmSamplerModule() = default;

void VelmSamplerModule::ReadDescription()
{
    const juce::File file = juce::File::isAbsolutePath(instrumentPath) ? juce::File(instrumentPath) : juce::File();
    // A path that is not absolute gives empty text here rather than being looked up in the working
    // directory.
    const std::string text = file == juce::File() ? std::string() : velm_sampler::DescriptionText(file);
    std::vector<DescriptionEntry> entries;
    // On a parse failure layers stays empty and descriptionRead false, so the module runs but
    // starts no regions.
    if (!ParseInstrumentDescription(text, entries))
        return;
    const juce::File folder = file.getParentDirectory();
    const auto read = [&folder](const std::string& source, SourceKind kind, std::vector<SFZGroupInfo>& groups) {
        // A relative source lies beside the description.
        const juce::String s = juce::String::fromUTF8(source.c_str());
        const std::string full = (juce::File::isAbsolutePath(s) ? s : folder.getChildFile(s).getFullPathName()).toStdString();
        if (kind == SourceKind::exs)
            return ReadEXSInstrument(full, groups);
        // For an SFZ source, success means that at least one group was added; the EXS reader
        // reports its own result.
        const std::size_t before = groups.size();
        ReadSFZInstrument(full, groups);
        return groups.size() > before;
    };
    descriptionRead = BuildDescriptionLayers(entries, read, layers);
}

void VelmSamplerModule::LoadLayerSamples()
{
    const juce::File folder = juce::File::isAbsolutePath(instrumentPath) ? juce::File(instrumentPath).getParentDirectory()
                                                                         : juce::File();
    for (auto& layer : layers)
    {
        auto& regions = layer.regions;
        // Regions centred outside their layer's note range are dropped before loading, so they
        // cost no sample memory and ChooseZones can't pick them.
        regions.erase(std::remove_if(regions.begin(), regions.end(),
                                     [&layer](const SFZRegionInfo& r) { return !velm_sampler::InRange(r.keyCentre, layer.noteLow, layer.noteHigh); }),
                      regions.end());
        for (auto& region : regions)
        {
            if (region.sample.empty())
                continue;
            const juce::File file = ResolveSampleFile(region.sample, folder);
            std::unique_ptr<juce::AudioFormatReader> reader(file.existsAsFile() ? CreateSampleReader(formats, file) : nullptr);
            if (reader == nullptr)
                continue;
            // Loading works on a copy, so a failed attempt leaves the region in the layer
            // untouched.
            SFZRegionInfo loaded = region;
            // A region that cannot be held stays in the layer without data.
            if (LoadSamples(loaded, *reader, samples))
                region = loaded;
        }
        // Without a host rate yet the regions keep their own; the renderer steps by the ratio.
        if (GetSampleRate() > 0.0 && !ResampleRegions(regions, float(GetSampleRate()), samples))
            for (auto& r : regions)
                if (r.left != nullptr && std::lround(r.sampleRate) != std::lround(GetSampleRate()))
                {
                    // Left at its recorded rate it would play off pitch: silent instead.
                    r.left = r.right = nullptr;
                    // RenderRegion returns early for a region with no data or fewer than 2 frames,
                    // so the voice that picks it stays silent.
                    r.frames = 0;
                }
    }
}

// ---- panel

void VelmSamplerModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (pathTexture != nullptr)
    {
        // Cleared first so that a repaint does not draw over the old text.
        pathTexture->Clear();
        pathTexture->DrawText(instrumentPath.toStdString(), Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 2, 1);
    }
    if (frameTexture != nullptr)
    {
        frameTexture->Clear();
        frameTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 1.0f);
    }
}

void VelmSamplerModule::DrawControls(const Sprite& parent, MouseState&, RenderComponent&)
{
    // No text is drawn here; this only places the texture that PaintBackground filled.
    if (pathTexture != nullptr)
        api.DrawSprite(parent.SliceY(0.1f, 0.1f), pathTexture, 0.0f, 0.0f);
}

PanelAppearance VelmSamplerModule::Apperance()
{
    PanelAppearance a;
    a.width = 4.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

// A patch recreates the module from its description's path: it keeps no state of its own.
bool VelmSamplerModule::Save(ByteBuffer&, FileTree*)
{
    return false;
}

bool VelmSamplerModule::Load(const LoadData&)
{
    return false;
}

// ---- voices

void VelmSamplerModule::ChooseZones(int note, float strike, bool legato, SamplerVoiceState& state) const
{
    // Starts the list afresh, so calling this again on the same state replaces its regions instead
    // of adding to them.
    state.regionCount = 0;
    // A strike that is not a number fits no range.
    const int64_t s = std::isfinite(strike) ? int64_t(std::min(strike, 127.0f)) : INT64_MIN;
    for (const auto& layer : layers)
    {
        // A layer marked any fits both kinds of note, while a legato layer needs the legato flag.
        const bool articulationFits = layer.articulation == DescriptionLayer::any
                                      || (layer.articulation == DescriptionLayer::legato && legato);
        if (!velm_sampler::InRange(note, layer.noteLow, layer.noteHigh) || !velm_sampler::InRange(s, layer.strikeLow, layer.strikeHigh)
            || !articulationFits)
            continue;
        const SFZRegionInfo* best = nullptr;
        // Starting at the maximum with a strict comparison means 9 semitones away is accepted and
        // 10 is not.
        int64_t bestDistance = kMaxDistance;
        for (const auto& r : layer.regions)
        {
            const int64_t d = std::llabs(int64_t(r.keyCentre) - note);
            // On a tie the earlier region wins: for note 60 with centres 57 and 63, both 3 away,
            // the first in the list is kept.
            if (d < bestDistance)
            {
                bestDistance = d;
                best = &r;
            }
        }
        // The state keeps a pointer into the layer's vector, which is valid because the layers do
        // not change after construction.
        if (best != nullptr && !state.AddRegion(best))
            return; // the state's list is full: later layers do not sound
    }
}

const SamplerVoiceState* VelmSamplerModule::FindVoiceState(int voiceId) const
{
    const int32_t* s = voiceTable.Find(voiceId);
    return s != nullptr ? &states[*s] : nullptr;
}

int VelmSamplerModule::FreeState()
{
    for (int i = 0; i < kVoiceStates; ++i)
        if (!used[i])
            return i;
    // Every state sounds: a new voice takes the quietest released one, or waits.
    int quietest = -1;
    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        const int s = voiceTable.ValueAt(k);
        // Only released voices may be taken over; a voice still held in the frame is never cut off
        // for a new one.
        if (states[s].released && (quietest < 0 || states[s].level < states[quietest].level))
            quietest = s;
    }
    // Only the id is erased. The used flag stays set, because StartVoice fills the same state
    // again at once.
    if (quietest >= 0)
        voiceTable.Erase(states[quietest].voiceId);
    return quietest;
}

void VelmSamplerModule::StartVoice(const VoderirFrame::Voice& voice)
{
    const int s = FreeState();
    // The voice is not entered in the table, so ProcessAudio tries to start it again in the next
    // block while it is still in the frame.
    if (s < 0)
        return;
    SamplerVoiceState& v = states[s];
    // A reused state must lose its old position, filter memory and released flag, or the new note
    // would start in the middle of the last one.
    v = SamplerVoiceState {};
    v.voiceId = voice.id;
    v.note = voice.note;
    v.pitch = voice.Pitch();
    // A strike level that is not a number would never decay below the removal threshold.
    v.level = std::isfinite(voice.strike) ? double(voice.strike) : 0.0;
    // Equal start and end values give the first block a flat ramp.
    v.pressure = v.previousPressure = 0.5;
    v.brightness = v.previousBrightness = 0.5;
    v.legato = voice.staccato != 0 ? 1 : 0; // the frame's flag byte marks a note continued legato
    ChooseZones(voice.note, voice.strike, v.legato != 0, v);
    used[s] = true;
    voiceTable.Set(voice.id, s);
}

// ---- audio

void VelmSamplerModule::SetSampleRate(bool, int rate, int)
{
    // Only the number changes. Loaded regions keep the rate they were given, and RenderRegion's
    // step makes up the difference.
    sampleRate = double(rate);
}

// The lock guards no work here; it is only tried, so the audio thread never waits on it.
const VoderirFrame* VelmSamplerModule::ProcessFrame(const VoderirFrame* input)
{
    const juce::ScopedTryLock tryLock(lock);
    return input;
}

const VoderirFrame* VelmSamplerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    juce::ScopedNoDenormals noDenormals;
    const float beat = float(api.GetPlayHead().beatPosition);
    StereoBlock* block = audio.AsStereo();
    // RenderRegion adds to the block, so whatever it held before must be cleared.
    std::fill(std::begin(block->left), std::end(block->left), 0.0f);
    std::fill(std::begin(block->right), std::end(block->right), 0.0f);
    const int n = std::clamp(int(block->count), 0, kMaxSignalSamples);
    const double rate = GetSampleRate();

    // A missing frame counts as one without voices, so every voice of the previous block is
    // released.
    static const VoderirFrame::VoiceVector none;
    const VoderirFrame::VoiceVector& voices = frame != nullptr ? frame->voices : none;
    const int count = voices.LiveCount();
    // A voice is released when its id was in the last block's frame and is not in this one. Its
    // state goes on sounding until the fade below ends.
    for (int i = 0; i < previousCount; ++i)
        if (const int32_t* s = voiceTable.Find(previousIds[i]); s != nullptr && voices.FindVoice(previousIds[i]) == nullptr)
            states[*s].released = 1;

    int removalCount = 0;
    const ModulationDesc* p = processModulations;
    for (int i = 0; i < count; ++i)
    {
        const VoderirFrame::Voice& voice = voices.voices[i];
        // A voice started in this block is not updated until the next one, so it first sounds with
        // the values StartVoice gave it.
        if (const int32_t* s = voiceTable.Find(voice.id))
        {
            if (p != nullptr
                && !UpdateVoiceState(states[*s], voice, p[kPressure], p[kBrightness], p[kPitchOffset], float(rate), beat))
                removals[removalCount++] = voice.id;
        }
        else
            StartVoice(voice);
    }

    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        SamplerVoiceState& state = states[voiceTable.ValueAt(k)];
        float position = state.position;
        // All regions read from state.position, which is stored only after the loop, so they start
        // at the same frame. The position kept is the one the last region returns.
        for (int r = 0; r < state.regionCount; ++r)
            position = RenderRegion(*state.regions[r], *block, state, rate, 1.0);
        state.position = position;
    }

    // Carries the renderer's per-sample fade over to the stored level, so the next block continues
    // where this one ended. It must follow rendering, or the fade would count twice. A block of
    // 256 samples multiplies the level by about 0.903, and a strike of 127 takes some 46,600
    // samples, about a second at 48000, to reach the threshold.
    const double decay = std::pow(velm_sampler::kReleaseDecay, double(n));
    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        SamplerVoiceState& state = states[voiceTable.ValueAt(k)];
        if (state.released)
            state.level *= decay;
        // The negated test also removes a level that is NaN. Ids are only collected here, since
        // erasing one would change the map while it is being walked.
        if (!(state.level >= velm_sampler::kSilentLevel) && removalCount < int(std::size(removals)))
            removals[removalCount++] = state.voiceId;
    }
    // An id may be listed twice, by the update and by the fade, so each is looked up again and a
    // second entry does nothing.
    for (int i = 0; i < removalCount; ++i)
        if (const int32_t* s = voiceTable.Find(removals[i]))
        {
            // Done before the erase, while s still refers to a live entry.
            used[*s] = false;
            voiceTable.Erase(removals[i]);
        }

    // The ids are copied so that the next block can find departures without holding on to this
    // frame.
    previousCount = count;
    for (int i = 0; i < count; ++i)
        previousIds[i] = voices.voices[i].id;
    return frame;
}
