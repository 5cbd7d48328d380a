#include "engine/VoderirPlayer.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/ScopedLoadMeter.h"
#include "engine/SignalBuffer.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/VSTHostProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/looper/livetrack/LiveAudio.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "platform/SharedFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTableSize = VoderirPlayer::kNumSlots * VoderirPlayer::kNumParameters;
constexpr int kReservedControllers = 1024;

bool validSlot(int slot) noexcept { return slot >= 0 && slot < VoderirPlayer::kNumSlots; }
bool validParameter(int p) noexcept { return p >= 0 && p < VoderirPlayer::kNumParameters; }

// The frame keeps the engine's position record of the block when it points at one, or the
// play head itself when it takes the JUCE play head.
[[maybe_unused]] void assignPlayHead(const PlayHeadInfo*& field, juce::AudioPlayHead*, const VoderirEngine* e) noexcept
{
    field = e != nullptr ? &e->GetPlayHeadInfo() : nullptr;
}
[[maybe_unused]] void assignPlayHead(juce::AudioPlayHead*& field, juce::AudioPlayHead* p, const VoderirEngine*) noexcept
{
    field = p;
}

// Replaces the frame's controller list by the block's pairs, in order; the list's capacity is
// reserved up front, so this does not allocate for the pairs one block brings.
template <typename List>
void assignControllers(List& dest, const ControllerPairs* source)
{
    dest.clear();
    if (source == nullptr)
        return;
    for (const auto& pair : *source)
        dest.push_back({ pair.first, pair.second });
}

// Moves pointers that aim into one table to the same row and column of another.
void repoint(ModulationDesc* table, const ModulationDesc* from, ModulationDesc* to) noexcept
{
    const auto move = [from, to](ModulationDesc*& p) {
        if (p != nullptr && p >= from && p < from + kTableSize)
            p = to + (p - from);
    };
    for (int i = 0; i < kTableSize; ++i)
    {
        auto& d = table[i];
        if (d.kind == ModulationDesc::CABLE)
            move(d.cableSource);
        for (auto*& child : d.children)
            move(child);
    }
}

constexpr int kRowWords = (VoderirPlayer::kNumSlots + 63) / 64;

bool rowMarked(const uint64_t* rows, int slot) noexcept { return (rows[slot / 64] >> (slot % 64) & 1) != 0; }

// Resets the marked slots' rows of one table and unhooks every cable and child that leads into
// them, so nothing in the table reaches what a cleared module owned (one pass, no allocation).
void resetRows(ModulationDesc* table, const uint64_t* rows) noexcept
{
    const auto intoMarked = [table, rows](const ModulationDesc* p) {
        return p != nullptr && p >= table && p < table + kTableSize
               && rowMarked(rows, int(p - table) / VoderirPlayer::kNumParameters);
    };
    for (int i = 0; i < kTableSize; ++i)
    {
        auto& d = table[i];
        if (rowMarked(rows, i / VoderirPlayer::kNumParameters)
            || (d.kind == ModulationDesc::CABLE && intoMarked(d.cableSource)))
        {
            d = ModulationDesc();
            continue;
        }
        for (auto*& child : d.children)
            if (intoMarked(child))
                child = nullptr;
    }
}

// A walk from one descriptor through its children and its cable source fails when it meets a
// descriptor twice (a cycle, or two paths to one descriptor).
bool walkIsSound(const ModulationDesc* start, std::vector<const ModulationDesc*>& met,
                 std::vector<const ModulationDesc*>& pending)
{
    met.clear();
    pending.clear();
    pending.push_back(start);
    while (!pending.empty())
    {
        const ModulationDesc* d = pending.back();
        pending.pop_back();
        if (std::find(met.begin(), met.end(), d) != met.end())
            return false;
        met.push_back(d);
        if (d->kind == ModulationDesc::CABLE && d->cableSource != nullptr)
            pending.push_back(d->cableSource);
        for (int c = ModulationDesc::numChildren - 1; c >= 0; --c)
            if (d->children[c] != nullptr)
                pending.push_back(d->children[c]);
    }
    return true;
}

// The clock that counts sixteenths of the live track, shared by every player of the process (and
// so by audio threads of several plug-in instances).
std::atomic<double> sixteenthClock { 0.0 };
}

bool VoderirPlayer::NoticeQueue::Push(uint64_t entry) noexcept
{
    const auto w = fifo.write(1);
    if (w.blockSize1 + w.blockSize2 != 1)
        return false;
    entries[w.blockSize1 == 1 ? w.startIndex1 : w.startIndex2] = entry;
    return true;
}

bool VoderirPlayer::NoticeQueue::Pop(uint64_t& entry) noexcept
{
    const auto r = fifo.read(1);
    if (r.blockSize1 + r.blockSize2 != 1)
        return false;
    entry = entries[r.blockSize1 == 1 ? r.startIndex1 : r.startIndex2];
    return true;
}

// The tables' hand-over between the audio side and the others. Changes the audio side made, in
// order: written by the audio thread, read by commits under the controls lock, and seen again by
// the audio thread's refresh until a commit has taken them. And the other way, cleared slots:
// their processing-table rows, which the audio thread resets at its next block, and their
// modules, held here (so the engine's housekeeping cannot free them) until every block that may
// still have read those rows has ended.
struct VoderirPlayer::AudioEdits
{
    static constexpr int kCapacity = 256;
    struct Entry
    {
        int32_t index = 0;
        ModulationDesc descriptor;
    };
    juce::AbstractFifo fifo { kCapacity };
    Entry entries[kCapacity];

    std::atomic<uint64_t> clearedRows[kRowWords] = {};
    struct HeldModule
    {
        std::shared_ptr<VSTHostProcessor> module;
        uint64_t lastBlockThatMaySeeIt;
    };
    juce::CriticalSection heldLock; // never taken by the audio thread
    std::vector<HeldModule> held;

    template <typename Body>
    void ForEachWaiting(Body&& body) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(fifo.getNumReady(), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            body(entries[start1 + i]);
        for (int i = 0; i < size2; ++i)
            body(entries[start2 + i]);
    }
};

VoderirPlayer::VoderirPlayer(ModuleAPI* moduleApi, VoderirEngine* e, bool flag)
    : api(moduleApi), ownerEngine(e), frame(std::make_unique<VoderirFrame>()),
      trackerFrame(std::make_unique<VoderirFrame>()), slots(std::make_unique<PluginManager[]>(kNumSlots)),
      layout(std::make_unique<RackLayoutNode>()), editTable(std::make_unique<ModulationDesc[]>(kTableSize)),
      committedTable(std::make_unique<ModulationDesc[]>(kTableSize)),
      processTable(std::make_unique<ModulationDesc[]>(kTableSize)),
      committedSpare(std::make_unique<ModulationDesc[]>(kTableSize)),
      lastCommittedEdit(std::make_unique<ModulationDesc[]>(kTableSize)), audioEdits(std::make_unique<AudioEdits>()),
      slotInfos(std::make_unique<SlotInfo[]>(kNumSlots)), parameterFlags(std::make_unique<int32_t[]>(kTableSize)),
      unusedFlag(flag)
{
    frame->controllers.reserve(kReservedControllers);
    publishedLayout.store(new RackLayoutNode());
    std::fill(parameterFlags.get(), parameterFlags.get() + kTableSize, 7);
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].SetEngine(ownerEngine);
    if (ownerEngine != nullptr)
        ownerEngine->AddObserver(this);
}

VoderirPlayer::~VoderirPlayer()
{
    if (ownerEngine != nullptr)
    {
        ownerEngine->NotifyObservers(0, "Destroying Plugin Managers");
        ownerEngine->RemoveObserver(this);
    }
    // Editors go first: an editor's destructor still talks to its processor.
    CloseAllPluginWindows();
    for (int i = 0; i < kNumSlots; ++i)
        ClearSlotRecord(i);
    layout.reset();
    retiredLayouts.clear();
    audioEdits->held.clear(); // while the records and tables their destructors may use still exist
    delete publishedLayout.exchange(nullptr);
    for (int i = kNumSlots - 1; i >= 0; --i)
        slots[i].ReleaseProcessor();
    slots.reset();
}

void VoderirPlayer::Prepare(int rate, int blockSize)
{
    sampleRate = rate;
    // Processors installed before the rate was known are prepared now, while no block runs.
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].PrepareInstalled();
    if (const auto published = outputStage.Get())
    {
        published->stage->Prepare(double(rate), blockSize);
        published->prepared.store(true);
    }
}

void VoderirPlayer::Release()
{
    for (int i = 0; i < kNumSlots; ++i)
        if (const auto p = slots[i].GetProcessor())
            p->Release();
}

void VoderirPlayer::PublishLayout()
{
    auto fresh = std::make_unique<RackLayoutNode>(*layout);
    std::unique_ptr<RackLayoutNode> old(publishedLayout.exchange(fresh.release()));
    // A block that started before the exchange may still read the old copy; any later block
    // loads the new one.
    const uint64_t started = blocksStarted.load();
    {
        const juce::ScopedLock sl(retiredLayoutsLock);
        retiredLayouts.push_back({ std::move(old), started });
    }
    FreeRetiredLayouts();
}

namespace
{
bool SameTree(const RackLayoutNode& a, const RackLayoutNode& b) noexcept
{
    if (a.GetValue() != b.GetValue() || a.GetNumChildren() != b.GetNumChildren())
        return false;
    for (int i = 0; i < a.GetNumChildren(); ++i)
        if (! SameTree(*a.GetChild(i), *b.GetChild(i)))
            return false;
    return true;
}
}

bool VoderirPlayer::IsLayoutPublished()
{
    const juce::ScopedTryLock sl(playerLock);
    return ! sl.isLocked() || SameTree(*layout, *publishedLayout.load());
}

// Also lets go of the held modules of cleared slots whose blocks have ended.
size_t VoderirPlayer::FreeRetiredLayouts()
{
    outputStage.FreeRetired();
    liveTrack.FreeRetired();
    liveAudio.FreeRetired();
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].ReleaseRetired();
    std::vector<AudioEdits::HeldModule> released; // let go of after the lock, like the layouts
    {
        const juce::ScopedLock sl(audioEdits->heldLock);
        const uint64_t finished = blocksFinished.load();
        auto& held = audioEdits->held;
        const auto firstKept = std::stable_partition(held.begin(), held.end(), [finished](const auto& h) {
            return h.lastBlockThatMaySeeIt <= finished;
        });
        std::move(held.begin(), firstKept, std::back_inserter(released));
        held.erase(held.begin(), firstKept);
    }
    std::vector<RetiredLayout> freed; // destroyed after the lock is let go
    const juce::ScopedLock sl(retiredLayoutsLock);
    const uint64_t finished = blocksFinished.load();
    const auto left = [finished](const RetiredLayout& r) { return r.lastBlockThatMaySeeIt <= finished; };
    for (auto& r : retiredLayouts)
        if (left(r))
            freed.push_back(std::move(r));
    retiredLayouts.erase(std::remove_if(retiredLayouts.begin(), retiredLayouts.end(),
                                        [](const RetiredLayout& r) { return r.tree == nullptr; }),
                         retiredLayouts.end());
    return retiredLayouts.size();
}

int VoderirPlayer::ProcessBlock(const FrameArguments& a)
{
    blockCount.fetch_add(1);
    blocksStarted.fetch_add(1);
    // Counted on every way out: retired layout copies wait for it.
    struct FinishedCount
    {
        std::atomic<uint64_t>& count;
        ~FinishedCount() { count.fetch_add(1); }
    } finishedCount { blocksFinished };

    SignalBuffer* signal = a.signal;
    StereoBlock* output = a.output;
    const int rate = a.sampleRate;
    if (signal == nullptr || output == nullptr || rate < 44100 || rate > 48000 || signal->count > kMaxSignalSamples
        || output->count > kMaxSignalSamples)
        return 0;

    // Both read for the whole block; what replaces them meanwhile is freed by a writer later.
    const auto published = outputStage.Read();
    if (published && !published->prepared.load())
    {
        published->stage->Prepare(double(rate), signal->count);
        published->prepared.store(true);
    }

    RefreshProcessingTable();

    const float blockMs = float(signal->count) / float(rate) * 1000.0f;
    // Only the track is used in the block; a live audio recording is not held here, so the audio
    // thread never drops its last reference (its destructor closes a file).
    const auto track = liveTrack.Read();

    trackerFrame->durationInMs = blockMs;
    {
        ScopedLoadMeter meter(&loadMeters[kTrackerSlot], blockMs);
        const VoderirFrame* result = slots[kTrackerSlot].ProcessAudio(*signal, rate, trackerFrame.get());
        if (result == nullptr)
            frame->voices.numVoices = 0;
        else
        {
            frame->lowestPitch = result->lowestPitch;
            frame->highestPitch = result->highestPitch;
            frame->flags = result->flags;
            UpdateVoices(*result, blockMs);
        }
    }

    frame->durationInMs = blockMs;
    assignPlayHead(frame->playHead, a.playHead, ownerEngine);
    frame->programChange = a.programNumber;
    assignControllers(frame->controllers, a.controllers);

    if (track)
        StepLiveTrack(*track, blockMs);

    const int32_t flags = frame->flags;

    if (signal->kind == Lanes)
    {
        signal->AsMono();
        signal->ApplyGain(1.0f / 3.0f);
    }
    if (muteRequested.load() == 0 && muted.load() == 1)
        signal->FadeIn();

    if (published && IsProcessingEnabled())
        RunOutputStage(*published->stage, *signal, *output, rate, blockMs, flags);

    for (auto& m : loadMeters)
        shared_float::Store(&m, shared_float::Load(&m) * 0.99f);
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].ReleaseBlockHolds();
    return 1;
}

void VoderirPlayer::RunOutputStage(OutputProcessing& stage, SignalBuffer& signal, StereoBlock& output, int rate,
                                   float blockMs, int32_t flags)
{
    const int n = std::min(signal.count, kMaxSignalSamples);
    SignalBuffer result(n);
    if (!slots[kSplitInputSlot].IsEmpty())
    {
        ScopedLoadMeter meter(&loadMeters[kSplitInputSlot], blockMs);
        SignalBuffer split(n);
        auto* stereo = split.AsStereo();
        signal.SumToMono(stereo->left);
        std::fill(stereo->right, stereo->right + kMaxSignalSamples, 0.0f);

        ToneSettings tone;
        for (int s = kFirstToneSlot; s <= kLastToneSlot; ++s)
            if (slots[s].GetToneSettings(&tone))
                frame->toneSettings = tone;
        slots[kSplitInputSlot].ProcessAudio(split, rate, frame.get());

        const StageTimer::Scope timed(splitStageTimer);
        stage.Process(*this, split, result, *frame, &tone, rate, flags, true);
        split.Clear();
    }
    else
    {
        const StageTimer::Scope timed(stageTimer);
        stage.Process(*this, signal, result, *frame, nullptr, rate, flags, false);
    }

    const auto* stereo = result.AsStereo();
    std::copy(std::begin(stereo->left), std::end(stereo->left), output.left);
    std::copy(std::begin(stereo->right), std::end(stereo->right), output.right);
    result.Clear();
}

void VoderirPlayer::UpdateVoices(const VoderirFrame& result, float blockMs) noexcept
{
    auto& list = frame->voices;
    int gone[VoderirFrame::maxVoices];
    int numGone = 0;
    for (int i = 0; i < list.numVoices; ++i)
    {
        auto& v = list.voices[i];
        if (const auto* r = result.voices.FindVoice(v.id))
        {
            v.Update(r->Pitch(), std::max(r->Level(), 1.0f), r->Brightness(), blockMs);
            v.SetHarmonics(r->harmonics);
        }
        else
            gone[numGone++] = v.id;
    }
    for (int i = 0; i < numGone; ++i)
        list.RemoveVoice(gone[i]);

    const int available = std::clamp(result.voices.numVoices, 0, int(VoderirFrame::maxVoices));
    for (int i = 0; i < available; ++i)
    {
        const auto& r = result.voices.voices[i];
        if (list.FindVoice(r.id) != nullptr)
            continue;
        const float pitch = r.Pitch();
        const int note = int(std::floor(pitch + 0.5f));
        const float level = std::max(r.Level(), 1.0f);
        if (note < 11 || note > 127 || list.numVoices >= VoderirFrame::maxVoices)
            continue;
        VoderirFrame::Voice v(r.id, note, level, float(note), false, 0);
        v.age -= 1;
        if (auto* added = list.AddVoice(v))
        {
            added->Update(pitch, level, r.Brightness(), blockMs);
            added->SetHarmonics(r.harmonics);
        }
    }
}

void VoderirPlayer::StepLiveTrack(LiveTrack& track, float blockMs) noexcept
{
    {
        // An operation on another thread holds the track: its step waits for the next block.
        const juce::ScopedTryLock control(track.GetControlLock());
        if (control.isLocked())
        {
            if (stopLiveTrackRequested.exchange(0) != 0)
                track.StopOnAudioThread();
            // Taken only under the lock: the start that asked has finished, so no onset of the
            // previous take follows the clearing.
            if (clearOnsetGridRequested.exchange(0) != 0)
                std::fill(std::begin(onsetGrid), std::end(onsetGrid), uint64_t(0));
            if (track.IsRunning() && !track.IsRecording())
                frame->voices.numVoices = 0; // the take plays instead of the live input
            track.Update(*frame);
        }
    }

    const double sixteenth = track.GetSixteenth();
    double clock = sixteenthClock.load(std::memory_order_relaxed) + blockMs;
    if (sixteenth > 0.0 && clock >= sixteenth * (kOnsetHistoryWords + 1))
    {
        // More sixteenths passed than the history holds (an absurd tempo): it empties entirely.
        std::fill(onsetHistory, onsetHistory + kOnsetHistoryWords + 1, uint64_t(0));
        clock = std::fmod(clock, sixteenth);
    }
    while (sixteenth > 0.0 && clock >= sixteenth)
    {
        clock -= sixteenth;
        std::copy(onsetHistory + 1, onsetHistory + kOnsetHistoryWords + 1, onsetHistory);
        onsetHistory[kOnsetHistoryWords] = 0;
    }
    sixteenthClock.store(clock, std::memory_order_relaxed);

    int gridIndex = -1;
    if (track.IsRunning() && sixteenth > 0.0)
    {
        const double index = std::floor(std::floor(track.GetPosition() + 0.5) / sixteenth + 0.5);
        if (index >= 0.0 && index < kOnsetGridWords)
            gridIndex = int(index);
    }
    for (int i = 0; i < frame->voices.numVoices; ++i)
    {
        const auto& v = frame->voices.voices[i];
        const int bit = v.note - 28;
        if (v.AgeInMs(blockMs) >= 20.0f || bit < 0 || bit >= 64)
            continue;
        onsetHistory[kOnsetHistoryWords] |= uint64_t(1) << bit;
        if (gridIndex >= 0)
            onsetGrid[gridIndex] |= uint64_t(1) << bit;
    }
}

PluginManager* VoderirPlayer::GetPluginManager(int slot) const noexcept
{
    return validSlot(slot) ? &slots[slot] : nullptr;
}

std::shared_ptr<Processor2> VoderirPlayer::GetProcessor(int slot) const
{
    return validSlot(slot) ? std::shared_ptr<Processor2>(slots[slot].GetProcessor()) : nullptr;
}

SlotInfo* VoderirPlayer::GetSlotInfo(int slot) const noexcept { return validSlot(slot) ? &slotInfos[slot] : nullptr; }

int VoderirPlayer::FindSlotOfHost(int hostId) const noexcept
{
    if (hostId == 0)
        return -1;
    for (int i = 0; i < kSearchedSlots; ++i)
        if (slotInfos[i].hostId.load() == hostId)
            return i;
    return -1;
}

SlotInfo* VoderirPlayer::FindSlotInfo(int hostId) const noexcept
{
    const int slot = FindSlotOfHost(hostId);
    return slot >= 0 ? &slotInfos[slot] : nullptr;
}

void VoderirPlayer::ClearSlotRecord(int slot) noexcept
{
    auto& info = slotInfos[slot];
    info.hostId.store(0);
    info.slotIndex.store(0);
    info.name.clear();
    info.active.store(0);
    info.appearance = SlotInfo::Cleared();
}

void VoderirPlayer::ResetControls(int slot)
{
    ModulationDesc* row = editTable.get() + slot * kNumParameters;
    std::fill(row, row + kNumParameters, ModulationDesc());
    for (int h = 0; h < kNumSlots; ++h)
        for (int p = 0; p < kNumParameters; ++p)
        {
            const auto& d = editTable[h * kNumParameters + p];
            if (d.kind == ModulationDesc::CABLE && d.cableSource >= row && d.cableSource < row + kNumParameters)
                SetModulation(h, p, ModulationDesc());
        }
    // The committed and processing tables may still point into the module this slot is about
    // to let go of; it is held until both have dropped those pointers (FreeRetiredLayouts).
    uint64_t rows[kRowWords] = {};
    rows[slot / 64] = uint64_t(1) << (slot % 64);
    {
        const juce::ScopedLock serialised(commitLock);
        const juce::ScopedLock sl(controlsLock);
        resetRows(committedTable.get(), rows);
        // A waiting audio-side change of the row would bring an old value back.
        audioEdits->ForEachWaiting([slot](AudioEdits::Entry& e) {
            if (e.index >= 0 && e.index / kNumParameters == slot)
                e.index = -1;
        });
    }
    // The processing table belongs to the audio thread: it resets the row at its next block, so
    // a block that starts after this point reads none of the old row.
    audioEdits->clearedRows[slot / 64].fetch_or(rows[slot / 64]);
    if (auto module = slots[slot].GetProcessor())
    {
        const juce::ScopedLock sl(audioEdits->heldLock);
        audioEdits->held.push_back({ std::move(module), blocksStarted.load() });
    }
}

bool VoderirPlayer::ClearSlot(int slot, bool resetControls)
{
    if (!validSlot(slot))
        return false;
    if (resetControls)
        ResetControls(slot);
    ClearSlotRecord(slot);
    slots[slot].Install(nullptr);
    return true;
}

bool VoderirPlayer::MovePlugin(int hostId, RackLayoutNode* target)
{
    // Nothing is moved for an empty id or a node outside this rack's layout; the answer stays true.
    if (hostId <= 0)
        return true;
    const juce::ScopedLock sl(playerLock);
    if (target != nullptr && !layout->Contains(target))
        return true;

    int displacedSlot = -1;
    ChangeLayout([&](RackLayoutNode& live) {
        if (auto* node = live.FindHost(hostId))
            node->SetValue(0);
        if (target != nullptr)
        {
            const int displaced = target->GetValue();
            target->SetValue(hostId);
            if (displaced != 0)
                displacedSlot = FindSlotOfHost(displaced);
        }
        else
            displacedSlot = FindSlotOfHost(hostId);
    });
    if (displacedSlot >= 0)
        ClearSlot(displacedSlot, true);
    return true;
}

void VoderirPlayer::CloseAllPluginWindows()
{
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].CloseWindow();
}

void VoderirPlayer::CloseRequestedPluginWindows()
{
    for (int i = 0; i < kNumSlots; ++i)
        slots[i].CloseRequestedWindow();
}

void VoderirPlayer::SetOutputProcessing(OutputProcessing* stage)
{
    std::shared_ptr<PublishedStage> next;
    if (stage != nullptr)
    {
        next = std::make_shared<PublishedStage>();
        next->stage.reset(stage);
    }
    // The stage replaced stays until no block can reach it, then goes here or at a later tick.
    outputStage.Publish(std::move(next));
}

std::shared_ptr<VoderirPlayer::OutputProcessing> VoderirPlayer::GetOutputProcessing() const
{
    const auto published = outputStage.Get();
    return published != nullptr ? published->stage : nullptr;
}

ModulationDesc* VoderirPlayer::GetRenderModulations(int slot) noexcept
{
    return validSlot(slot) ? editTable.get() + slot * kNumParameters : nullptr;
}

ModulationDesc* VoderirPlayer::GetProcessModulations(int slot) noexcept
{
    return validSlot(slot) ? processTable.get() + slot * kNumParameters : nullptr;
}

int VoderirPlayer::GetParameterFlags(int slot, int parameter) const noexcept
{
    return validSlot(slot) && validParameter(parameter) ? parameterFlags[slot * kNumParameters + parameter] : 0;
}

void VoderirPlayer::SetParameterFlags(int slot, int parameter, int flags) noexcept
{
    if (validSlot(slot) && validParameter(parameter))
        parameterFlags[slot * kNumParameters + parameter] = flags;
}

bool VoderirPlayer::SetModulation(int slot, int parameter, const ModulationDesc& descriptor)
{
    if (!validSlot(slot) || !validParameter(parameter))
        return false;
    auto& entry = editTable[slot * kNumParameters + parameter];
    const ModulationDesc kept = entry;
    entry = descriptor;
    if (CheckModulations())
        return true;
    entry = kept;
    return false;
}

bool VoderirPlayer::CheckModulations() const
{
    std::vector<const ModulationDesc*> met, pending;
    met.reserve(16);
    pending.reserve(16);
    for (int i = 0; i < kTableSize; ++i)
        if (!walkIsSound(&editTable[i], met, pending))
            return false;
    return true;
}

void VoderirPlayer::CommitModulations()
{
    const juce::ScopedLock serialised(commitLock);
    constexpr size_t bytes = sizeof(ModulationDesc) * size_t(kTableSize);
    const int posted = audioEdits->fifo.getNumReady();
    // Without an edit the commit would only make the audio thread copy the same table again.
    if (posted == 0 && std::memcmp(editTable.get(), lastCommittedEdit.get(), bytes) == 0)
        return;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    audioEdits->fifo.prepareToRead(posted, start1, size1, start2, size2);
    const auto fold = [this](int start, int n) {
        for (int i = start; i < start + n; ++i)
            if (audioEdits->entries[i].index >= 0) // dropped when its slot was cleared
                editTable[audioEdits->entries[i].index] = audioEdits->entries[i].descriptor;
    };
    fold(start1, size1);
    fold(start2, size2);
    // The copy goes into the spare table, outside the lock; the lock covers only the swap, so
    // the audio thread's refresh finds it busy for a few instructions, not for a table copy.
    std::copy(editTable.get(), editTable.get() + kTableSize, committedSpare.get());
    repoint(committedSpare.get(), editTable.get(), committedSpare.get());
    {
        const juce::ScopedLock sl(controlsLock);
        std::swap(committedTable, committedSpare);
        // The folded changes leave the queue as the table that holds them comes in.
        audioEdits->fifo.finishedRead(size1 + size2);
        ++commitSerial;
    }
    std::memcpy(static_cast<void*>(lastCommittedEdit.get()), editTable.get(), bytes);
    commitCount.fetch_add(1);
}

void VoderirPlayer::FoldAudioEdits()
{
    const juce::ScopedLock serialised(commitLock);
    audioEdits->ForEachWaiting([this](const AudioEdits::Entry& e) {
        if (e.index >= 0)
            editTable[e.index] = e.descriptor;
    });
}

bool VoderirPlayer::PostAudioEdit(int slot, int parameter, const ModulationDesc& descriptor) noexcept
{
    if (!validSlot(slot) || !validParameter(parameter) || descriptor.kind == ModulationDesc::CABLE)
        return false;
    for (const ModulationDesc* child : descriptor.children)
        if (child != nullptr)
            return false;
    const int index = slot * kNumParameters + parameter;
    const auto w = audioEdits->fifo.write(1);
    if (w.blockSize1 + w.blockSize2 != 1)
        return false;
    audioEdits->entries[w.blockSize1 == 1 ? w.startIndex1 : w.startIndex2] = { index, descriptor };
    processTable[index] = descriptor;
    return true;
}

void VoderirPlayer::RefreshProcessingTable() noexcept
{
    uint64_t rows[kRowWords];
    bool anyCleared = false;
    for (int w = 0; w < kRowWords; ++w)
        anyCleared = (rows[w] = audioEdits->clearedRows[w].exchange(0)) != 0 || anyCleared;
    if (anyCleared)
        resetRows(processTable.get(), rows);

    const juce::ScopedTryLock tl(controlsLock);
    if (!tl.isLocked())
        return;
    // The copy is the same as the last one until something is committed again.
    if (copiedSerial != commitSerial)
    {
        std::copy(committedTable.get(), committedTable.get() + kTableSize, processTable.get());
        repoint(processTable.get(), committedTable.get(), processTable.get());
        copiedSerial = commitSerial;
        // What the audio side changed and no commit has taken yet stays in force.
        audioEdits->ForEachWaiting([this](const AudioEdits::Entry& e) {
            if (e.index >= 0)
                processTable[e.index] = e.descriptor;
        });
    }
    blockCountForUI.store(blockCount.load());
}

void VoderirPlayer::SetModeEnable(int32_t m) noexcept
{
    modeEnable = m;
    if (m == 0)
        mode = 0;
}

bool VoderirPlayer::StartLiveTrack(int tempo)
{
    auto track = liveTrack.Get();
    if (track != nullptr && track->IsRecording())
        return false;
    if (track == nullptr)
    {
        track = std::make_shared<LiveTrack>();
        track->StartThread();
        liveTrack.Publish(track);
    }
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->SetTempo(tempo);
        track->StartRecording();
        clearOnsetGridRequested.store(1);
    }
    auto audio = std::make_shared<LiveAudio>(sampleRate);
    audio->StartRecording(int(double(LiveTrack::kCountInSixteenths) * double(track->GetSixteenth())));
    liveAudio.Publish(std::move(audio));
    return true;
}

bool VoderirPlayer::RestartLiveTrack()
{
    const auto track = liveTrack.Get();
    return track != nullptr && StartLiveTrack(track->GetTempo());
}

void VoderirPlayer::RearmLiveTrack()
{
    StopLiveTrack();
    if (const auto track = liveTrack.Get())
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Rearm();
    }
}

void VoderirPlayer::RequestStopLiveTrack()
{
    stopLiveTrackRequested.store(1);
    if (const auto audio = liveAudio.Get())
        audio->Reset();
}

void VoderirPlayer::StopLiveTrack()
{
    if (const auto track = liveTrack.Get())
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Stop();
    }
    if (const auto audio = liveAudio.Get())
        audio->Reset();
}

void VoderirPlayer::PlayLiveTrack()
{
    StopLiveTrack();
    if (const auto track = liveTrack.Get())
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Play();
    }
}

void VoderirPlayer::SetLiveTrackPosition(int milliseconds)
{
    if (const auto track = liveTrack.Get())
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Seek(milliseconds);
    }
    if (const auto audio = liveAudio.Get())
        audio->position = int32_t(std::floor(double(audio->sampleRate) * milliseconds / 1000.0 + 0.5));
}

bool VoderirPlayer::IsLiveTrackPlaying() const
{
    const auto track = liveTrack.Get();
    return track != nullptr && track->IsRunning();
}

bool VoderirPlayer::IsLiveTrackRecording() const
{
    const auto track = liveTrack.Get();
    return track != nullptr && track->IsRecording();
}

void VoderirPlayer::DrainNotices() noexcept
{
    for (auto& queue : notices)
    {
        uint64_t entry = 0;
        while (queue.Pop(entry))
        {
        }
    }
}
