/*
 * Scales each lane by its chain's gain and pan, folds the lanes into stereo and applies the output
 * gain. ComputeTargets turns the modulations into left and right factors once per block, and Ramp
 * glides from the previous block's factors to them. The scope records the lanes after their gain
 * and before they are folded together. Save and Load keep the parameters in four named blocks.
 */
#include "modules/effects/MixerModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "engine/SlotInfo.h"
#include "modules/effects/MixerLaws.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"

#include <algorithm>

namespace Mixer
{
namespace
{
// Chains A and C start silent, chain B and the output at unity, and the three pans in the centre.
constexpr float kDefaults[7] = { 0.0f, 0.7f, 0.0f, 0.7f, 0.5f, 0.5f, 0.5f };

// Sample k of n is scaled by from + k (to - from) / n: the first sample gets the old gain, the
// new one is reached at the start of the next block.
void Ramp(float* samples, int n, float from, float to) noexcept
{
    // From 0 to 1 over 4 samples the factors are 0, 0.25, 0.5 and 0.75. Callers skip empty blocks,
    // since n = 0 would divide by zero.
    const float step = (to - from) / float(n);
    for (int k = 0; k < n; ++k)
        samples[k] *= from + float(k) * step;
}

int LimitedCount(int n) noexcept
{
    return std::clamp(n, 0, kMaxSignalSamples);
}
}

MixerModule::MixerModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 1)
{
    if (modulations != nullptr)
        for (int i = 0; i < 7; ++i)
            modulations[i].SetValue(kDefaults[i]);
    for (int i = 0; i < 20; ++i)
        api.SetParameterFlags(0, i, 4);
    // The pans lie inside the range set above, so their own flags come second.
    for (int i = kFirstPan; i < kFirstPan + kChains; ++i)
        api.SetParameterFlags(0, i, 3);
    // Slots 5 to 31 are 27 entries, the most RebuildChainSlots can add, so the list never has to
    // grow.
    chainSlots.reserve(size_t(kLastChainSlot - kFirstChainSlot + 1));
    meterTexture = api.CreateTexture(1);
    // Comes after the defaults, so that restored values replace them and not the other way round.
    RestoreState(data);
    const SlotInfo* amp = api.GetSlotInfo(kAmpSlot);
    ampLayout = amp != nullptr && amp->name == "Halvard AMP";
}

MixerModule::~MixerModule() = default;

bool MixerModule::Save(ByteBuffer& writer, FileTree*)
{
    for (int block = 0; block < 4; ++block)
    {
        writer.AppendString(kBlockNames[block]);
        writer.AppendString(" :\n{\n");
        WriteParameter(writer, "gain", block);
        if (block < kChains)
            WriteParameter(writer, "pan", kFirstPan + block);
        writer.AppendString("}\n");
    }
    return true;
}

bool MixerModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
        for (int block = 0; block < 4; ++block)
        {
            // Blocks are matched by name, so their order is free; unknown blocks are skipped and
            // absent parameters are left as they are.
            if (child->name != kBlockNames[block])
                continue;
            if (const TreeTextNode* gain = child->FindChild("gain"))
                ReadParameter(*gain, block, plain);
            const TreeTextNode* pan = block < kChains ? child->FindChild("pan") : nullptr;
            if (pan != nullptr)
                ReadParameter(*pan, kFirstPan + block, plain);
        }
    return true;
}

void MixerModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

void MixerModule::ComputeTargets()
{
    const int own = api.GetHost();
    for (int i = 0; i < 4; ++i)
    {
        const float g = processModulations != nullptr
                            ? GainOfValue(EffectiveGainValue(processModulations[i], own))
                            : 0.0f;
        const float p = i < kChains && processModulations != nullptr ? PanValue(processModulations[kFirstPan + i])
                                                                     : 0.5f;
        // A chain at unity and centre gets 0.707 on each side. The output has no pan, so its gain
        // goes to both sides unchanged.
        targetLeft[i] = i < kChains ? g * PanLeft(p) : g;
        targetRight[i] = i < kChains ? g * PanRight(p) : g;
    }
}

const VoderirFrame* MixerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (audio.kind != Lanes || audio.payload == nullptr)
    {
        api.Assert(false, "Mixer needs the lane signal");
        return frame;
    }
    ComputeTargets();

    LaneBlock* lanes = audio.AsLanes();
    // Read now because the lane block is gone after AsStereo, while the scope still needs the
    // length at the end.
    const int laneSamples = LimitedCount(lanes->count);
    for (int i = 0; i < kChains; ++i)
    {
        StereoBlock& lane = lanes->blocks[i];
        const int n = LimitedCount(lane.count);
        if (n == 0)
            continue;
        Ramp(lane.left, n, previousLeft[i], targetLeft[i]);
        Ramp(lane.right, n, previousRight[i], targetRight[i]);
        scope.Record(i, lane.left, lane.right, n);
    }

    StereoBlock* stereo = audio.AsStereo(); // the lanes' payload is released here
    const int n = LimitedCount(stereo->count);
    if (n > 0)
    {
        Ramp(stereo->left, n, previousLeft[kOutput], targetLeft[kOutput]);
        Ramp(stereo->right, n, previousRight[kOutput], targetRight[kOutput]);
    }
    // Stored after all ramps have used the old factors. They begin at 0, so the first block fades
    // in from silence.
    std::copy(std::begin(targetLeft), std::end(targetLeft), previousLeft);
    std::copy(std::begin(targetRight), std::end(targetRight), previousRight);

    // The live count is checked before voice 0 is read. The second argument is the period in
    // samples: 48000 Hz and a 440 Hz note give about 109.1.
    if (frame != nullptr && frame->voices.LiveCount() > 0)
        scope.Follow(laneSamples, double(sampleRate) / PitchToHz(frame->voices.voices[0].Pitch()));
    scope.Refresh();
    return frame;
}
}
