#pragma once
#include "engine/AudioNoticeQueue.h"
#include "engine/MidiMessageFifo.h"
#include "engine/PlayHeadInfo.h"
#include "engine/PlayHeadRecord.h"
#include "engine/VoderirActor.h"
#include "engine/TextLog.h"
#include "platform/Platform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class ExternalAudioSystem;
class VoderirEngineObserver;
struct VoderirFrame;
class VoderirPlayer;

// Something that plays media along with the transport (nothing in the program attaches one yet;
// the engine forwards to it and pulls its frames).
class EngineMediaSource
{
public:
    virtual ~EngineMediaSource() = default;
    virtual void Prepare(int sampleRate, int blockSize) = 0;
    virtual void Release() = 0;
    virtual void Refresh() = 0;
    virtual void* Query(void* a, void* b, void* c) = 0;
    virtual VoderirEngineObserver* GetObserver() = 0;
    // Fills the next pending frame; false when there is none.
    virtual bool NextFrame(VoderirFrame& frame) = 0;
};

// A long job the engine runs for a caller and reports when done.
class EngineJob
{
public:
    virtual ~EngineJob() = default;
    virtual intptr_t Run(void* a, void* b, void* c) = 0;
    virtual bool IsFinished() = 0;
};

// The per-instance engine: transport, the published play head, the single player's block step,
// the outgoing MIDI queue, plug-in lists and format managers, and engine messages to observers.
class VoderirEngine : public VoderirActor, public PlatformObserver
{
public:
    static constexpr int kNumPluginLists = 10;

    explicit VoderirEngine(TextLog* logger);
    ~VoderirEngine() override;

    void Prepare(int sampleRate, int blockSize) override;
    void Release() override;
    void* ReservedHook28(void* a, void* b, void* c) override;

    int ProcessFrame(SignalBuffer& signal, StereoBlock& output, int programNumber,
                     const ControllerPairs& controllers, juce::AudioPlayHead* hostPlayHead,
                     int64_t filePosition, int64_t fileLength, int regionPitch);
    bool Start();
    bool Stop();
    void Update();

    void AddPlayer(std::shared_ptr<VoderirActor> player);
    // Releases every player (message thread, while no frame runs).
    void RemovePlayers() { players.clear(); }
    VoderirActor* GetActor(int index) const;
    // The player at that index, or null when there is none or it is another kind of actor.
    VoderirPlayer* GetPlayer(int index) const;
    int GetNumPlayers() const { return int(players.size()); }

    juce::KnownPluginList& GetPluginList(int kind);
    bool FindPluginDescription(int kind, const juce::String& identifier, juce::PluginDescription& out);
    static juce::String GetPluginDisplayName(const juce::PluginDescription& description);
    juce::AudioFormatManager& GetAudioFormatManager();
    juce::AudioPluginFormatManager& GetPluginFormatManager() { return pluginFormatManager; }

    bool IsStopped() const { return !playing.load(); }
    ExternalAudioSystem* GetAudioSystem() const { return audioSystem; }
    void SetAudioSystem(ExternalAudioSystem* system) { audioSystem = system; }
    int GetSampleRate() const { return sampleRate; }
    // Any thread: the frame index of the published position; a panel's choice stands until the
    // next frame publishes its own.
    int GetFrameIndex() const { return publishedPlayHead.Read().frameIndex; }
    void SetFrameIndex(int index)
    {
        PlayHeadInfo info = publishedPlayHead.Read();
        info.frameIndex = index;
        publishedPlayHead.Publish(info);
    }
    int GetHostBlockSize() const { return hostBlockSize.load(); }
    // Whether the host renders offline (faster or slower than real time); the processor sets it
    // at every host block.
    void SetNonRealtime(bool offline) noexcept { nonRealtime.store(offline); }
    bool IsNonRealtime() const noexcept { return nonRealtime.load(); }
    const std::atomic<bool>& NonRealtimeFlag() const noexcept { return nonRealtime; }
    // The rate and length of the frames the players run, known from Prepare on (0 before): what
    // a processor is prepared with on the thread that installs it.
    int GetFrameRate() const noexcept { return frameRate.load(); }
    int GetFrameLength() const noexcept { return frameLength.load(); }
    // Audio thread: one more processor had to be prepared by its first call; raises a notice.
    void CountPreparedWhilePlaying() noexcept;
    int GetPreparedWhilePlaying() const noexcept { return preparedWhilePlaying.load(); }
    // The audio thread's own record of the frame's position.
    const PlayHeadInfo& GetPlayHeadInfo() const { return playHeadInfo; }
    // Any thread: the position the last frame published, whole.
    PlayHeadInfo ReadPlayHeadInfo() const noexcept { return publishedPlayHead.Read(); }
    juce::AudioPlayHead* GetOwnPlayHead() { return &ownPlayHead; }
    Platform& GetPlatform() { return *platform; }

    // Real-time code (output stage, tracking thread) reports through this queue; the host
    // interface's timer turns its notices into messages and log lines.
    AudioNoticeQueue& GetNoticeQueue() noexcept { return notices; }

    // Audio thread: queues a module's outgoing messages, stamped with the start of the frame
    // that sends them inside the host block (SetFrameStartInHostBlock).
    void SendMidiBuffer(const juce::MidiBuffer& buffer);
    void SetFrameStartInHostBlock(int sample) noexcept { frameStartInHostBlock = sample; }
    // Audio thread, after each host block: moves the queued messages into buffer, oldest first,
    // each at the start of the frame that sent it (messages left from an earlier block at 0), as
    // far as the room the host gave it reaches; the rest stays queued, in order, for the next
    // block. Only a full queue loses messages (its oldest), reported through a notice.
    void DrainMidiOutput(juce::MidiBuffer& buffer);
    int GetMidiOutputDrops() const noexcept { return midiOutputDrops.load(std::memory_order_relaxed); }
    MidiMessageFifo& GetMidiOutputQueue() { return midiOut; }

    void NotifyObservers(int level, const std::string& text);
    void AddObserver(VoderirEngineObserver* observer);
    void RemoveObserver(VoderirEngineObserver* observer);

    intptr_t CallJob(void* a, void* b, void* c);
    void SetJob(std::unique_ptr<EngineJob> newJob) { job = std::move(newJob); }
    void SetMedia(std::shared_ptr<EngineMediaSource> source);

    // Processors replaced in a slot wait here until the message thread destroys them.
    void RetireProcessor(std::shared_ptr<Processor2> processor);
    size_t NumRetired() const;

    // The play head the engine hands on when the host gives no usable position.
    class VoderirPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit VoderirPlayHead(VoderirEngine& e) : engine(e) {}
        juce::Optional<PositionInfo> getPosition() const override { return engine.positionInfo; }
        bool canControlTransport() override { return false; }
        void transportPlay(bool) override {}
        void transportRecord(bool) override {}
        void transportRewind() override {}

    private:
        VoderirEngine& engine;
    };

    std::atomic<int32_t> transportRequest { 0 };
    std::atomic<double> positionDrift { 0.0 }; // written by module calls, read by the audio thread
    std::atomic<int32_t> tempo { 120 }; // beats per minute; the patch settings panel and cables write it
    std::atomic<int32_t> stepperFlag { 0 }; // pending patch steps, written by the audio thread
    std::atomic<int32_t> hostBlockSize { 0 }, hostInputChannels { 0 }, hostOutputChannels { 0 },
        averageBufferedSamples { 0 };

private:
    void ServeTransportRequest();
    void FreeUnsharedRetired();
    static constexpr double kRetiredFreeBudgetMs = 20.0;
    void NotifyStart();

    TextLog* logger;
    std::unique_ptr<WindowsPlatform> platform;
    std::vector<VoderirEngineObserver*> observers;
    std::vector<std::shared_ptr<VoderirActor>> players;
    VoderirPlayHead ownPlayHead { *this };

    struct OwnPosition
    {
        int64_t samples = 0;
        int32_t tempo = 120;
        double sampleRate = 44100.0;
        bool playing = false;
        double beats = 0.0;
        double previousSeconds = 0.0;
    } ownPosition;

    juce::AudioPlayHead::PositionInfo positionInfo;
    PlayHeadInfo playHeadInfo;
    PlayHeadRecord publishedPlayHead;
    std::atomic<bool> playing { false };
    std::atomic<int32_t> frameCounter { -1 };
    std::atomic<int32_t> position { 0 };
    std::unique_ptr<juce::KnownPluginList> pluginLists[kNumPluginLists];
    MidiMessageFifo midiOut { 1000 };
    std::atomic<int> midiOutputDrops { 0 };
    std::atomic<int32_t> frameRate { 0 }, frameLength { 0 };
    std::atomic<bool> nonRealtime { false };
    std::atomic<int> preparedWhilePlaying { 0 };
    int reportedTooLong = 0, reportedQueueDrops = 0; // audio thread only
    int frameStartInHostBlock = 0;                    // audio thread only
    int64_t hostBlockSerial = 0;                      // audio thread only: drains so far
    AudioNoticeQueue notices;
    int32_t lastInputChannels = 0, lastOutputChannels = 0;
    std::shared_ptr<EngineMediaSource> media;
    ExternalAudioSystem* audioSystem = nullptr;
    int32_t sampleRate = 0;
    std::unique_ptr<juce::AudioFormatManager> audioFormatManager;
    juce::AudioPluginFormatManager pluginFormatManager;
    std::unique_ptr<EngineJob> job;
    std::unique_ptr<VoderirFrame> mediaFrame; // scratch frame the media source's frames are pulled into
    mutable juce::CriticalSection retiredLock;
    std::vector<std::shared_ptr<Processor2>> retired;
};
