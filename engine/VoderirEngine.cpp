/*
 * Runs audio in frames of 128 samples and keeps slower housekeeping apart from them. ProcessFrame
 * advances the engine's own clock, lets a rolling host override it, publishes the result, runs the
 * player and then serves a pending start or stop. Update frees retired processors, reports a
 * finished job and hands on media frames. MIDI made during frames is stamped and queued by
 * SendMidiBuffer, then moved to the host's buffer by DrainMidiOutput. Observers are raw pointers
 * whose engine field points back here, so they must be removed before they die.
 */
#include "engine/VoderirEngine.h"
#include "app/ByteBuffer.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/MidiBufferRoom.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngineObserver.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/AudioFormatList.h"
#include "modules/framework/SharedPlayHeadInfo.h"
#include "modules/framework/VoderirFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
void logLine(TextLog* logger, const char* text)
{
    if (logger != nullptr)
        logger->WriteLine(text);
}
}

VoderirEngine::VoderirEngine(TextLog* log) : logger(log), mediaFrame(std::make_unique<VoderirFrame>())
{
    for (auto& list : pluginLists)
        list = std::make_unique<juce::KnownPluginList>();
    positionInfo.setTimeSignature(juce::AudioPlayHead::TimeSignature {});
    positionInfo.setLoopPoints(juce::AudioPlayHead::LoopPoints {});
    // 24 with pull-down is 24 / 1.001, about 23.976 frames per second. ProcessFrame sets the time
    // signature and loop points again, but not this.
    positionInfo.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(24).withPullDown());

    logLine(logger, "Initializing platform");
    platform = std::make_unique<WindowsPlatform>();
    platform->AddObserver(this);
    sampleRate = 0;
    media.reset();
    logLine(logger, "Initializing plugin formats");
    pluginFormatManager.addDefaultFormats();
    logLine(logger, "Voderir Engine is ready");
}

VoderirEngine::~VoderirEngine()
{
    // The order matters: observers hear of the shutdown while still attached, the platform lets go
    // of this engine before the rest is torn down, and the media source's observer is unlisted
    // while the source still exists to name it. Observers left at the end lose their pointer to
    // this engine.
    NotifyObservers(0, "Shutting down VODERIR Engine...");
    platform->ClearObservers();
    Stop();
    if (media != nullptr)
        RemoveObserver(media->GetObserver());
    media.reset();
    NotifyObservers(0, "Engine stopped");
    players.clear();
    for (auto* o : observers)
        o->engine = nullptr;
    observers.clear();
    platform.reset();
    retired.clear();
    job.reset();
}

void VoderirEngine::Prepare(int rate, int blockSize)
{
    juce::ignoreUnused(blockSize); // players always run in 128-sample frames
    NotifyObservers(0, "Voderir Engine processing " + std::to_string(rate) + " " + std::to_string(blockSize));
    sampleRate = rate;
    frameCounter = 0;
    frameRate.store(rate);
    frameLength.store(128);
    for (auto& p : players)
        p->Prepare(rate, 128);
    if (media != nullptr)
        media->Prepare(rate, 128);
}

void VoderirEngine::CountPreparedWhilePlaying() noexcept
{
    RaiseAudioNotice(notices, AudioNoticeCode::preparedWhilePlaying, preparedWhilePlaying.fetch_add(1) + 1);
}

void VoderirEngine::Release()
{
    NotifyObservers(0, "Voderir Engine suspending " + std::to_string(sampleRate));
    frameCounter = -1;
    for (auto& p : players)
        p->Release();
    if (media != nullptr)
        media->Release();
}

void* VoderirEngine::ReservedHook28(void* a, void* b, void* c)
{
    // The local copy keeps the source alive through Query even if media is replaced during the
    // call.
    auto source = media;
    return source != nullptr ? source->Query(a, b, c) : nullptr;
}

int VoderirEngine::ProcessFrame(SignalBuffer& signal, StereoBlock& output, int programNumber,
                                const ControllerPairs& controllers, juce::AudioPlayHead* hostPlayHead,
                                int64_t filePosition, int64_t fileLength, int regionPitch)
{
    const int frame = ++frameCounter;
    // Both arrays are cleared before the length check, so a frame turned away for its length
    // leaves silence, not old samples. Such a frame also leaves the clock still and a transport
    // request waiting.
    std::fill(std::begin(output.left), std::end(output.left), 0.0f);
    std::fill(std::begin(output.right), std::end(output.right), 0.0f);
    if (signal.count != 128 || output.count != 128)
        return 0;

    const double rate = sampleRate;
    if (positionDrift != 0.0)
    {
        // The drift is in seconds per frame, rounded to the nearest sample: 0.001 at 48000 moves
        // the position by 48. The clamp keeps a negative drift from passing the start.
        const auto moved = int32_t(position.load() + std::floor(positionDrift * rate + 0.5));
        position = std::max(0, moved);
    }

    ownPosition.samples = position.load();
    ownPosition.tempo = tempo;
    ownPosition.sampleRate = rate;
    ownPosition.playing = playing.load();
    const double seconds = rate > 0 ? double(ownPosition.samples) / rate : 0.0;
    // Beats grow by the time since the last frame instead of being worked out from the total, so a
    // tempo change affects only beats still to come. At 48000 and tempo 120 a frame adds 128 /
    // 48000 × 120 / 60 = 0.00533. Position 0 restarts the count.
    ownPosition.beats = ownPosition.samples == 0
                            ? 0.0
                            : ownPosition.beats + (seconds - ownPosition.previousSeconds) * tempo / 60.0;
    ownPosition.previousSeconds = seconds;

    positionInfo.setTimeSignature(juce::AudioPlayHead::TimeSignature {});
    positionInfo.setLoopPoints(juce::AudioPlayHead::LoopPoints {});
    positionInfo.setTimeInSeconds(seconds);
    positionInfo.setPpqPositionOfLastBarStart(0.0);
    positionInfo.setPpqPosition(ownPosition.beats);
    positionInfo.setEditOriginTime(0.0);
    positionInfo.setBpm(double(tempo));
    positionInfo.setTimeInSamples(ownPosition.samples);
    positionInfo.setBarCount(0);
    positionInfo.setHostTimeNs(0);
    positionInfo.setIsPlaying(ownPosition.playing);
    positionInfo.setIsRecording(false);
    positionInfo.setIsLooping(false);

    playHeadInfo.frameIndex = frame;
    playHeadInfo.tempo = tempo;
    playHeadInfo.playing = ownPosition.playing ? 1 : 0;
    playHeadInfo.recording = 0;
    playHeadInfo.beats = ownPosition.beats;
    if (filePosition >= 0)
        playHeadInfo.frameIndex = int32_t(filePosition / 128);
    // While stopped, this value runs on by one frame's beats at the current tempo; while playing
    // it is tied to beats, 4 ahead.
    playHeadInfo.beatPosition = ownPosition.playing
                                    ? ownPosition.beats + 4.0
                                    : playHeadInfo.beatPosition + (128.0 / rate) * (tempo / 60.0);
    // Moved only after ownPosition was filled, so the published values describe the frame's first
    // sample.
    if (ownPosition.playing)
        position += 128;

    bool hostUsed = false;
    if (hostPlayHead != nullptr && rate > 0)
    {
        const auto host = hostPlayHead->getPosition();
        // A host that is neither playing nor recording is ignored, and the engine's own clock
        // stands.
        if (host.hasValue() && (host->getIsPlaying() || host->getIsRecording()))
        {
            const auto sig = host->getTimeSignature();
            playHeadInfo.timeSigNumerator = uint8_t(sig ? sig->numerator : 4);
            playHeadInfo.timeSigDenominator = uint8_t(sig ? sig->denominator : 4);
            // The tempo comes first because the beats from samples use it; its fraction is cut
            // off, so 120.7 becomes 120. For 96000 samples at 48000 and 120 that gives 4 beats,
            // which a PPQ position from the host then replaces.
            if (const auto bpm = host->getBpm())
                playHeadInfo.tempo = int32_t(*bpm);
            if (const auto samples = host->getTimeInSamples())
                playHeadInfo.beats = double(*samples) / rate * playHeadInfo.tempo / 60.0;
            if (const auto ppq = host->getPpqPosition())
                playHeadInfo.beats = playHeadInfo.beatPosition = *ppq;
            playHeadInfo.playing = host->getIsPlaying() ? 1 : 0;
            playHeadInfo.recording = host->getIsRecording() ? 1 : 0;
            hostUsed = true;
        }
        SharedPlayHeadInfo::Publish(playHeadInfo);
    }
    publishedPlayHead.Publish(playHeadInfo);

    // With no player, or with more than one, nothing is rendered and the output stays silent.
    if (players.size() == 1)
    {
        FrameArguments args;
        args.signal = &signal;
        args.output = &output;
        args.programNumber = programNumber;
        args.controllers = &controllers;
        args.playHead = hostUsed ? hostPlayHead : &ownPlayHead;
        // The counter stands at 1 in the first frame after Prepare, which the player sees as 0.
        args.frameIndex = playHeadInfo.frameIndex - 1;
        args.sampleRate = int(rate);
        args.filePosition = filePosition;
        args.fileLength = fileLength;
        args.regionPitch = regionPitch;
        players.front()->ProcessBlock(args);
    }

    // Served after the block, so a start or stop takes effect from the next frame.
    ServeTransportRequest();
    return 0;
}

void VoderirEngine::ServeTransportRequest()
{
    // The exchange reads and clears in one step, so a request is served once, and one stored
    // during the handling waits for the next frame.
    switch (transportRequest.exchange(0))
    {
        case 1:
            position = 0;
            playing = true;
            NotifyStart();
            break;
        case 2:
        case 3: Stop(); break;
        default: break;
    }
}

void VoderirEngine::NotifyStart()
{
    // Two passes, so every observer has had OnStart before the first gets OnStarted.
    for (auto* o : observers)
        o->OnStart();
    for (auto* o : observers)
        o->OnStarted();
}

bool VoderirEngine::Start()
{
    position = 0;
    playing = true;
    NotifyStart();
    return true;
}

bool VoderirEngine::Stop()
{
    position = 0;
    playing = false;
    for (auto* o : observers)
        o->OnStop();
    for (auto* o : observers)
        o->OnStopped();
    // Possibly on the audio thread (a transport request): the recording only stops here; the
    // message thread's housekeeping frees it.
    if (audioSystem != nullptr)
        audioSystem->StopInputFile();
    return true;
}

void VoderirEngine::Update()
{
    const int ins = hostInputChannels.load(), outs = hostOutputChannels.load();
    if (ins != lastInputChannels || outs != lastOutputChannels)
    {
        lastInputChannels = ins;
        lastOutputChannels = outs;
        NotifyObservers(0, "Number of audio channels: " + std::to_string(ins) + "/" + std::to_string(outs));
    }

    // Each player lets go of the modules of cleared slots once no block can reach them through
    // its tables; only then can the retired list free them. Players watch the engine they belong
    // to, also those no host added.
    for (auto* o : observers)
        if (auto* player = dynamic_cast<VoderirPlayer*>(o))
            player->FreeRetiredLayouts();
    FreeUnsharedRetired();

    if (media != nullptr)
        media->Refresh();

    // Observers are told before the job is destroyed, so it still exists during their callbacks.
    if (job != nullptr && job->IsFinished())
    {
        for (auto* o : observers)
            o->OnJobFinished({});
        job.reset();
    }

    // One frame object is refilled for each media frame, so an observer that needs the data later
    // must copy it during its callback.
    if (media != nullptr)
        while (media->NextFrame(*mediaFrame))
            for (auto* o : observers)
                if (o->wantsMediaFrames)
                    o->OnMediaFrame(media.get(), *mediaFrame);

    if (auto* player = GetPlayer(0))
    {
        player->DrainNotices();
        player->CloseRequestedPluginWindows();
    }
    if (audioSystem != nullptr)
        audioSystem->ReleaseRetiredInputFiles();
}

void VoderirEngine::AddPlayer(std::shared_ptr<VoderirActor> player) { players.push_back(std::move(player)); }

VoderirPlayer* VoderirEngine::GetPlayer(int index) const { return dynamic_cast<VoderirPlayer*>(GetActor(index)); }

VoderirActor* VoderirEngine::GetActor(int index) const
{
    return index >= 0 && index < int(players.size()) ? players[size_t(index)].get() : nullptr;
}

juce::KnownPluginList& VoderirEngine::GetPluginList(int kind)
{
    if (kind < 0 || kind >= kNumPluginLists)
        kind = 0;
    return *pluginLists[kind];
}

juce::String VoderirEngine::GetPluginDisplayName(const juce::PluginDescription& d)
{
    if (d.pluginFormatName == "SFZ")
        return d.name + " (SFZ)";
    const auto& id = d.fileOrIdentifier;
    if (d.pluginFormatName == "Built-in" && id.isNotEmpty() && id.containsOnly("0123456789_"))
        return d.name + " (" + id + ")";
    return d.name;
}

bool VoderirEngine::FindPluginDescription(int kind, const juce::String& identifier, juce::PluginDescription& out)
{
    // The first match in list order wins, so plug-ins that share a display name can be told apart
    // only by their identifier. Without a match, out is untouched.
    for (const auto& d : GetPluginList(kind).getTypes())
    {
        // A name holding a quote comes back from patch text in its quotable form.
        if (d.fileOrIdentifier == identifier || GetPluginDisplayName(d) == identifier
            || ByteBuffer::QuotableText(GetPluginDisplayName(d).toStdString()) == identifier.toStdString())
        {
            out = d;
            return true;
        }
    }
    return false;
}

juce::AudioFormatManager& VoderirEngine::GetAudioFormatManager()
{
    if (audioFormatManager == nullptr)
    {
        NotifyObservers(0, "Initializing audio formats");
        audioFormatManager = std::make_unique<juce::AudioFormatManager>();
        // Stands in for the platform's media decoder: recordings open by content.
        RegisterAudioFormats(*audioFormatManager);
    }
    return *audioFormatManager;
}

namespace
{
// A queued message's time stamp: the drain that will deliver it and its place in that block. A
// frame never starts a million samples into a host block.
constexpr double kStampsPerBlock = 1048576.0;
}

void VoderirEngine::SendMidiBuffer(const juce::MidiBuffer& buffer)
{
    // Messages get the start of their frame, not their own offset in it. In host block 3, a frame
    // starting at 256 gives 3 × 1048576 + 256 = 3145984; DrainMidiOutput subtracts the block's
    // part and has 256 again.
    const double stamp = double(hostBlockSerial) * kStampsPerBlock + double(frameStartInHostBlock);
    for (const auto meta : buffer)
    {
        // Making a message of a long SysEx would already allocate: it is refused from its size.
        if (meta.numBytes > MidiMessageFifo::kInlineBytes)
        {
            midiOut.CountTooLong();
            continue;
        }
        auto message = meta.getMessage();
        message.setTimeStamp(stamp);
        midiOut.Push(message);
    }
}

void VoderirEngine::DrainMidiOutput(juce::MidiBuffer& buffer)
{
    // The host's wrapper sized the buffer; growing it here would allocate on the audio thread.
    const int room = MidiBufferCapacity(buffer);
    const int lastSample = std::max(0, hostBlockSize.load(std::memory_order_relaxed) - 1);
    const double blockStamp = double(hostBlockSerial) * kStampsPerBlock;
    while (const juce::MidiMessage* next = midiOut.Peek())
    {
        if (buffer.data.size() + MidiBufferEventBytes(next->getRawDataSize()) > room)
            break; // waits, in order, for the next block
        // A message held over from an earlier block has a negative offset and goes out at sample
        // 0; one past the block's end is pulled back to the last sample.
        const double inBlock = next->getTimeStamp() - blockStamp;
        buffer.addEvent(*next, inBlock > 0.0 ? int(std::min(inBlock, double(lastSample))) : 0);
        midiOut.Discard();
    }
    // Raised after the drain, so messages queued from now on are stamped for the next one.
    ++hostBlockSerial;

    const int queueDrops = midiOut.GetNumDropped();
    if (queueDrops != reportedQueueDrops)
    {
        // The queue's count is a running total, so only its growth is added: going from 5 to 8
        // adds 3, while the notice carries 8.
        midiOutputDrops.fetch_add(queueDrops - reportedQueueDrops, std::memory_order_relaxed);
        reportedQueueDrops = queueDrops;
        RaiseAudioNotice(notices, AudioNoticeCode::midiOutputDropped, queueDrops);
    }
    const int tooLong = midiOut.GetNumTooLong();
    if (tooLong != reportedTooLong)
    {
        reportedTooLong = tooLong;
        RaiseAudioNotice(notices, AudioNoticeCode::sysExDropped, tooLong);
    }
}

void VoderirEngine::NotifyObservers(int level, const std::string& text)
{
    for (auto* o : observers)
        o->OnEngineMessage(level, text);
}

void VoderirEngine::AddObserver(VoderirEngineObserver* observer)
{
    if (observer == nullptr)
        return;
    // Duplicates are not filtered: an observer added twice is called twice, and RemoveObserver
    // drops both entries.
    observers.push_back(observer);
    observer->engine = this;
}

void VoderirEngine::RemoveObserver(VoderirEngineObserver* observer)
{
    if (observer == nullptr)
        return;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    if (observer->engine == this)
        observer->engine = nullptr;
}

intptr_t VoderirEngine::CallJob(void* a, void* b, void* c) { return job != nullptr ? job->Run(a, b, c) : 0; }

void VoderirEngine::SetMedia(std::shared_ptr<EngineMediaSource> source)
{
    if (source == nullptr)
        return;
    AddObserver(source->GetObserver());
    // Before the engine's own Prepare the rate here is 0; that call then prepares the source again
    // with the real one.
    source->Prepare(sampleRate, 128);
    media = std::move(source);
}

void VoderirEngine::RetireProcessor(std::shared_ptr<Processor2> processor)
{
    if (processor == nullptr)
        return;
    const juce::ScopedLock sl(retiredLock);
    // A second entry would hold a second reference, so the use count could not fall to 1 and
    // FreeUnsharedRetired would never free the processor.
    for (const auto& r : retired)
        if (r.get() == processor.get())
            return; // each processor waits in the list once
    retired.push_back(std::move(processor));
}

void VoderirEngine::FreeUnsharedRetired()
{
    // Every entry only the list holds goes, one at a time and outside the lock, until the tick's
    // budget is spent; the rest go at the next tick. A held entry keeps none of the others back.
    const double until = juce::Time::getMillisecondCounterHiRes() + kRetiredFreeBudgetMs;
    for (size_t from = 0;;)
    {
        std::shared_ptr<Processor2> unshared;
        {
            const juce::ScopedLock sl(retiredLock);
            for (; from < retired.size() && unshared == nullptr; ++from)
                if (retired[from].use_count() == 1)
                {
                    // A count of 1 means the list is the last owner, so nobody else has a
                    // reference left to copy while this one is moved out.
                    unshared = std::move(retired[from]);
                    retired.erase(retired.begin() + std::ptrdiff_t(from));
                    // The erase moves the next entry into this index, and stepping back cancels
                    // the loop's increment. At 0 the unsigned value wraps to its maximum and the
                    // increment brings it back to 0.
                    --from;
                }
        }
        if (unshared == nullptr)
            return;
        unshared.reset(); // destroyed here, on the message thread, outside the lock
        // Checked after the release, so a tick that finds an unshared entry frees at least one,
        // however long its destructor takes.
        if (juce::Time::getMillisecondCounterHiRes() >= until)
            return;
    }
}

size_t VoderirEngine::NumRetired() const
{
    const juce::ScopedLock sl(retiredLock);
    return retired.size();
}
