#include "app/St2AudioProcessor.h"
#include "app/St2AudioProcessorEditor.h"
#include "app/InterfaceCommand.h"
#include "engine/MidiBufferRoom.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kProductName = "Strandel 3";
constexpr const char* kRemoteEditionName = "Strandel Remote";
constexpr int kPendingMidiBytes = 64 * 1024;
// The engine's outgoing queue in full (1000 messages of up to 14 bytes each, as a MidiBuffer
// stores them), so one big host block can carry every message its frames made.
constexpr int kOutgoingMidiBytes = 16 * 1024;

std::atomic<int> instanceCounter { 0 };

// Leading white space skipped, then decimal digits up to the first other character (no digits: 0).
int64_t leadingInteger(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), 1000000000); // bounded: no overflow
    return value;
}
}

juce::String St2AudioProcessor::ShortProductName(const juce::String& name)
{
    const auto last = name.fromLastOccurrenceOf(" ", false, false);
    if (name.containsChar(' ') && last.containsOnly("0123456789") && last.getIntValue() > 0)
        return name.upToLastOccurrenceOf(" ", false, false);
    return name;
}

St2AudioProcessor::St2AudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      interface(ShortProductName(kProductName), "3.0.50", false, int(wrapperType), {}, instanceCounter++, {})
{
    pendingMidi.ensureSize(kPendingMidiBytes);
    outgoingMidiRoom.ensureSize(kOutgoingMidiBytes);

    if (juce::String(kProductName) == kRemoteEditionName)
        interface.LoadRemotePatch();
    else
        interface.LoadBasePatchModules();

    if (IsStandalone())
        return;
    // In a host the instance starts with the edition's small patch.
    const char* builtIn = interface.instrumentType == 10 ? "STRANDEL MINI"
                          : interface.instrumentType == 30 ? "CORVANE MINI"
                                                           : nullptr;
    if (builtIn == nullptr)
        return;
    // Until the start-up patch is built, a state asked for names it: restored, it builds the
    // same patch (never an empty rack).
    auto* startUp = new LoadPatchCommand(builtIn);
    const auto reference = PatchReferenceState(builtIn);
    interface.GetHostState().Hold(startUp->GetTicket(), reference.getData(), reference.getSize());
    interface.PushCommand(StrandelInterface::Queue::B, startUp);
}

juce::MemoryBlock St2AudioProcessor::PatchReferenceState(const std::string& path, const std::string& windowEntry)
{
    juce::MemoryOutputStream out;
    out.write(kStateMagic, std::strlen(kStateMagic));
    out.write(path.data(), path.size());
    out.writeByte(0);
    if (!windowEntry.empty())
    {
        out.write(windowEntry.data(), windowEntry.size());
        out.writeByte(0);
    }
    out.writeByte(0);
    return out.getMemoryBlock();
}

St2AudioProcessor::~St2AudioProcessor() { interface.ClosePlayerWindows(); }

juce::AudioProcessorEditor* St2AudioProcessor::createEditor() { return new St2AudioProcessorEditor(*this); }

bool St2AudioProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layout.inputBuses.isEmpty())
        return false;
    return layout.getMainInputChannelSet().size() >= 1;
}

void St2AudioProcessor::ResetFifos()
{
    fifos[8].Reset();
    fifos[9].Reset();
    for (int c = 0; c < 8; ++c)
        fifos[c].Reset();
}

void St2AudioProcessor::prepareToPlay(double sampleRate, int blockSize)
{
    ResetFifos();
    std::fill(std::begin(bufferedHistory), std::end(bufferedHistory), 0.0f);
    std::fill(std::begin(blockSizeHistory), std::end(blockSizeHistory), 0);
    interface.Log("Preparing to play: " + juce::String(sampleRate) + "/" + juce::String(blockSize));
    interface.GetAudioSystem().Prepare(int(std::floor(sampleRate + 0.5)), blockSize);
    interface.SetProcessingEnabled(true);
    outgoingMidiRoom.ensureSize(kOutgoingMidiBytes); // it may hold a host's smaller buffer now
}

void St2AudioProcessor::releaseResources()
{
    interface.Log("Releasing resources");
    interface.GetAudioSystem().Release();
    ResetFifos();
}

void St2AudioProcessor::memoryWarningReceived() { interface.Log("Warning: Too high memory usage"); }

void St2AudioProcessor::AppendPendingMidi(const juce::MidiBuffer& hostMidi)
{
    const int position = pendingMidi.isEmpty() ? 0 : pendingMidi.getLastEventTime();
    for (const auto meta : hostMidi)
    {
        // The buffer's storage was reserved once; events beyond it are dropped rather than
        // growing it on the audio thread.
        const int needed = pendingMidi.data.size() + meta.numBytes + int(sizeof(int32_t) + sizeof(uint16_t));
        if (needed > kPendingMidiBytes)
            break;
        pendingMidi.addEvent(meta.data, meta.numBytes, position);
    }
}

void St2AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // An offline render that starts right after a restore renders the restored rack from its
    // first sample; in real time nothing waits.
    // A load that cannot progress (no message loop, a scan) is waited for once, not every block.
    if (isNonRealtime() && interface.IsRackChangePending())
    {
        const uint64_t generation = interface.GetHostState().Generation();
        if (generation != abandonedLoadGeneration && !interface.WaitForPendingLoad(kOfflineLoadPatienceMs))
        {
            abandonedLoadGeneration = generation;
            interface.Log("Rendering offline before the patch has loaded");
        }
    }
    const juce::ScopedNoDenormals noDenormals;
    const InterfaceLog::RealTimeScope realTime(interface.GetLog()); // lines of this block wait in the notice queue
    auto& engine = interface.GetEngine();
    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int bufferChannels = buffer.getNumChannels();
    engine.hostBlockSize = n;
    engine.hostInputChannels = ins;
    engine.hostOutputChannels = outs;
    engine.SetNonRealtime(isNonRealtime());
    if (n == 0 || n > kMaxHostBlock)
    {
        // No frame runs: the host's notes wait for the next one instead of coming back out.
        AppendPendingMidi(midi);
        midi.clear();
        return;
    }

    const int carriedInput = fifos[0].NumReady(); // earlier blocks' samples still waiting for a frame
    if (ins == 0)
    {
        std::fill_n(scratch.data(), n, 0.0f);
        fifos[0].Write(scratch.data(), n);
    }
    else
    {
        for (int c = 0; c < std::min({ ins, bufferChannels, 8 }); ++c)
            fifos[c].Write(buffer.getReadPointer(c), n);
    }

    AppendPendingMidi(midi);

    const int frameChannels = std::min(std::max(1, ins), kMaxFrameChannels);
    for (int frameIndex = 0; fifos[0].NumReady() >= kFrame; ++frameIndex)
    {
        // The MIDI this frame makes goes out where its input began inside this host block.
        engine.SetFrameStartInHostBlock(std::max(0, frameIndex * kFrame - carriedInput));
        frameStorage.clear();
        juce::AudioBuffer<float> frame(frameStorage.getArrayOfWritePointers(), frameChannels, kFrame);
        for (int c = 0; c < std::min({ bufferChannels, frameChannels, 8 }); ++c)
            fifos[c].Read(frame.getWritePointer(c), kFrame);

        outputBlock.count = kFrame;
        std::fill(std::begin(outputBlock.left), std::end(outputBlock.left), 0.0f);
        std::fill(std::begin(outputBlock.right), std::end(outputBlock.right), 0.0f);
        interface.GetAudioSystem().Process(frame, outputBlock, pendingMidi, getPlayHead());
        pendingMidi.clear();

        fifos[8].Write(outputBlock.left, outputBlock.count);
        fifos[9].Write(outputBlock.right, outputBlock.count);
    }

    for (int c = 0; c < std::min(outs, bufferChannels); ++c)
        buffer.clear(c, 0, n);
    if (fifos[8].NumReady() >= n)
    {
        if (bufferChannels >= 1 && outs >= 1)
            fifos[8].Read(buffer.getWritePointer(0), n);
        if (bufferChannels >= 2 && outs >= 2)
            fifos[9].Read(buffer.getWritePointer(1), n);
    }

    WatchLatency(n);

    midi.clear();
    // A host buffer with less room than the queue can fill (JUCE's VST3 wrapper reserves 2 KiB)
    // is swapped for the reserved one: a swap moves storage, it does not allocate.
    if (MidiBufferCapacity(midi) < MidiBufferCapacity(outgoingMidiRoom))
        midi.swapWith(outgoingMidiRoom);
    engine.DrainMidiOutput(midi);
    if (wrapperType == wrapperType_AudioUnit || wrapperType == wrapperType_AudioUnitv3)
        midi.clear();
}

void St2AudioProcessor::WatchLatency(int hostBlockSize)
{
    const int buffered = fifos[0].NumReady() + fifos[8].NumReady();
    historyIndex = (historyIndex + 1) % kHistory;
    bufferedHistory[historyIndex] = float(buffered);
    blockSizeHistory[historyIndex] = hostBlockSize;
    float sum = 0.0f;
    int largestBlock = 0;
    for (int i = 0; i < kWatchedBlocks; ++i)
    {
        const int at = (historyIndex - i + kHistory) % kHistory;
        sum += bufferedHistory[at];
        largestBlock = std::max(largestBlock, blockSizeHistory[at]);
    }
    const float average = sum * (1.0f / float(kWatchedBlocks));

    auto& engine = interface.GetEngine();
    engine.averageBufferedSamples = average >= 128.0f ? int(average) : 0;
    // Hosts that split blocks (automation, loop points) need up to one of their largest recent
    // blocks plus a partial frame buffered, by structure alone; only buffering beyond that is
    // latency creeping in, such as a backlog left when the host's blocks shrink for good.
    if (average >= float(kFrame + largestBlock) && !isNonRealtime())
    {
        ResetFifos();
        // The flushed backlog must not keep the average up and flush again and again.
        std::fill(std::begin(bufferedHistory), std::end(bufferedHistory), 0.0f);
        ++latencyFlushes;
    }
}

void St2AudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    interface.CloseAllPluginWindows();
    if (juce::String(kProductName) == kRemoteEditionName)
        return;
    if (IsStandalone())
    {
        juce::MemoryBlock held; // a restore not yet run: its block, not the patch before it
        // or a remembered state that could not be read, until the rack changes
        if (interface.GetHostState().GetHeld(held) || interface.GetHostState().GetUnreadable(held))
        {
            destination.append(held.getData(), held.getSize());
            return;
        }
        const int w = interface.windowWidth, h = interface.windowHeight;
        const bool sized = w >= 201 && w <= 2999 && h >= 201 && h <= 1999;
        const auto state = PatchReferenceState(
            interface.currentPatch.currentPatchPath,
            sized ? "window : [" + std::to_string(w) + ", " + std::to_string(h) + "]" : std::string());
        destination.append(state.getData(), state.getSize());
        return;
    }
    juce::MemoryBlock state;
    if (interface.SaveHostState(state))
        destination.append(state.getData(), state.getSize());
}

void St2AudioProcessor::setStateInformation(const void* data, int size)
{
    if (juce::String(kProductName) == kRemoteEditionName)
        return;
    const auto m = std::strlen(kStateMagic);
    if (data == nullptr || size <= int(m))
        return;
    const auto* bytes = static_cast<const char*>(data);
    const auto total = size_t(size);
    if (std::memcmp(bytes, kStateMagic, m) == 0)
    {
        const auto textUntilNul = [&](size_t from) {
            size_t end = from;
            while (end < total && bytes[end] != 0)
                ++end;
            return std::string(bytes + from, end - from);
        };
        const auto path = textUntilNul(m);
        if (total > m + path.size() + 19)
        {
            const auto entry = textUntilNul(m + path.size() + 1);
            const auto at = entry.find("window : [");
            const auto rest = at == std::string::npos ? std::string() : entry.substr(at + 10);
            if (rest.size() >= 7)
            {
                const auto comma = rest.find(',');
                const auto w = leadingInteger(rest.substr(0, comma));
                const auto h = comma == std::string::npos ? 0 : leadingInteger(rest.substr(comma + 1));
                if (h <= 1999 && w <= 2999 && w * h >= 40001)
                {
                    interface.windowWidth = int32_t(w);
                    interface.windowHeight = int32_t(h);
                }
            }
        }
        if (!path.empty())
            QueueRestore(new LoadPatchCommand(path, data, total), data, total);
        return;
    }
    // Not a patch reference: a host's state, or in the standalone program a remembered state that
    // was damaged. Either is loaded as a host's state, and kept when it cannot be read.
    QueueRestore(new LoadDAWPatchCommand(data, total), data, total);
}

void St2AudioProcessor::QueueRestore(PatchLoadCommand* load, const void* data, size_t size)
{
    // Until the restore has run, the host's state is the block it gave.
    interface.GetHostState().Hold(load->GetTicket(), data, size);
    interface.PushCommand(StrandelInterface::Queue::B, new ScanForPluginsCommand(false, false, {}));
    interface.PushCommand(StrandelInterface::Queue::B, load);
}
