#pragma once
// The built VST3 bundle loaded through JUCE's own VST3 hosting, as a host loads it: the instance,
// the message loop its timer runs on, its log, and its MIDI output while audio is played into it.
// HOME must point at a temporary folder before the instance is made.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace hosted_strandel
{
inline void Pump(int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil(milliseconds);
    else
        juce::Thread::sleep(milliseconds);
}

// How often the plug-in's log holds line.
inline int LogCount(const juce::String& line)
{
    const juce::File home(juce::String::fromUTF8(std::getenv("HOME")));
    const auto text = home.getChildFile(".config/Velmora/Strandel Log VST3.txt").loadFileAsString();
    int n = 0;
    for (int at = text.indexOf(line); at >= 0; at = text.indexOf(at + 1, line))
        ++n;
    return n;
}

inline std::unique_ptr<juce::AudioPluginInstance> Instance(juce::VST3PluginFormat& format, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::File(bundle).getFullPathName());
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], 44100, 128, error);
}

inline constexpr const char* kSmallPatchLine = "Loading MIDI MINI patch";

// True when the instance's state is its rack's archive: while a start-up or restore load is on
// its way (its mute cycle included), the state is the one being loaded instead.
inline bool StateIsRack(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding(component->getAllSubText()) || own.getSize() < 4)
        return false;
    const auto* b = static_cast<const unsigned char*>(own.getData());
    return b[0] == 0x28 && b[1] == 0xb5 && b[2] == 0x2f && b[3] == 0xfd; // a compressed archive
}

// Lets the timer run the instance's pending start-up or restore load to its end.
inline void SettleLoad(juce::AudioPluginInstance& instance)
{
    for (int i = 0; i < 400 && ! StateIsRack(instance); ++i)
        Pump(50);
}

// Prepares at 44100 Hz in blocks of 128 and lets the timer load the small patch: its count of
// builds afterwards. `before` is the count read before the instance was made: the start-up load
// is queued as the instance is made and can be logged before the instance is prepared.
inline int PrepareAndSettle(juce::AudioPluginInstance& instance, int before)
{
    instance.prepareToPlay(44100, 128);
    for (int i = 0; i < 400 && LogCount(kSmallPatchLine) == before; ++i)
        Pump(50);
    SettleLoad(instance);
    return LogCount(kSmallPatchLine);
}

// The bundle's instance with its small patch loaded and the loader's mute cycle over; none when
// the bundle does not load or the patch does not come.
inline std::unique_ptr<juce::AudioPluginInstance> SmallPatchInstance(juce::VST3PluginFormat& format, const juce::String& bundle)
{
    const int before = LogCount(kSmallPatchLine);
    auto instance = Instance(format, bundle);
    if (instance == nullptr)
        return nullptr;
    if (PrepareAndSettle(*instance, before) != before + 1)
        return nullptr;
    Pump(400);
    return instance;
}

struct Heard
{
    std::vector<std::pair<double, int>> ons, offs; // seconds, note
    bool setUpBeforeFirstNote = false;
};

// Plays mono samples (on both channels) through the processor in host blocks of blockSize and
// hands out each MIDI message it sends with its time in seconds, then calls afterBlock with the
// block's first sample; midiRoom reserves the bytes a host's MIDI buffer would hold. Returns the
// samples played.
template <typename OnMessage, typename AfterBlock>
size_t PlayBlocksWatched(juce::AudioProcessor& instance, const std::vector<float>& samples, int rate, int blockSize,
                         OnMessage&& onMessage, AfterBlock&& afterBlock, int midiRoom = 0)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    if (midiRoom > 0)
        midi.ensureSize(size_t(midiRoom));
    size_t at = 0;
    for (; at + size_t(blockSize) <= samples.size(); at += size_t(blockSize))
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, samples.data() + at, blockSize);
        midi.clear();
        instance.processBlock(buffer, midi);
        for (const auto meta : midi)
            onMessage(meta.getMessage(), double(at + size_t(meta.samplePosition)) / rate);
        afterBlock(at);
    }
    return at;
}

template <typename OnMessage>
size_t PlayBlocks(juce::AudioProcessor& instance, const std::vector<float>& samples, int rate, int blockSize,
                  OnMessage&& onMessage, int midiRoom = 0)
{
    return PlayBlocksWatched(instance, samples, rate, blockSize, std::forward<OnMessage>(onMessage), [](size_t) {},
                             midiRoom);
}

// Plays mono samples through the instance, collecting its MIDI output.
inline Heard Play(juce::AudioPluginInstance& instance, const std::vector<float>& samples, int rate, int blockSize)
{
    Heard heard;
    bool sawSetUp = false;
    PlayBlocks(instance, samples, rate, blockSize, [&](const juce::MidiMessage& m, double t) {
        if (m.isController() && m.getControllerNumber() == 100 && m.getControllerValue() == 6)
            sawSetUp = true; // the MPE configuration's parameter number
        if (m.isNoteOn())
        {
            if (heard.ons.empty())
                heard.setUpBeforeFirstNote = sawSetUp;
            heard.ons.push_back({ t, m.getNoteNumber() });
        }
        else if (m.isNoteOff())
            heard.offs.push_back({ t, m.getNoteNumber() });
    });
    return heard;
}
} // namespace hosted_strandel
