/*
 * Keeps two copies of the sound programs: one in this class, which the editing calls read and
 * change, and one inside the engine, which renders. An edit goes to the local copy first, then
 * into atomics, and ProcessAudio collects it at the top of the next block. Switching programs,
 * restoring a binary block and restoring a patch text all end in HandOver, so they reach the
 * engine by one route. After that a block runs in a fixed order: voices become unbent notes, notes
 * become MIDI, and the engine plays the MIDI into a cleared buffer.
 */
#include "modules/synths/SamplePianoSynth.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/LoadData.h"
#include "modules/midi/PluginStateText.h"
#include "modules/notes/TriggerInsteadOfBending.h"
#include "modules/synths/PreviousFrame.h"
#include "modules/synths/SynthState.h"
#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
constexpr int kPianoMidiRoom = 2048;        // bytes: far more than one frame of 16 voices produces
// Bit i stands for parameter i, so bits 0 to 11 are set.
constexpr uint32_t kAllValues = 0xFFF; // the twelve parameters
}

template <class Engine>
SamplePianoSynth<Engine>::SamplePianoSynth(std::string typeName, std::string displayName,
                                           const sample_engine::SampleTables& tables,
                                           const char* const* parameterNames, const char* const* parameterUnits)
    : Synth(std::move(typeName), std::move(displayName)), names(parameterNames), units(parameterUnits), engine(tables)
{
    for (int i = 0; i < Engine::numPrograms; ++i)
        programs[i] = Engine::FactoryProgram(i);
    // Before C++20 a default-constructed atomic holds no defined value, hence the explicit zeros.
    for (auto& v : pendingValues)
        v.store(0.0f);
    // Reserved here so that adding events on the audio thread need not allocate while a block
    // stays within this size.
    midi.ensureSize(kPianoMidiRoom);
    previous.controllers.reserve(1024);
    settings.bendRange = 0;
    settings.legatoLimit = 7;
    settings.pressureMode = 1;
    settings.liftOffPressure = false;
    settings.mpe = false;
    settings.multiChannel = true;
    settings.channel = 0;
}

template <class Engine>
std::string SamplePianoSynth<Engine>::GetProgramName(int index)
{
    if (index < 0 || index >= Engine::numPrograms)
        return "Default";
    // A name that fills its array has no terminating zero, so the search for the end stops at the
    // array's size.
    return std::string(programs[index].name, strnlen(programs[index].name, sizeof programs[index].name));
}

template <class Engine>
void SamplePianoSynth<Engine>::HandOver(int program)
{
    // Relaxed stores are enough here: the release on the mask below publishes them to the block
    // that takes the mask.
    for (int i = 0; i < numParameters; ++i)
        pendingValues[i].store(programs[program].values[i], std::memory_order_relaxed);
    pendingProgram.store(program, std::memory_order_release);
    // The whole set of values goes along with the program number, because the copy here may hold
    // edited or loaded values.
    pendingMask.fetch_or(kAllValues, std::memory_order_release);
}

template <class Engine>
void SamplePianoSynth<Engine>::SetCurrentProgram(int index)
{
    if (index < 0 || index >= Engine::numPrograms)
        return;
    // Changes at once, so names, values and texts already come from the new program while the
    // engine still waits for its next block.
    current.store(index, std::memory_order_release);
    HandOver(index);
}

template <class Engine>
std::string SamplePianoSynth<Engine>::GetParameterName(int index)
{
    // An index out of range reads the last entry: 40 gives names[11].
    return names[NameIndex(index)];
}

template <class Engine>
double SamplePianoSynth<Engine>::GetParameter(int index)
{
    return index >= 0 && index < numParameters ? double(programs[CurrentProgram()].values[index]) : 0.0;
}

template <class Engine>
void SamplePianoSynth<Engine>::SetParameter(int index, double value)
{
    if (index < 0 || index >= numParameters)
        return;
    const float v = ClampedParameter(value);
    programs[CurrentProgram()].values[index] = v;
    pendingValues[index].store(v, std::memory_order_relaxed);
    // Bits gather until a block takes them: edits of parameters 0 and 3 leave 1 + 8 = 9. Repeated
    // edits of one parameter leave just its latest value.
    pendingMask.fetch_or(1u << index, std::memory_order_release);
}

template <class Engine>
std::string SamplePianoSynth<Engine>::GetParameterText(int index)
{
    return Engine::DisplayText(index, programs[CurrentProgram()].values) + " " + units[NameIndex(index)];
}

template <class Engine>
bool SamplePianoSynth<Engine>::LoadBinary(const uint8_t* bytes, int size)
{
    int index = 0;
    SynthPresetRecord record;
    // The reader fills a local record, so a refused block leaves the programs as they were.
    if (!ReadSynthPresetBlock(bytes, size, numParameters, Engine::numPrograms, index, record))
        return false;
    sample_engine::Program& program = programs[index];
    for (int i = 0; i < numParameters; ++i)
        program.values[i] = ClampedParameter(record.values[i]);
    std::memcpy(program.name, record.name, sizeof program.name);
    // The loaded program also becomes the current one, and its values go to the engine.
    SetCurrentProgram(index);
    return true;
}

template <class Engine>
void SamplePianoSynth<Engine>::SaveBinary(ByteBuffer& out)
{
    const int index = CurrentProgram();
    // The order is the layout LoadBinary expects: 4 bytes of index, 12 x 4 = 48 bytes of values,
    // then the name.
    out.AppendInt32(index);
    for (float v : programs[index].values)
        out.AppendFloat(v);
    out.AppendBytes(programs[index].name, int(sizeof programs[index].name));
}

template <class Engine>
bool SamplePianoSynth<Engine>::SaveState(ByteBuffer& writer, FileTree*)
{
    ByteBuffer bytes;
    SaveBinary(bytes);
    const juce::MemoryBlock block(bytes.GetData(), size_t(bytes.GetLength()));
    // JUCE writes the byte count and a dot before the data and uses its own alphabet, so a
    // standard base-64 decoder cannot read this text.
    const std::string text = "\"" + block.toBase64Encoding().toStdString() + "\"";
    writer.AppendKeyString("state : ", text.c_str(), true);
    return true;
}

template <class Engine>
bool SamplePianoSynth<Engine>::LoadState(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const std::string text = data.tree->GetChildValue("state", true);
    juce::MemoryBlock block;
    // The size is checked before it is narrowed to int below.
    if (text.empty() || !plugin_state::DecodeInline(text, block) || block.getSize() > size_t(INT_MAX))
        return false;
    return LoadBinary(static_cast<const uint8_t*>(block.getData()), int(block.getSize()));
}

template <class Engine>
void SamplePianoSynth<Engine>::ApplyPending()
{
    // The exchange takes the request and leaves -1, so one request is applied once.
    const int program = pendingProgram.exchange(-1, std::memory_order_acquire);
    if (program >= 0)
        engine.SetProgram(program);
    const uint32_t mask = pendingMask.exchange(0, std::memory_order_acquire);
    if (mask == 0)
        return;
    // Fetched after SetProgram, so the pending values land on top of the newly chosen program.
    float* values = engine.CurrentValues();
    for (int i = 0; i < numParameters; ++i)
        if ((mask & (1u << i)) != 0)
            values[i] = pendingValues[i].load(std::memory_order_relaxed);
    // One update after the last value, rather than one for each changed parameter.
    engine.Update();
}

template <class Engine>
const VoderirFrame* SamplePianoSynth<Engine>::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    ApplyPending();
    // Without a frame an empty one takes the same path, so the conversion still runs in that
    // block.
    TriggerInsteadOfBending(frame != nullptr ? *frame : emptyFrame, state, 0, voiceMap, false);
    midi.clear();
    ConvertFrameToMIDI(state, previous, notes, midi, settings);
    // Must follow the conversion, which needs the last block's frame in previous.
    CopyIntoPreviousFrame(state, previous);

    StereoBlock* stereo = audio.AsStereo();
    std::fill(std::begin(stereo->left), std::end(stereo->left), 0.0f);
    std::fill(std::begin(stereo->right), std::end(stereo->right), 0.0f);
    engine.Process(stereo->left, stereo->right, std::clamp(int(stereo->count), 0, kMaxSignalSamples), midi);
    return nullptr;
}

template <class Engine>
void SamplePianoSynth<Engine>::SetSampleRate(double rate, int)
{
    prepared = true;
    engine.SetSampleRate(rate);
}

// The member bodies are in this source file, so another engine type needs its own line here or its
// users will not link.
template class SamplePianoSynth<mdaPiano>;
template class SamplePianoSynth<mdaEPiano>;
