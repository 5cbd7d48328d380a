/*
 * Runs one block of audio through the player's rack: the control slots first, then up to three
 * chains, then either the output node or a plain sum of the lanes. A VoderirFrame travels beside
 * the audio: the control slots yield the base frame, laneFrames holds the one each chain starts
 * from, and outFrame is handed along the output node's modules. The chains write into lanes and
 * the last stage reads them, so Process clears lanes and resets these frames before a chain runs.
 * Prepare stands apart: it records the rate and block size and raises the reload flag.
 */
#include "engine/HalvardAmpWiring.h"

#include "engine/AudioNoticeCodes.h"
#include "engine/VoderirEngine.h"

#include "engine/PluginManager.h"
#include "engine/ScopedLoadMeter.h"
#include "engine/SignalBuffer.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Clears the sample arrays at their full size whatever b.count says, so no old samples remain past
// the end of a short block. A null payload or an unlisted kind is left as it is.
void ZeroSamples(SignalBuffer& b) noexcept
{
    if (b.payload == nullptr)
        return;
    switch (b.kind)
    {
    case Mono:
        std::memset(static_cast<MonoBlock*>(b.payload)->samples, 0, sizeof(MonoBlock::samples));
        break;
    case Stereo:
    {
        auto* s = static_cast<StereoBlock*>(b.payload);
        std::memset(s->left, 0, sizeof(s->left));
        std::memset(s->right, 0, sizeof(s->right));
        break;
    }
    case Vector:
    {
        auto* v = static_cast<VectorBlock*>(b.payload);
        std::memset(v->groupA, 0, sizeof(v->groupA));
        std::memset(v->groupB, 0, sizeof(v->groupB));
        break;
    }
    case Lanes:
        for (auto& lane : static_cast<LaneBlock*>(b.payload)->blocks)
        {
            std::memset(lane.left, 0, sizeof(lane.left));
            std::memset(lane.right, 0, sizeof(lane.right));
        }
        break;
    case Reserved:
        std::memset(b.payload, 0, 128);
        break;
    case Spectral:
        std::memset(static_cast<SpectralBlock*>(b.payload)->lanes, 0, sizeof(SpectralBlock::lanes));
        break;
    default:
        break;
    }
}

// The slot holder of a layout entry: its value is looked up among the hostIds of the first 36 slot
// records. Null for 0, an unknown id or an empty slot.
PluginManager* SlotOfEntry(VoderirPlayer& player, const RackLayoutNode* entry) noexcept
{
    if (entry == nullptr || entry->GetValue() == 0)
        return nullptr;
    const int slot = player.FindSlotOfHost(entry->GetValue());
    return slot < 0 ? nullptr : player.GetPluginManager(slot);
}

// Callers first get a holder from SlotOfEntry, which rules out a null entry; it is dereferenced
// here without a test. The result points into the player's meter array, one float per slot.
float* MeterOf(VoderirPlayer& player, const RackLayoutNode* entry) noexcept
{
    const int slot = player.FindSlotOfHost(entry->GetValue());
    return slot < 0 ? nullptr : player.GetSlotLoadMeters() + slot;
}

// Replaces a spectral buffer by a mono one holding samples (count of them at most 256).
void ReplaceByMono(SignalBuffer& b, const float* samples) noexcept
{
    // samples may lie inside b's own payload, as spectral->lanes[3] does in RunChain, so they are
    // copied out before AsMono changes what the buffer holds.
    float copy[kMaxSignalSamples];
    const int n = std::clamp(int(b.count), 0, kMaxSignalSamples);
    std::memcpy(copy, samples, sizeof(float) * size_t(n));
    MonoBlock* m = b.AsMono();
    std::memcpy(m->samples, copy, sizeof(float) * size_t(n));
}
}

HalvardAmpWiring::HalvardAmpWiring(ModuleAPI* hostApi) : api(hostApi) {}

HalvardAmpWiring::~HalvardAmpWiring() = default;

void HalvardAmpWiring::Prepare(double newRate, int newBlockSize)
{
    bool reload = false;
    // A change counts only between two positive values, so the first call, which finds rate and
    // blockSize at 0, requests nothing. Going from 44100 to 48000 requests a reload, and so does
    // going from 256 to 512 samples at the same rate.
    if ((newRate != rate || std::isnan(newRate)) && newRate > 0.0 && rate > 0.0)
        reload = true;
    else if (newBlockSize != blockSize && newBlockSize >= 1 && blockSize >= 1)
        reload = true;

    // The flag is only ever raised here and stays up until TakeReloadRequest, so several changes
    // in between end in one reload.
    if (reload)
        reloadRequested.store(true);
    rate = newRate;
    blockSize = newBlockSize;
}

const VoderirFrame* HalvardAmpWiring::ProcessRange(int first, int last, VoderirPlayer& player,
                                                   const VoderirFrame* frame, int length, int sampleRate)
{
    if (length > kMaxSignalSamples)
        return nullptr;
    SignalBuffer buffer(length); // shared by the range: each step sees the previous one's audio
    for (int slot = first; slot <= last; ++slot)
    {
        PluginManager* holder = player.GetPluginManager(slot);
        if (holder == nullptr)
            continue;
        // The meter lives to the end of the iteration and so spans both calls below. It gets the
        // duration of the incoming frame, read before either call can replace that frame.
        ScopedLoadMeter meter(player.GetSlotLoadMeters() + slot, frame != nullptr ? frame->durationInMs : 0.0f);
        // A null result keeps the current frame, so later slots still receive the last one
        // produced.
        if (const VoderirFrame* r = holder->ProcessFrame(sampleRate, length, frame))
            frame = r;
        if (const VoderirFrame* a = holder->ProcessAudio(buffer, sampleRate, frame))
            frame = a;
    }
    buffer.Clear();
    return frame;
}

void HalvardAmpWiring::ReportOnce(VoderirPlayer& player, BlockError error)
{
    // Reported when it first appears, not once per block, and as a code: the message thread
    // builds the text and shows it.
    if (error != lastError && error != BlockError::none)
        if (VoderirEngine* engine = player.GetOwnerEngine())
            RaiseAudioNotice(engine->GetNoticeQueue(), error == BlockError::tooLong ? AudioNoticeCode::tooHighBufferSize
                                                                                  : AudioNoticeCode::bufferSizeMismatch);
    // Stored on good blocks too: none re-arms the report, so a run of bad blocks raises one
    // notice, and the same error after a good block raises another.
    lastError = error;
}

void HalvardAmpWiring::Process(VoderirPlayer& player, SignalBuffer& input, SignalBuffer& output,
                               const VoderirFrame& frame, const ToneSettings* tone, int sampleRate, int32_t& flags,
                               bool splitInput)
{
    // Read once, so the whole block is treated as muted or not. The first muted block still runs,
    // on a silent frame, and is faded out at the end; that sets muted, and the following blocks
    // return early.
    const bool mute = player.muteRequested.load() != 0;
    // Done before the early returns, so a muted or refused block leaves zeroed samples and not the
    // previous contents.
    ZeroSamples(output);
    if (mute && player.muted.load() != 0)
        return;

    const int n = input.count;
    if (n > kMaxSignalSamples)
    {
        ReportOnce(player, BlockError::tooLong);
        return;
    }
    if (output.count != n)
    {
        ReportOnce(player, BlockError::mismatch);
        return;
    }
    ReportOnce(player, BlockError::none);

    const VoderirFrame* base = ProcessRange(kFirstControlSlot, kLastControlSlot, player, &frame, n, sampleRate);
    // The silent frame keeps the block's real duration, because RunChain passes the duration of
    // its starting frame to the load meters.
    silentFrame.durationInMs = frame.durationInMs;
    if (mute || base == nullptr)
        base = &silentFrame;
    for (auto& f : laneFrames)
        f = base;
    outFrame = base;

    // The writer's immutable copy, taken once for the whole block.
    const RackLayoutNode& layout = player.GetPublishedLayout();

    // Entry i of this child supplies the starting frame of chain i. A fourth entry is run too, but
    // its result is not kept. An entry without a holder leaves base in place, while a holder that
    // returns null leaves its chain without a frame, and RunChain then leaves that lane silent.
    if (layout.GetNumChildren() > kLaneSourceChild)
    {
        const RackLayoutNode* sources = layout.GetChild(kLaneSourceChild);
        const int count = std::min(4, sources->GetNumChildren());
        for (int i = 0; i < count; ++i)
            if (PluginManager* holder = SlotOfEntry(player, sources->GetChild(i)))
            {
                const VoderirFrame* r = holder->ProcessFrame(sampleRate, n, base);
                if (i < kNumChains)
                    laneFrames[i] = r;
            }
    }

    const int m = std::min(n, kMaxSignalSamples);
    lanes.count = m;
    // Silence is the starting state because RunChain does not write its lane in every case, and no
    // chain writes the fourth lane.
    for (auto& lane : lanes.blocks)
    {
        lane.count = m;
        std::memset(lane.left, 0, sizeof(lane.left));
        std::memset(lane.right, 0, sizeof(lane.right));
    }

    const RackLayoutNode* outputNode = nullptr;
    int chain = 0;
    // Children with value 0 are chains, numbered in the order found and not by child index. With
    // child values 7, 0, 0, 0, 0 the chains are children 1 to 3 and child 4 becomes the output
    // node. With fewer than three chains, or nothing after the third, outputNode stays null and
    // the lanes are summed.
    for (int c = 0; c < layout.GetNumChildren() && chain < kNumChains; ++c)
    {
        const RackLayoutNode* child = layout.GetChild(c);
        if (child->GetValue() != 0)
            continue; // a single position such as the tracker
        RunChain(chain, *child, player, input, tone, sampleRate, flags, splitInput, n);
        ++chain;
        if (chain == kNumChains && c + 1 < layout.GetNumChildren())
            outputNode = layout.GetChild(c + 1);
    }

    if (outputNode != nullptr)
        RunOutputNode(*outputNode, player, output, sampleRate, flags, m);
    else
    {
        StereoBlock* out = output.AsStereo();
        for (const auto& lane : lanes.blocks)
            for (int i = 0; i < m; ++i)
            {
                out->left[i] += lane.left[i];
                out->right[i] += lane.right[i];
            }
    }

    if (mute)
    {
        // The fade comes before muted is set, since the next block will no longer run the rack.
        // Blocks refused for their length return earlier and leave muted unchanged.
        output.FadeOut();
        player.muted.exchange(1);
    }
    else
        player.muted.exchange(0);
}

void HalvardAmpWiring::RunChain(int chain, const RackLayoutNode& node, VoderirPlayer& player, SignalBuffer& input,
                                const ToneSettings* tone, int sampleRate, int32_t& flags, bool splitInput, int n)
{
    const int m = std::min(n, kMaxSignalSamples);
    SignalBuffer splitBuffer(m);
    SignalBuffer* chainInput = &input;
    // Splitting gives chain 0 the left side and chain 1 the right side of a stereo input, each as
    // mono. Chain 2 gets silence, as does every chain when the input is not stereo.
    if (splitInput)
    {
        MonoBlock* mono = splitBuffer.AsMono();
        std::memset(mono->samples, 0, sizeof(mono->samples));
        if (input.kind == Stereo && chain < 2)
        {
            const auto* stereo = static_cast<const StereoBlock*>(input.payload);
            std::memcpy(mono->samples, chain == 0 ? stereo->left : stereo->right, sizeof(float) * size_t(m));
        }
        chainInput = &splitBuffer;
    }

    SignalBuffer working(m);
    const VoderirFrame* p = laneFrames[chain];
    if (p != nullptr)
    {
        const VoderirFrame* f = p;
        // All frames are run before any audio. Each module receives its predecessor's frame, and
        // the last result, f, then goes to every ProcessAudio call of the chain.
        for (int e = 0; e < node.GetNumChildren(); ++e)
            if (PluginManager* holder = SlotOfEntry(player, node.GetChild(e)))
                f = holder->ProcessFrame(sampleRate, m, f);

        // The modules change a copy, because the chains that run later read the same input.
        chainInput->CopyTo(working);

        for (int e = 0; e < node.GetNumChildren(); ++e)
        {
            const RackLayoutNode* entry = node.GetChild(e);
            PluginManager* holder = SlotOfEntry(player, entry);
            if (holder == nullptr)
                continue;
            float* meterValue = MeterOf(player, entry);
            ScopedLoadMeter meter(meterValue, p->durationInMs, meterValue != nullptr);
            // Checked before each module, since the one before it may have left spectral data.
            // Chain 1 keeps that data for a module that accepts it and otherwise resynthesises it
            // to mono, at pitch ratio 1 without tone settings. The other chains go on with the
            // samples in lanes[3].
            if (working.kind == Spectral)
            {
                auto* spectral = static_cast<const SpectralBlock*>(working.payload);
                if (chain == 1)
                {
                    if (!holder->AcceptsSpectralInput())
                    {
                        laneSynthesis[1].Play(spectral, tone != nullptr ? tone->pitchRatio : 1.0f, scratch, m);
                        ReplaceByMono(working, scratch);
                    }
                }
                else
                    ReplaceByMono(working, spectral->lanes[3]);
            }
            // p takes only non-null results, so the next module's meter can read its duration
            // without a test.
            if (const VoderirFrame* a = holder->ProcessAudio(working, sampleRate, f))
            {
                flags |= a->flags;
                p = a;
            }
        }

        StereoBlock& lane = lanes.blocks[chain];
        // Whatever form the last module left is brought to stereo: spectral data is synthesised
        // once and copied to both sides, and mono is doubled. Spectral data without tone settings,
        // or any other kind, leaves the lane silent.
        if (working.kind == Spectral && tone != nullptr)
        {
            laneSynthesis[chain].Play(static_cast<const SpectralBlock*>(working.payload), tone->pitchRatio, lane.left, m);
            std::memcpy(lane.right, lane.left, sizeof(lane.left));
        }
        else if (working.kind == Mono)
        {
            const auto* mono = static_cast<const MonoBlock*>(working.payload);
            std::memcpy(lane.left, mono->samples, sizeof(float) * size_t(m));
            std::memcpy(lane.right, mono->samples, sizeof(float) * size_t(m));
        }
        else if (working.kind == Stereo)
        {
            const auto* stereo = static_cast<const StereoBlock*>(working.payload);
            std::memcpy(lane.left, stereo->left, sizeof(lane.left));
            std::memcpy(lane.right, stereo->right, sizeof(lane.right));
        }
    }
    working.Clear();
    splitBuffer.Clear();
}

void HalvardAmpWiring::RunOutputNode(const RackLayoutNode& node, VoderirPlayer& player, SignalBuffer& output,
                                     int sampleRate, int32_t& flags, int m)
{
    // From here the output holds four separate lanes, not a mix, and the modules below work on all
    // of them in one buffer.
    LaneBlock* out = output.AsLanes();
    for (int l = 0; l < 4; ++l)
    {
        std::memcpy(out->blocks[l].left, lanes.blocks[l].left, sizeof(lanes.blocks[l].left));
        std::memcpy(out->blocks[l].right, lanes.blocks[l].right, sizeof(lanes.blocks[l].right));
    }
    // The block's length in milliseconds: 256 samples at 44100 Hz give about 5.8. A rate of 0
    // gives 0 and avoids the division.
    const float blockMs = sampleRate > 0 ? float(double(m) / sampleRate * 1000.0) : 0.0f;
    for (int e = 0; e < node.GetNumChildren(); ++e)
    {
        const RackLayoutNode* entry = node.GetChild(e);
        PluginManager* holder = SlotOfEntry(player, entry);
        if (holder == nullptr)
            continue;
        float* meterValue = MeterOf(player, entry);
        ScopedLoadMeter meter(meterValue, blockMs, meterValue != nullptr);
        // Unlike in RunChain, frame and audio run module by module, so a frame returned by
        // ProcessAudio reaches the next module's ProcessFrame through outFrame.
        const VoderirFrame* f = holder->ProcessFrame(sampleRate, output.count, outFrame);
        if (const VoderirFrame* a = holder->ProcessAudio(output, sampleRate, f))
        {
            flags |= a->flags;
            outFrame = a;
        }
    }
}
