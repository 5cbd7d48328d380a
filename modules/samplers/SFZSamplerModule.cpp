/*
 * Plays sampled instruments, read from an .sfz or .caf file, on the voices of each incoming frame.
 * The constructor reads the region groups; LoadGroup copies one into a layer with its samples
 * loaded and resampled, and ProcessAudio picks a region per voice, renders it and fades it after
 * the voice ends. One lock guards the layers' groups, the retire list and the voice table; the
 * audio step only tries it and stays silent when it is taken, so loading is done outside it.
 * Regions are used by pointer, so a playing slot holds a share of its group.
 */
#include "modules/samplers/SFZSamplerModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/samplers/SampleFileReader.h"
#include "modules/samplers/formats/ConsolidatedInstrument.h"
#include "modules/samplers/formats/SFZInstrument.h"
#include "render/Texture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kMeterParameters[4] = { SFZSamplerModule::kStrike, SFZSamplerModule::kPressure,
                                      SFZSamplerModule::kBrightness, SFZSamplerModule::kGlide };

bool InRange(int v, int low, int high)
{
    return v >= low && v <= high;
}

// Rounds to the nearest whole number within 1 to 127: 63.5 gives 64 and 0.2 gives 1. The negated
// comparison also sends a value that is not a number to 1, before the cast to int could meet it.
int RoundedClamp(double x)
{
    const double r = std::floor(x + 0.5);
    return !(r >= 1.0) ? 1 : (r > 127.0 ? 127 : int(r));
}

void FillWhole(Texture* tex, float grey)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, grey);
}

// Ignored opcodes, as one line per instrument.
std::string IgnoredLine(const juce::File& file, const SFZReadReport& report)
{
    std::string names;
    for (const auto& n : report.ignoredOpcodes)
        names += (names.empty() ? "" : " ") + n;
    if (report.moreIgnoredOpcodes > 0)
        names += " and " + std::to_string(report.moreIgnoredOpcodes) + " more";
    return "SFZ " + file.getFileName().toStdString() + " ignores: " + names;
}

// Why an instrument file gave no groups.
std::string NoGroupsReason(const juce::File& file)
{
    const bool caf = file.hasFileExtension(".caf");
    // The file is examined again here because the readers pass on no reason. Existence comes
    // first, or a missing file would be blamed on a later test.
    if (!file.existsAsFile())
        return "it was not found";
    if (!caf && file.getSize() > juce::int64(sfz::maxTextBytes))
        return "it is larger than 32 MB";
    if (!file.hasReadAccess())
        return "it cannot be read";
    return caf ? "no regions were found for it" : "it is no SFZ instrument";
}
} // namespace

// ---- selectors

void SFZSamplerModule::GroupSelector::DrawItem(int i, float y, Texture* tex, const Canvas2::Style&)
{
    const float n = float(scroller.numVisibleItems);
    const std::string text = i >= 0 && i < GetNumItems() ? GetItemName(i) : std::string();
    tex->DrawText(text, Bounds { 0.05f, (float(i) + y) / n, 0.9f, 1.0f / n }, 0.7f, 3, 1);
}

int SFZSamplerModule::GroupSelector::GetNumItems()
{
    // Item 0 is the empty choice, so group g is item g + 1 throughout this selector.
    return int(module.instrumentGroups.size()) + 1;
}

std::string SFZSamplerModule::GroupSelector::GetItemName(int i)
{
    if (i == 0)
        return "-";
    return i > 0 && i <= int(module.instrumentGroups.size()) ? module.instrumentGroups[size_t(i - 1)].label
                                                               : std::string();
}

bool SFZSamplerModule::GroupSelector::OnClicked()
{
    module.openListRequest = layer;
    return true;
}

void SFZSamplerModule::GroupSelector::DoAction(int i)
{
    if (i == 0)
        module.ClearLayer(layer);
    else if (i > 0)
        module.LoadGroup(layer, i - 1, float(module.GetSampleRate()));
}

int SFZSamplerModule::GroupSelector::SelectedIndex()
{
    const auto group = module.LayerGroup(layer);
    if (group == nullptr)
        return 0;
    // The layer holds a copy of the group, so the label is what links it to the list; of equal
    // labels the first is reported.
    for (size_t g = 0; g < module.instrumentGroups.size(); ++g)
        if (module.instrumentGroups[g].label == group->label)
            return int(g) + 1;
    return 0;
}

std::string SFZSamplerModule::StrikeTriggerSelector::GetItemName(int i)
{
    return i == 0 ? "ANY STRIKE" : "STRIKE > " + std::to_string(10 * i);
}

void SFZSamplerModule::StrikeTriggerSelector::DoAction(int i)
{
    // Item 3 stores 30, which SelectedIndex divides back to 3; a level between two steps, such as
    // 35, shows as the lower item.
    layer.strikeLow = 10 * i;
}

int SFZSamplerModule::StrikeTriggerSelector::SelectedIndex()
{
    return std::clamp(int(layer.strikeLow.load()) / 10, 0, 9);
}

// ---- construction

SFZSamplerModule::SFZSamplerModule(ModuleAPI& moduleApi, const juce::File& instrument, const LoadData& data,
                                   juce::AudioFormatManager& formatManager)
    : VoderirModule(moduleApi, 0), instrumentFile(instrument), formats(formatManager)
{
    const float grey = api.GetStyle().backgroundColor;
    for (int i = 0; i < kLayers; ++i)
    {
        SamplerLayer& layer = layers[i];
        layer.api = &api;
        layer.module = this;
        layer.index = i;
        layer.groupTexture = api.CreateTexture(1);
        layer.strikeTexture = api.CreateTexture(1);
        layer.blackKeyTexture = api.CreateTexture(1);
        layer.whiteKeyTexture = api.CreateTexture(1);
        FillWhole(layer.blackKeyTexture, grey - 0.1f);
        FillWhole(layer.whiteKeyTexture, grey + 0.1f);
    }
    separatorTexture = api.CreateTexture(1);
    labelTexture = api.CreateTexture(1);

    if (modulations != nullptr)
    {
        modulations[kSwitch].SetValue(1.0);
        modulations[kGain].SetValue(0.5);
        modulations[kStrike] = ModulationDesc(ModulationDesc::STRIKE);
        modulations[kPressure] = ModulationDesc(ModulationDesc::PRESSURE);
        modulations[kBrightness] = ModulationDesc(ModulationDesc::BRIGHTNESS);
        modulations[kGlide].SetValue(0.5);
    }
    const PluginHostID own {};
    api.SetParameterFlags(own, kSwitch, 7);
    for (int p : kMeterParameters)
        api.SetParameterFlags(own, p, 6);

    for (int i = 0; i < kLayers; ++i)
    {
        layers[i].groupSelector = std::make_unique<GroupSelector>(*this, i);
        layers[i].strikeSelector = std::make_unique<StrikeTriggerSelector>(layers[i]);
    }

    const juce::String extension = instrument.getFileExtension().toLowerCase();
    if (extension == ".sfz")
    {
        SFZReadReport report;
        ReadSFZInstrument(instrument.getFullPathName().toStdString(), instrumentGroups, &report);
        if (!report.ignoredOpcodes.empty())
            api.Log(IgnoredLine(instrument, report), true);
    }
    else if (extension == ".caf")
    {
        std::atomic<float> progress { 0.0f };
        ImportConsolidatedInstrument(instrument.getFullPathName().toStdString(), FindConsolidatedRegionFolder(),
                                     instrumentGroups, formats, progress);
        // The region list gives each sample a key centre but no ranges: every region answers every
        // key and strike, and the nearest key centre plays.
        for (auto& group : instrumentGroups)
            for (auto& r : group.regions)
                if (r.keyLow == 0 && r.keyHigh == 0 && r.velocityLow == 0 && r.velocityHigh == 0)
                {
                    // Reached only when all four bounds are zero. Left so, InRange would accept
                    // just note 0, and strikes, which ChooseRegion clamps to 1 or more, would
                    // never match.
                    r.keyHigh = 127;
                    r.velocityHigh = 127;
                }
    }

    int rate = 0, blockSize = 0;
    api.GetSampleRate(rate, blockSize);
    sampleRate = double(rate);
    RestoreState(data);
    // An instrument file that gives nothing would leave a silent sampler without a word.
    if ((extension == ".sfz" || extension == ".caf") && instrumentGroups.empty())
    {
        api.Log("Sampler " + instrument.getFullPathName().toStdString() + " not loaded: " + NoGroupsReason(instrument), true);
        api.ShowMessage("Error loading sampler");
        return;
    }
    // Group 0 goes into layer 0 only for a new sampler; with saved data, whatever RestoreState
    // made of the layers stands, even if they are empty.
    if (!data.HasTree() && !data.HasBytes() && !instrumentGroups.empty() && !LoadGroup(0, 0, float(rate)))
    {
        api.ShowMessage("Error loading sampler");
        return;
    }
    const float moduleGrey = Style().backgroundColor;
    FillWhole(separatorTexture, moduleGrey - 0.05f);
    if (labelTexture != nullptr)
        labelTexture->DrawTag("SAMPLER IS UNDER CONSTRUCTION!");
}

SFZSamplerModule::~SFZSamplerModule() = default;

// ---- groups

std::shared_ptr<const SFZSamplerModule::Group> SFZSamplerModule::LayerGroup(int layer) const
{
    // Reads the published copy because groupSlots belongs to the lock, which is not taken here.
    // The returned share keeps the group alive for the caller even if the layer changes meanwhile.
    if (layer < 0 || layer >= kLayers)
        return nullptr;
    return shownGroups[layer].Get();
}

// Builds the new group completely before the layer changes, so a failed load returns false with
// the old group still in place. Files are read and resampled without the lock, so the audio step
// can go on rendering.
bool SFZSamplerModule::LoadGroup(int layer, int group, float rate)
{
    if (group < 0 || group >= int(instrumentGroups.size()) || layer < 0 || layer >= kLayers)
        return false;
    {
        const juce::ScopedLock l(lock);
        // Voices of all layers stop here. Those still in the frame are no longer found by
        // ProcessAudio, which starts them again as new.
        EmptyVoiceTable();
    }
    auto loaded = std::make_shared<Group>();
    loaded->label = instrumentGroups[size_t(group)].label;
    // Loading and resampling work on this copy, so the group in instrumentGroups can be loaded
    // again or into another layer.
    loaded->regions = instrumentGroups[size_t(group)].regions;
    const juce::File folder = instrumentFile.getParentDirectory();
    for (auto& region : loaded->regions)
    {
        // A region that names no sample (a consolidated record found nowhere) stays silent.
        if (region.sample.empty())
            continue;
        const juce::File file = ResolveSampleFile(region.sample, folder);
        std::unique_ptr<juce::AudioFormatReader> reader(CreateSampleReader(formats, file));
        if (reader == nullptr || !LoadSamples(region, *reader, loaded->samples))
            return false;
    }
    if (!ResampleRegions(loaded->regions, rate, loaded->samples))
        return false;
    {
        const juce::ScopedLock l(lock);
        // The old group goes to the retire list because a voice may have started on it again since
        // the table was emptied. Publish comes before the move, which leaves loaded empty.
        Retire(std::move(groupSlots[layer]));
        shownGroups[layer].Publish(loaded);
        groupSlots[layer] = std::move(loaded);
    }
    // Called after the lock is released, or the samples would still be freed inside it.
    PruneRetired();
    return true;
}

void SFZSamplerModule::ClearLayer(int layer)
{
    if (layer < 0 || layer >= kLayers)
        return;
    {
        const juce::ScopedLock l(lock);
        // Playing voices are not cut: their slots hold shares of the old group and they sound on
        // until they fade. New voices skip the layer, as ChooseRegion requires a group in it.
        Retire(std::move(groupSlots[layer]));
        groupSlots[layer].reset();
        shownGroups[layer].Publish(nullptr);
    }
    PruneRetired();
}

// Called with the lock held. Keeping a share here means that a slot reset on the audio thread is
// not the one that frees the samples.
void SFZSamplerModule::Retire(std::shared_ptr<const Group> group)
{
    if (group != nullptr)
        retired.push_back(std::move(group));
}

void SFZSamplerModule::PruneRetired()
{
    std::vector<std::shared_ptr<const Group>> unused;
    {
        const juce::ScopedLock l(lock);
        // A use count of 1 means that only the list still holds the group. No slot can gain a new
        // share of it, since StartVoice copies shares from groupSlots alone.
        for (auto it = retired.begin(); it != retired.end();)
            if (it->use_count() == 1)
            {
                unused.push_back(std::move(*it));
                it = retired.erase(it);
            }
            else
                ++it;
    }
    // The samples are freed here, outside the lock.
}

int SFZSamplerModule::RetiredGroups() const
{
    const juce::ScopedLock l(lock);
    return int(retired.size());
}

// ---- voices (the lock is held)

void SFZSamplerModule::EmptyVoiceTable()
{
    // The used flag, the share and the table entry change together: a slot is in use exactly while
    // voiceTable maps a voice id to it.
    for (auto& slot : slots)
    {
        slot.used = false;
        slot.group.reset();
    }
    voiceTable.Clear();
}

// Gives an unused slot, else the one of the quietest released voice, which is freed first. Voices
// still held are never taken, so the result is -1 when they fill all the states.
int SFZSamplerModule::FreeSlot()
{
    for (int i = 0; i < kVoiceStates; ++i)
        if (!slots[i].used)
            return i;
    int quietest = -1;
    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        const int s = voiceTable.ValueAt(k);
        if (slots[s].state.released && (quietest < 0 || slots[s].state.level < slots[quietest].state.level))
            quietest = s;
    }
    if (quietest >= 0)
        FreeVoice(slots[quietest].state.voiceId);
    return quietest;
}

void SFZSamplerModule::FreeVoice(int32_t id)
{
    // An id that is not in the table is ignored, which lets ProcessAudio list the same voice twice
    // for removal.
    if (const int32_t* s = voiceTable.Find(id))
    {
        slots[*s].used = false;
        slots[*s].group.reset(); // never the last share: the layer or the retire list holds one
        voiceTable.Erase(id);
    }
}

const SamplerVoiceState* SFZSamplerModule::FindVoiceState(int voiceId) const
{
    const int32_t* s = voiceTable.Find(voiceId);
    return s != nullptr ? &slots[*s].state : nullptr;
}

// Looks for a region in two passes and returns its layer, or -1. The first takes the lowest layer
// with a region matching both key and strike; the second ignores the regions' strike ranges and
// searches the eligible layers together. In both the nearest key centre wins and a tie goes to the
// earlier region: for note 60, centres 57 and 62 give 62.
int SFZSamplerModule::ChooseRegion(const VoderirFrame::Voice& voice, const SFZRegionInfo*& region) const
{
    region = nullptr;
    const int note = voice.note;
    const int strike = RoundedClamp(double(voice.strike));
    const int brightness = RoundedClamp(double(voice.Brightness()) * 127.0);
    bool eligible[kLayers] = {};
    for (int i = 0; i < kLayers; ++i)
    {
        const SamplerLayer& l = layers[i];
        eligible[i] = groupSlots[i] != nullptr && InRange(strike, l.strikeLow.load(std::memory_order_relaxed), l.strikeHigh)
                      && InRange(note, l.noteLow, l.noteHigh) && InRange(brightness, l.brightnessLow, l.brightnessHigh);
    }
    for (int i = 0; i < kLayers; ++i)
    {
        if (!eligible[i])
            continue;
        int64_t best = 100;
        const SFZRegionInfo* found = nullptr;
        for (const auto& r : groupSlots[i]->regions)
        {
            if (!InRange(note, r.keyLow, r.keyHigh) || !InRange(strike, r.velocityLow, r.velocityHigh))
                continue;
            const int64_t d = std::llabs(int64_t(r.keyCentre) - note);
            if (d < best)
            {
                best = d;
                found = &r;
            }
        }
        // A key centre of 0 or less does not count as a hit: if it is the nearest, this layer is
        // passed over, and in the second pass the whole search gives -1.
        if (found != nullptr && found->keyCentre > 0)
        {
            region = found;
            return i;
        }
    }
    float best = FLT_MAX;
    const SFZRegionInfo* found = nullptr;
    int foundLayer = -1;
    for (int i = 0; i < kLayers; ++i)
    {
        if (!eligible[i])
            continue;
        for (const auto& r : groupSlots[i]->regions)
        {
            if (!InRange(note, r.keyLow, r.keyHigh))
                continue;
            const float d = std::fabs(float(int64_t(r.keyCentre) - note));
            if (d < best)
            {
                best = d;
                found = &r;
                foundLayer = i;
            }
        }
    }
    if (found == nullptr || found->keyCentre <= 0)
        return -1;
    region = found;
    return foundLayer;
}

void SFZSamplerModule::StartVoice(const VoderirFrame::Voice& voice, float beat)
{
    const int s = FreeSlot();
    if (s < 0)
        return; // every state sounds: the voice waits for one
    VoiceSlot& slot = slots[s];
    SamplerVoiceState& v = slot.state;
    v = SamplerVoiceState {};
    v.voiceId = voice.id;
    v.note = voice.note;
    v.pitch = voice.Pitch();
    // A strike level that is not a number would never decay below the removal threshold.
    v.level = std::isfinite(voice.strike) ? double(voice.strike) : 0.0;
    const float rate = float(GetSampleRate());
    const int time = voice.age * 128;
    const ModulationDesc* p = processModulations;
    v.pressure = p[kPressure].ValueForVoice(&voice, time, rate, beat);
    v.brightness = std::clamp(double(p[kBrightness].ValueForVoice(&voice, time, rate, beat)), 0.0, 1.0);
    v.pitchOffset = (double(p[kGlide].ValueForVoice(&voice, time, rate, beat)) - 0.5) * 2.0;
    // Equal previous and current values mean that the first block has no change to follow.
    v.previousPressure = v.pressure;
    v.previousBrightness = v.brightness;
    v.previousPitchOffset = v.pitchOffset;
    const SFZRegionInfo* region = nullptr;
    const int layer = ChooseRegion(voice, region);
    if (layer >= 0)
    {
        // The state refers to the region by pointer into the group's vector; the share stored in
        // the slot keeps that vector alive after the layer is cleared or reloaded.
        v.AddRegion(region);
        slot.group = groupSlots[layer];
    }
    slot.used = true;
    voiceTable.Set(voice.id, s);
}

// ---- audio

bool SFZSamplerModule::IsSwitchedOff()
{
    return processModulations != nullptr && processModulations[kSwitch].Value() < 0.5;
}

void SFZSamplerModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = double(rate);
}

const VoderirFrame* SFZSamplerModule::ProcessFrame(const VoderirFrame* input)
{
    return input;
}

const VoderirFrame* SFZSamplerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    juce::ScopedNoDenormals noDenormals;
    const float beat = float(api.GetPlayHead().beatPosition);
    StereoBlock* block = audio.AsStereo();
    std::fill(std::begin(block->left), std::end(block->left), 0.0f);
    std::fill(std::begin(block->right), std::end(block->right), 0.0f);
    // The output was cleared before this, so a block in which another thread holds the lock is
    // silent, not stale. previousIds is then left alone, and a voice that ended meanwhile is still
    // noticed in the next block processed.
    const juce::ScopedTryLock tryLock(lock);
    if (!tryLock.isLocked() || processModulations == nullptr)
        return frame;
    const int n = std::clamp(int(block->count), 0, kMaxSignalSamples);
    const double rate = GetSampleRate();
    const ModulationDesc* p = processModulations;
    // A setting of 0.5 gives 0 dB, 0.75 gives 5 dB and 1.0 gives 10 dB.
    const float d = std::clamp(float((p[kGain].Value() - 0.5) * 20.0), -10.0f, 10.0f);
    const double gain = DBToGain(d, -100.0f);

    static const VoderirFrame::VoiceVector none;
    const VoderirFrame::VoiceVector& voices = frame != nullptr ? frame->voices : none;
    const int count = voices.LiveCount();
    // A voice of the previous block that is gone from this frame is marked released and fades by
    // the decay below. A null frame counts as one without voices, so it releases them all.
    for (int i = 0; i < previousCount; ++i)
    {
        const bool stays = voices.FindVoice(previousIds[i]) != nullptr;
        if (const int32_t* s = voiceTable.Find(previousIds[i]); s != nullptr && !stays)
            slots[*s].state.released = 1;
    }

    // Voices are only listed here and freed at the end, so the walks over voiceTable by index are
    // not disturbed; a listed voice is still rendered in this block.
    int removalCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const VoderirFrame::Voice& voice = voices.voices[i];
        if (const int32_t* s = voiceTable.Find(voice.id))
        {
            if (!UpdateVoiceState(slots[*s].state, voice, p[kPressure], p[kBrightness], p[kGlide], float(rate), beat))
                removals[removalCount++] = voice.id;
        }
        else
            StartVoice(voice, beat);
    }

    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        SamplerVoiceState& state = slots[voiceTable.ValueAt(k)].state;
        float position = 0.0f;
        for (int r = 0; r < state.regionCount; ++r)
            position = RenderRegion(*state.regions[r], *block, state, rate, gain);
        state.position = position;
    }

    bool runaway = false;
    // Written as negated comparisons so that a value that is not a number counts as a runaway too.
    // One such sample silences the whole block.
    for (int i = 0; i < n && !runaway; ++i)
        runaway = !(std::fabs(block->left[i]) <= 10.0f) || !(std::fabs(block->right[i]) <= 10.0f);
    if (runaway)
    {
        std::fill(std::begin(block->left), std::end(block->left), 0.0f);
        std::fill(std::begin(block->right), std::end(block->right), 0.0f);
    }

    // The factor is per sample, so the fade does not depend on the block size: a voice at level
    // 100 falls below 1e-6 after about 46,000 samples, roughly a second at 44.1 kHz.
    const double decay = std::pow(0.9996, double(n));
    for (int k = 0; k < voiceTable.Size(); ++k)
    {
        SamplerVoiceState& state = slots[voiceTable.ValueAt(k)].state;
        if (state.released)
            state.level *= decay;
        if (state.level < 1e-6 && removalCount < int(std::size(removals)))
            removals[removalCount++] = state.voiceId;
    }
    for (int i = 0; i < removalCount; ++i)
        FreeVoice(removals[i]);

    UpdateMeters(voices, n, beat);
    previousCount = count;
    for (int i = 0; i < count; ++i)
        previousIds[i] = voices.voices[i].id;
    return frame;
}

void SFZSamplerModule::UpdateMeters(const VoderirFrame::VoiceVector& voices, int n, float beat)
{
    static const VoderirFrame::Voice emptyVoice;
    const VoderirFrame::Voice* loudest = nullptr;
    float loudestLevel = 0.0f;
    for (int i = 0; i < voices.LiveCount(); ++i)
    {
        const float level = std::max(voices.voices[i].Level(), 1.0f);
        if (loudest == nullptr || level > loudestLevel)
        {
            loudest = &voices.voices[i];
            loudestLevel = level;
        }
    }
    // With no voices the meters are computed from an empty voice, so ValueForVoice gets a valid
    // pointer in either case. ProcessAudio has already made sure that processModulations is set.
    const VoderirFrame::Voice& voice = loudest != nullptr ? *loudest : emptyVoice;
    const float rate = float(GetSampleRate());
    for (int k = 0; k < 4; ++k)
        voiceMeters[k] = processModulations[kMeterParameters[k]].ValueForVoice(&voice, (voice.age - 1) * n, rate, beat);
}
