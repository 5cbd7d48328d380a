/*
 * Holds a key and a mode that the host sets as parameters 0 and 1, and follows note frames from
 * one call to the next. ProcessAudio compares the incoming frame with the copy of the last one to
 * find the voices that ended, then replaces the copy and passes the frame to Transform, which
 * makes the note callbacks voice by voice. Key and mode are relaxed atomics, so one thread can set
 * them while another reads them without a lock.
 */
#include "modules/notes/ChordWheelProcessor.h"

#include "app/ByteBuffer.h"
#include "modules/notes/ChordWheelValues.h"
#include "engine/SignalBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Indexed by key in steps of fifths, each seven semitones above the last, so 3 is A and not D#.
const char* const kRootNames[] = { "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#", "F" };
const char* const kModeNames[] = { "Major", "Minor" };

void Describe(juce::PluginDescription& d, const char* name, const char* format)
{
    d.name = name;
    d.descriptiveName = name;
    d.fileOrIdentifier = name;
    d.pluginFormatName = format;
    d.category = format;
    d.manufacturerName = "Velmora";
    d.version = "1.0";
    d.lastFileModTime = juce::Time(2015, 1, 1, 1, 1, 0, 0, true); // months count from 0: 1 February
    d.isInstrument = false;
    d.numInputChannels = 0;
    d.numOutputChannels = 0;
    d.hasSharedContainer = false;
}
}

FrameStateProcessor::FrameStateProcessor() : JUCEVSTHostProcessor(frameStateProcessor) {}

void FrameStateProcessor::GetDescription(juce::PluginDescription& description)
{
    Describe(description, "?", "?");
}

void MidiTransformer::Transform(const VoderirFrame& frame, const int*, int)
{
    const int n = frame.voices.LiveCount();
    for (int i = 0; i < n; ++i)
    {
        const VoderirFrame::Voice& v = frame.voices.voices[i];
        // Written so that a level that is no number also becomes 1, since the comparison is then
        // false.
        const float level = v.Level() >= 1.0f ? v.Level() : 1.0f;
        if (v.age == 1)
            NoteStarted(v.id, v.note, level);
        NoteUpdated(v.id, v.note, level);
        NoteBend(v.id, v.note, double(v.Pitch()) - v.note);
    }
}

ChordWheelProcessor::ChordWheelProcessor()
{
    output.controllers.reserve(1024);
    previous.controllers.reserve(1024);
}

std::string ChordWheelProcessor::GetParameterName(int index)
{
    return index == kRoot ? "Root" : (index == kMode ? "Mode" : "");
}

double ChordWheelProcessor::GetParameter(int index)
{
    // Same float division as in SaveBinary; key 3 reads as about 0.273, which times 11 rounds back
    // to 3.
    if (index == kRoot)
        return double(float(GetKey()) / 11.0f);
    if (index == kMode)
        return GetMode();
    return 0.0;
}

void ChordWheelProcessor::SetParameter(int index, double value)
{
    // A value that cannot be converted leaves the old setting in place. For the root, 0.5 scales
    // to 5.5 and rounds up to 6, which is F#.
    int32_t v = 0;
    if (index == kRoot && chord_wheel::KeyOfSetting(value, v))
        key.store(v, std::memory_order_relaxed);
    else if (index == kMode && chord_wheel::ModeOfSetting(value, v))
        mode.store(v, std::memory_order_relaxed);
}

void ChordWheelProcessor::GetParameterRange(int index, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    step = index == kRoot ? double(1.0f / 11.0f) : 1.0;
    discrete = true;
}

bool ChordWheelProcessor::GetParameterValueNames(int index, std::vector<std::string>& names)
{
    if (index == kRoot)
        names.insert(names.end(), std::begin(kRootNames), std::end(kRootNames));
    else if (index == kMode)
        names.insert(names.end(), std::begin(kModeNames), std::end(kModeNames));
    else
        return false;
    return true;
}

bool ChordWheelProcessor::LoadBinary(const uint8_t* bytes, int size)
{
    float values[2];
    // Both floats are decoded before either is applied, so a state of the wrong size changes
    // nothing.
    if (!chord_wheel::ReadState(bytes, size, values))
        return false;
    for (int i = 0; i < GetNumParameters(); ++i)
        SetParameter(i, values[i]);
    return true;
}

void ChordWheelProcessor::SaveBinary(ByteBuffer& out)
{
    // Root before mode, since LoadBinary gives value i to parameter i.
    out.AppendFloat(float(GetKey()) / 11.0f);
    out.AppendFloat(float(GetMode()));
}

const VoderirFrame* ChordWheelProcessor::ProcessAudio(SignalBuffer&, const VoderirFrame* frame)
{
    if (frame == nullptr)
        return &output;
    // Ended voices are those whose id is gone from the new frame, so this must run before previous
    // is overwritten below.
    int numEnded = 0;
    const int n = previous.voices.LiveCount();
    for (int i = 0; i < n && numEnded < VoderirFrame::maxVoices; ++i)
        if (frame->voices.FindVoice(previous.voices.voices[i].id) == nullptr)
            endedIds[numEnded++] = previous.voices.voices[i].id;
    previous = *frame;
    output.CopyInfo(*frame);
    Transform(*frame, endedIds, numEnded);
    return &output;
}

void ChordWheelProcessor::GetDescription(juce::PluginDescription& description)
{
    Describe(description, "Chord Wheel", "MidiMachine");
}
