#pragma once
// The player's output stage: once per frame it runs the control slots, up to three parallel
// chains each into its own stereo lane, and the output node on the four-lane buffer (or sums the
// lanes when there is none). It also watches the sample rate and block size and asks for the
// rack to be reloaded when they change, so that every module is rebuilt for them.

#include "dsp/ResynthesisLane.h"
#include "engine/RackLayoutNode.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/VoderirFrame.h"

#include <atomic>
#include <memory>

class ModuleAPI;

class HalvardAmpWiring : public VoderirPlayer::OutputProcessing
{
public:
    static constexpr int kNumChains = 3;
    static constexpr int kFirstControlSlot = 32, kLastControlSlot = 35;
    static constexpr int kLaneSourceChild = 5; // the root child whose entries start the chains
    static constexpr int kReloadPatchCommand = 3;

    explicit HalvardAmpWiring(ModuleAPI* api);
    ~HalvardAmpWiring() override;

    void Prepare(double sampleRate, int blockSize) override;
    const VoderirFrame* ProcessRange(int first, int last, VoderirPlayer& player, const VoderirFrame* frame,
                                     int length, int sampleRate) override;
    void Process(VoderirPlayer& player, SignalBuffer& input, SignalBuffer& output, const VoderirFrame& frame,
                 const ToneSettings* tone, int sampleRate, int32_t& flags, bool splitInput) override;

    // True once per Prepare that changed the rate or block size; the host interface's timer turns
    // it into the reload (Prepare may run on the audio thread, which must not queue commands).
    bool TakeReloadRequest() noexcept { return reloadRequested.exchange(false); }
    bool IsReloadRequested() const noexcept { return reloadRequested.load(); }
    // The built-in patch a reload builds when the instance has no rack yet: the standalone
    // program's own, or the host edition's.
    static const char* ReloadPatchName(bool standalone) noexcept { return standalone ? "INTRODUCTION" : "STRANDEL MINI"; }

    double GetRate() const noexcept { return rate; }
    int GetBlockSize() const noexcept { return blockSize; }

private:
    enum class BlockError { none, tooLong, mismatch };

    void RunChain(int chain, const RackLayoutNode& node, VoderirPlayer& player, SignalBuffer& input,
                  const ToneSettings* tone, int sampleRate, int32_t& flags, bool splitInput, int n);
    void RunOutputNode(const RackLayoutNode& node, VoderirPlayer& player, SignalBuffer& output,
                       int sampleRate, int32_t& flags, int m);
    void ReportOnce(VoderirPlayer& player, BlockError error);

    double rate = 0.0;
    int32_t blockSize = 0;
    ModuleAPI* api;
    ResynthesisLane laneSynthesis[kNumChains];
    VoderirFrame silentFrame;

    // Per-block working state, kept here so that a block allocates nothing.
    LaneBlock lanes {};
    const VoderirFrame* laneFrames[4] = {};
    const VoderirFrame* outFrame = nullptr;
    float scratch[kMaxSignalSamples] = {};
    BlockError lastError = BlockError::none;
    std::atomic<bool> reloadRequested { false };
};
