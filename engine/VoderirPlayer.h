#pragma once
#include "engine/VoderirActor.h"
#include "engine/AudioHandOver.h"
#include "engine/StageTimer.h"
#include "engine/VoderirEngineObserver.h"
#include "modules/looper/GuitarTuning.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LiveAudio;
class LiveTrack;
class ModuleAPI;
class PluginManager;
class RackLayoutNode;
class SignalBuffer;
class VoderirEngine;
class ModulationDesc;
struct SlotInfo;
struct ToneSettings;
struct VoderirFrame;

// The rack: 100 slot holders with their records, the parameter tables of every slot, the rack
// layout and the output stage. Once per frame the engine runs its block step on the audio thread:
// the tracker in slot 1 turns the audio into a note frame, the player's voice list follows it,
// and the output stage runs the rest of the rack into the frame's stereo output.
class VoderirPlayer : public VoderirActor, public VoderirEngineObserver
{
public:
    static constexpr int kNumSlots = 100;
    static constexpr int kNumParameters = 100;
    static constexpr int kSearchedSlots = kNumSlots; // searches by host id look at every record
    static constexpr int kTrackerSlot = 1;
    static constexpr int kSplitInputSlot = 3;
    static constexpr int kFirstToneSlot = 13, kLastToneSlot = 18;
    static constexpr int kOnsetHistoryWords = 31;
    static constexpr int kOnsetGridWords = 768;

    // What the player hands the rest of the rack to. The player calls Prepare when a stage is
    // swapped in (and from its own Prepare), and Process once per frame on the audio thread.
    class OutputProcessing
    {
    public:
        virtual ~OutputProcessing() = default;
        virtual void Prepare(double sampleRate, int blockSize) = 0;
        // Runs slots first..last in turn; the last frame, or null when length is above 256.
        virtual const VoderirFrame* ProcessRange(int first, int last, VoderirPlayer& player,
                                                 const VoderirFrame* frame, int length, int sampleRate) = 0;
        // One frame of the rack. output arrives Empty with the input's count; tone is null and
        // splitInput false unless slot 3 holds a module. The stage may add bits to flags.
        virtual void Process(VoderirPlayer& player, SignalBuffer& input, SignalBuffer& output,
                             const VoderirFrame& frame, const ToneSettings* tone, int sampleRate, int32_t& flags,
                             bool splitInput) = 0;
    };

    // A lock-free queue of 8-byte notices; the engine's housekeeping empties it.
    class NoticeQueue
    {
    public:
        static constexpr int kCapacity = 100;
        bool Push(uint64_t entry) noexcept;
        bool Pop(uint64_t& entry) noexcept;

    private:
        juce::AbstractFifo fifo { kCapacity };
        uint64_t entries[kCapacity] = {};
    };

    VoderirPlayer(ModuleAPI* api, VoderirEngine* engine, bool unusedFlag = false);
    ~VoderirPlayer() override;

    // Processor interface.
    void Prepare(int sampleRate, int blockSize) override;
    void Release() override;
    int ProcessBlock(const FrameArguments& arguments) override;
    bool ReservedFlag25() override { return true; }
    bool ReservedFlag26() override { return true; }
    void* ReservedHook28(void*, void*, void*) override { return nullptr; }

    // Slots. Slot numbers outside 0..99 are refused: null, false or nothing done.
    PluginManager* GetPluginManager(int slot) const noexcept;
    std::shared_ptr<Processor2> GetProcessor(int slot) const;
    SlotInfo* GetSlotInfo(int slot) const noexcept;
    // The first record whose host id is hostId; null when none or hostId is 0.
    SlotInfo* FindSlotInfo(int hostId) const noexcept;
    // That record's slot index, or -1.
    int FindSlotOfHost(int hostId) const noexcept;
    bool ClearSlot(int slot, bool resetControls);
    bool MovePlugin(int hostId, RackLayoutNode* target);
    void CloseAllPluginWindows();
    // Message thread: closes the windows that other threads asked to close.
    void CloseRequestedPluginWindows();

    // The live layout tree, which only writers touch (message and command threads, under the
    // player lock where they hold it). The audio thread never reads it: after every change the
    // writer calls PublishLayout, which hands the audio thread an immutable copy.
    RackLayoutNode& GetLayout() noexcept { return *layout; }
    // The one entry point that makes a change of the live tree audible. Every writer calls it
    // after its change: MovePlugin, patch loads, the load-plug-in command, dropped files placed
    // through EnsureChild, the chain module and rack page through their chain trees. It copies
    // the tree (allocating here, never on the audio thread), swaps the copy in with one atomic
    // exchange, and retires the previous copy until the audio thread has provably left it.
    void PublishLayout();
    // The writers' path: change(live tree) under the player lock, then PublishLayout. Callers
    // that already hold the lock may use it too (the lock is re-entrant).
    template <typename Change>
    void ChangeLayout(Change&& change)
    {
        const juce::ScopedLock sl(playerLock);
        change(*layout);
        PublishLayout();
    }
    // Whether the copy the audio thread reads equals the live tree (same values, same shape).
    // True as well when a writer holds the player lock now: its change is still under way.
    bool IsLayoutPublished();
    // Audio thread: the layout published last (one atomic load; valid until this block ends).
    const RackLayoutNode& GetPublishedLayout() const noexcept { return *publishedLayout.load(); }
    // Frees retired copies the audio thread has left (any thread but the audio thread; also done
    // by every PublishLayout), and lets go of the replaced stage, live track and slot modules no
    // block can reach any more (modules through the engine's retired list). Returns how many
    // layout copies are still waiting.
    size_t FreeRetiredLayouts();
    VoderirEngine* GetOwnerEngine() const noexcept { return ownerEngine; }
    juce::CriticalSection& GetPlayerLock() noexcept { return playerLock; }

    // Output stage.
    void SetProcessingEnabled(bool enabled) noexcept { processingEnabled.store(enabled ? 1 : 0); }
    bool IsProcessingEnabled() const noexcept { return processingEnabled.load() != 0; }
    void SetOutputProcessing(OutputProcessing* stage);
    std::shared_ptr<OutputProcessing> GetOutputProcessing() const;

    // Meters: slot i at index i.
    float* GetSlotLoadMeters() noexcept { return loadMeters; }

    // Parameter tables: row = slot, column = parameter, 100 × 100 descriptors each.
    ModulationDesc* GetEditTable() noexcept { return editTable.get(); }
    ModulationDesc* GetCommittedTable() noexcept { return committedTable.get(); }
    ModulationDesc* GetProcessTable() noexcept { return processTable.get(); }
    ModulationDesc* GetRenderModulations(int slot) noexcept;  // the slot's row of the edit table
    ModulationDesc* GetProcessModulations(int slot) noexcept; // the slot's row of the processing table
    int GetParameterFlags(int slot, int parameter) const noexcept;
    void SetParameterFlags(int slot, int parameter, int flags) noexcept;
    // Replaces one edit-table descriptor; refused (and undone) when it makes a descriptor walk meet
    // a descriptor twice.
    bool SetModulation(int slot, int parameter, const ModulationDesc& descriptor);
    bool CheckModulations() const;
    // Publishes the edit table to the committed table (double-buffered: the lock covers only the
    // swap), after folding in what the audio side posted; does nothing when neither the edit table changed since the
    // last commit nor the audio side posted anything, so callers may call it every frame.
    //
    // The one rule for the edit table: only threads other than the audio thread write it (the
    // panels on the render thread, commands and loads under the player lock). The audio side
    // never writes it: a change made there (grid write-back, MIDI learn, XY copies) goes through
    // PostAudioEdit and reaches the edit table in the next commit.
    void CommitModulations();
    // What the audio side posted, into the edit table only (a save reads it there); the posted
    // changes stay in force on the audio side until a commit takes them.
    void FoldAudioEdits();
    // Commits that published a changed table (tests, and the rack page's frames).
    uint64_t GetCommitCount() const noexcept { return commitCount.load(); }
    // Audio thread: one descriptor changed on the audio side. It takes effect in the processing
    // table at once and is kept there until a commit has carried it into the committed table.
    // Descriptors that point into a table (cables, children) are refused, and so is a change
    // that finds the queue full (false).
    bool PostAudioEdit(int slot, int parameter, const ModulationDesc& descriptor) noexcept;
    // The audio thread's copy of the committed table; skipped when the controls lock is busy.
    void RefreshProcessingTable() noexcept;
    juce::CriticalSection& GetControlsLock() noexcept { return controlsLock; }

    int GetBlockCount() const noexcept { return blockCount.load(); }
    int GetBlockCountForUI() const noexcept { return blockCountForUI.load(); }
    int GetSampleRate() const noexcept { return sampleRate; }
    int GetTimestamp() const noexcept { return 0; }

    // The player's own frame of the current block (voice list, context, tone settings).
    VoderirFrame& GetFrame() noexcept { return *frame; }

    void SetTuning(const GuitarTuning& t) noexcept { tuning = t; }
    GuitarTuning GetTuning() const noexcept { return tuning; }
    void SetMode(int32_t m) noexcept { mode = m; }
    int32_t GetMode() const noexcept { return mode; }
    void SetModeEnable(int32_t m) noexcept;
    int32_t GetModeEnable() const noexcept { return modeEnable; }

    // Live track. The operations hold the track's control lock, which the block step only
    // try-locks (it skips the track's step while an operation runs).
    // A new take after a bar of count-in; false, changing nothing, while one is being recorded.
    // The first call creates the track and starts its thread. The next block step empties the
    // onset grid.
    bool StartLiveTrack(int tempo);
    bool RestartLiveTrack();
    void RearmLiveTrack();
    void StopLiveTrack();
    // Plays the take back from the track's position; the live input is muted meanwhile.
    void PlayLiveTrack();
    // From threads that must not touch the track while the block step reads it: the next block
    // stops it.
    void RequestStopLiveTrack();
    void SetLiveTrackPosition(int milliseconds);
    // Running: recording or playing back.
    bool IsLiveTrackPlaying() const;
    bool IsLiveTrackRecording() const;
    std::shared_ptr<LiveTrack> GetLiveTrack() const { return liveTrack.Get(); }
    std::shared_ptr<LiveAudio> GetLiveAudio() const { return liveAudio.Get(); }
    const uint64_t* GetOnsetHistory() const noexcept { return onsetHistory; }
    const uint64_t* GetOnsetGrid() const noexcept { return onsetGrid; }

    // Empties the three notice queues (the engine's housekeeping).
    void DrainNotices() noexcept;
    NoticeQueue& GetNoticeQueue(int i) noexcept { return notices[juce::jlimit(0, 2, i)]; }

    juce::CriticalSection playerLock;
    std::atomic<uint8_t> muteRequested { 0 };
    std::atomic<uint8_t> muted { 0 };

private:
    void UpdateVoices(const VoderirFrame& result, float blockMs) noexcept;
    void StepLiveTrack(LiveTrack& track, float blockMs) noexcept;
    void RunOutputStage(OutputProcessing& stage, SignalBuffer& signal, StereoBlock& output, int rate,
                        float blockMs, int32_t flags);
    void ClearSlotRecord(int slot) noexcept;
    void ResetControls(int slot);

    GuitarTuning tuning = GuitarTuning::Standard();
    ModuleAPI* api;
    std::atomic<uint8_t> processingEnabled { 0 };
    std::atomic<uint8_t> stopLiveTrackRequested { 0 };
    // A new take's empty onset grid: the block step, the grid's only writer, empties it.
    std::atomic<uint8_t> clearOnsetGridRequested { 0 };
    NoticeQueue notices[3];
    float loadMeters[kNumSlots] = {};
    AudioHandOver<LiveTrack> liveTrack;
    AudioHandOver<LiveAudio> liveAudio;
    VoderirEngine* ownerEngine;
    std::unique_ptr<VoderirFrame> frame, trackerFrame;
    juce::CriticalSection controlsLock;
    // The stage with whether it has been prepared: the block that first meets a stage prepares it.
    struct PublishedStage
    {
        std::shared_ptr<OutputProcessing> stage;
        std::atomic<bool> prepared { false };
    };
    AudioHandOver<PublishedStage> outputStage;
    uint64_t onsetHistory[kOnsetHistoryWords + 1] = {};
    uint64_t onsetGrid[kOnsetGridWords] = {};
    int32_t sampleRate = 0;
    std::unique_ptr<PluginManager[]> slots;
    std::unique_ptr<RackLayoutNode> layout;
    // Published copies: the current one, and retired ones with the block count at their
    // retirement; a copy may go once the audio thread has finished that block.
    std::atomic<RackLayoutNode*> publishedLayout { nullptr };
    struct RetiredLayout
    {
        std::unique_ptr<RackLayoutNode> tree;
        uint64_t lastBlockThatMaySeeIt;
    };
    juce::CriticalSection retiredLayoutsLock; // writer threads only
    std::vector<RetiredLayout> retiredLayouts;
    std::atomic<uint64_t> blocksStarted { 0 }, blocksFinished { 0 };
    std::atomic<int32_t> blockCount { 0 };
    std::atomic<int32_t> blockCountForUI { 0 };
    std::unique_ptr<ModulationDesc[]> editTable, committedTable, processTable;
    uint64_t commitSerial = 1, copiedSerial = 0; // both guarded by controlsLock
    // The committed table's other buffer, which the next commit fills and swaps in; the edit
    // table's bytes as of the last commit; what serialises commits (never the audio thread); the
    // audio side's posted changes.
    std::unique_ptr<ModulationDesc[]> committedSpare;
    std::unique_ptr<ModulationDesc[]> lastCommittedEdit;
    juce::CriticalSection commitLock;
    struct AudioEdits;
    std::unique_ptr<AudioEdits> audioEdits;
    std::atomic<uint64_t> commitCount { 0 };
    std::unique_ptr<SlotInfo[]> slotInfos;
    std::unique_ptr<int32_t[]> parameterFlags;
    int32_t mode = 0, modeEnable = 1;
    StageTimer splitStageTimer { "HAWiring", 1000 }, stageTimer { "HAWiring", 1000 };
    bool unusedFlag;
};
