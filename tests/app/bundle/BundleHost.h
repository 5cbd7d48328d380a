#pragma once
// What the tests that load the built "Strandel 3.vst3" do as its host: read the patch out of the
// instance's state record, put another patch into one, and let the instance's timer run.

#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <zstd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bundle_host
{
// The instance's own bytes in a host's state record.
inline juce::MemoryBlock OwnBytes(const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component != nullptr)
        own.fromBase64Encoding(component->getAllSubText());
    return own;
}

// The patch archive inside a host's state record of the instance; null when there is none.
inline std::unique_ptr<ArchiveFileTree> StateArchive(const juce::MemoryBlock& state)
{
    const auto own = OwnBytes(state);
    if (own.isEmpty())
        return nullptr;
    const auto frame = ZSTD_findFrameCompressedSize(own.getData(), own.getSize());
    return ZSTD_isError(frame) ? nullptr : OpenCompressedArchive(own.getData(), frame);
}

// The name and text of the patch in a host's state record of the instance, empty when none.
inline std::pair<std::string, std::string> PatchOf(const juce::MemoryBlock& state)
{
    auto archive = StateArchive(state);
    std::vector<std::string> patches;
    if (archive == nullptr || archive->ListFiles(patches, false, ".patch") != 1)
        return {};
    ByteBuffer text;
    archive->ReadFile(patches[0], text);
    return { patches[0], text.ToString() };
}

// The record with its patch archive replaced by one holding only name + ".patch" with text (and
// the given entries in the patch's module folder); the rest of the instance's own bytes stays.
// Empty when the record holds no archive.
inline juce::MemoryBlock StateWithPatch(const juce::MemoryBlock& state, const std::string& name,
                                        const std::string& text,
                                        const std::vector<std::pair<std::string, std::string>>& entries = {})
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || !own.fromBase64Encoding(component->getAllSubText()))
        return {};
    const auto frame = ZSTD_findFrameCompressedSize(own.getData(), own.getSize());
    if (ZSTD_isError(frame))
        return {};
    ArchiveFileTree patch;
    patch.WriteFile(name + ".patch", text.data(), int(text.size()));
    for (const auto& [entry, content] : entries)
        patch.OpenFolder(name, true)->WriteFile(entry, content.data(), int(content.size()));
    ByteBuffer bytes;
    if (!patch.SaveTo(bytes))
        return {};
    juce::MemoryBlock changedOwn(bytes.GetData(), size_t(bytes.GetLength()));
    changedOwn.append(static_cast<const char*>(own.getData()) + frame, own.getSize() - frame);
    component->deleteAllTextElements();
    component->addTextElement(changedOwn.toBase64Encoding());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary(*xml, changed);
    return changed;
}

// Lets the instance's timer run its queued commands: the host's message loop drives it.
inline void RunMessageLoop(int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil(milliseconds);
    else
        juce::Thread::sleep(milliseconds);
}

inline constexpr const char* kLoadFinishedLine = "Patch load finished: ";

// Lets the instance's timer run until a load has finished since the log held before such lines.
inline void WaitForLoad(int before)
{
    for (int i = 0; i < 200 && hosted_strandel::LogCount(kLoadFinishedLine) <= before; ++i)
        RunMessageLoop(50);
}

// The state once the instance's queued loads have run (the interface's timer starts them, worker
// threads carry them out): until the load of until's patch has finished and the state holds a
// patch of its name, or for half a second without one and the state is a rack. Until a restore
// has run the state is the restored block, so the patch alone does not tell that its load is over.
inline juce::MemoryBlock SettledState(juce::AudioPluginInstance& instance, const juce::MemoryBlock* until = nullptr)
{
    const auto patch = until != nullptr ? PatchOf(*until) : std::pair<std::string, std::string>();
    const auto finished = kLoadFinishedLine + juce::String(patch.first).upToLastOccurrenceOf(".patch", false, false);
    const int before = hosted_strandel::LogCount(finished);
    juce::MemoryBlock state;
    for (int i = 0; i < 200; ++i)
    {
        RunMessageLoop(50);
        state.reset();
        instance.getStateInformation(state);
        if (until == nullptr ? i >= 10 && !PatchOf(state).first.empty()
                             : hosted_strandel::LogCount(finished) > before && PatchOf(state).first == patch.first)
            break;
    }
    return state;
}
inline juce::MemoryBlock StateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

// A host's record of the instance holding only the given patch, restored into it as a host does;
// `saved` is the patch text of the instance's own state once that load has settled.
inline void RestorePatch(juce::AudioPluginInstance& instance, const std::string& name, const std::string& text,
                         std::string& saved)
{
    const auto hand = StateWithPatch(StateOf(instance), name, text);
    ASSERT_GT(hand.getSize(), 0u);
    const int before = hosted_strandel::LogCount(kLoadFinishedLine);
    instance.setStateInformation(hand.getData(), int(hand.getSize()));
    WaitForLoad(before);
    saved = PatchOf(SettledState(instance, &hand)).second;
}

// Blocks of 128 stereo samples, both channels set by `input(sample index)`, played through the
// instance; the left channel out is appended to `left` when given. Whether every sample out was finite.
inline bool PlayBlocks(juce::AudioPluginInstance& instance, int blocks, const std::function<float(int)>& input,
                       std::vector<float>* left = nullptr)
{
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(c, i, input(b * 128 + i));
        instance.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                finite = finite && std::isfinite(buffer.getSample(c, i));
        if (left != nullptr)
            left->insert(left->end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
    }
    return finite;
}
}
