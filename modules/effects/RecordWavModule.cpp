/*
 * Collects audio in two preallocated buffers and writes it out as one WAV file on destruction.
 * While the switch is on, ProcessAudio appends each mono or stereo block at the recorded count;
 * switching off and on again continues the same take without a gap. When the buffers run out, the
 * audio step only raises a flag, and DrawControls turns the switch off. The destructor passes
 * takes that are long enough to WriteTake, which picks an unused name and removes the file if
 * writing fails.
 */
#include "modules/effects/RecordWavModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

RecordWavModule::TakeTime RecordWavModule::LocalTime()
{
    const juce::Time now = juce::Time::getCurrentTime();
    // JUCE counts months from 0, hence the + 1.
    return { now.getYear(), now.getMonth() + 1, now.getDayOfMonth(), now.getHours(), now.getMinutes() };
}

RecordWavModule::RecordWavModule(ModuleAPI& moduleApi, Clock takeClock) : VoderirModule(moduleApi, 1), clock(takeClock)
{
    // Made here and cleared once, so that recording never allocates.
    left.reset(new (std::nothrow) float[kCapacity]());
    right.reset(new (std::nothrow) float[kCapacity]());
    // Both buffers are kept or neither is, so HasBuffers needs to test only the left one.
    if (left == nullptr || right == nullptr)
    {
        left.reset();
        right.reset();
        api.Log("Not enough memory for the recorder", true);
    }
    if (modulations != nullptr)
    {
        modulations[kRecord].SetValue(0.0);
        modulations[kGain].SetValue(kDefaultGain);
    }
    api.SetParameterFlags(0, kRecord, 3);
}

RecordWavModule::~RecordWavModule()
{
    if (RecordedCount() > kShortestTake && HasBuffers())
        WriteTake();
}

void RecordWavModule::SetSampleRate(bool, int rate, int)
{
    // The rate is used when the file is written, so the last one set applies to the whole take.
    sampleRate = rate;
}

const VoderirFrame* RecordWavModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (processModulations == nullptr || processModulations[kRecord].Value() < 0.5 || IsFull() || !HasBuffers())
        return frame;
    const int n = std::clamp(int(audio.count), 0, kMaxSignalSamples);
    const int at = RecordedCount();
    // A block that would reach the end is dropped whole: at 26,459,900 samples, a block of 256
    // sets the flag and the count stays where it is.
    if (at + n >= kCapacity)
    {
        full.store(true, std::memory_order_relaxed); // the panel turns the switch off
        return frame;
    }
    if (audio.kind == Stereo)
    {
        const StereoBlock* b = audio.AsStereo();
        std::memcpy(left.get() + at, b->left, sizeof(float) * size_t(n));
        std::memcpy(right.get() + at, b->right, sizeof(float) * size_t(n));
    }
    else if (audio.kind == Mono)
    {
        const MonoBlock* b = audio.AsMono();
        std::memcpy(left.get() + at, b->samples, sizeof(float) * size_t(n));
        // Mono goes into both channels, since the file always has two.
        std::memcpy(right.get() + at, b->samples, sizeof(float) * size_t(n));
    }
    else
        return frame;
    // The count moves on after both copies, so it covers only filled samples; other signal kinds
    // return above without advancing it.
    recorded.store(at + n, std::memory_order_relaxed);
    return frame;
}

std::string RecordWavModule::TakeName(const TakeTime& t)
{
    char text[64];
    // The name has no seconds, so two takes written in the same minute get the same one;
    // UnusedFile then tells them apart.
    std::snprintf(text, sizeof(text), "rec %02d%02d%02d %d %d.wav", t.year - 2000, t.month, t.day, t.hour, t.minute);
    return text;
}

std::string RecordWavModule::GainText(float knob)
{
    const float v = knob >= 0.0f ? std::min(knob, 1.0f) : 0.0f;
    char text[16];
    // Adding 0.5 and flooring also rounds negative values properly: knob 0 gives -59.5, which
    // floors to -60, where a plain cast would give -59. The default 0.85 reads "0dB".
    std::snprintf(text, sizeof(text), "%idB", int(std::floor(70.0f * v - 60.0f + 0.5f)));
    return text;
}

namespace
{
// name in folder, or, when a file has it, the first of name " 2", " 3", … before ".wav" that none
// has: the file stream would write after an existing file's end.
juce::File UnusedFile(const juce::File& folder, const std::string& name)
{
    const juce::String stem = juce::String(name).upToLastOccurrenceOf(".wav", false, false);
    juce::File file = folder.getChildFile(juce::String(name));
    for (int k = 2; file.exists(); ++k)
        file = folder.getChildFile(stem + " " + juce::String(k) + ".wav");
    return file;
}
}

void RecordWavModule::WriteTake()
{
    const auto temp = OpenFileTree("Temp", false, true);
    // The clock is read here, so a take is named after the time it is written, not the time
    // recording began.
    const std::string name = TakeName(clock());
    if (temp == nullptr)
    {
        api.Log("Could not write recording: " + GetUserDataFile().getChildFile("Temp").getFullPathName().toStdString()
                    + "/" + name,
                true);
        return;
    }
    const juce::File file = UnusedFile(juce::File(juce::String(temp->GetFullPath())), name);
    auto stream = std::make_unique<juce::FileOutputStream>(file, 16384);
    bool written = false;
    if (stream->openedOk())
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
        {
            // The writer takes over the stream only when it was created. Keeping the pointer here
            // as well would delete the stream twice. The writer's destruction at the end of this
            // block completes the WAV header and closes the file.
            stream.release(); // the writer owns it now
            const float* channels[2] = { left.get(), right.get() };
            written = writer->writeFromFloatArrays(channels, 2, RecordedCount());
        }
    }
    // If no writer was made, the stream is still open here; it must be closed before the deletion
    // below, because some systems refuse to delete an open file.
    stream.reset();
    if (!written)
    {
        file.deleteFile(); // no half-written take is left behind
        api.Log("Could not write recording: " + file.getFullPathName().toStdString(), true);
    }
}

void RecordWavModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (modulations == nullptr)
        return;
    // The full flag is never cleared, so this pushes the switch back to off on every draw, even
    // after a click.
    if (IsFull())
        modulations[kRecord].SetValue(0.0);
    // The switch only ever holds 0 or 1.
    const float lampValue = modulations[kRecord].Value() >= 0.5 ? 1.0f : 0.0f;
    // Values in between snap to an end, 0.7 to 1 for example, and the parameter is written only
    // when it differs.
    if (modulations[kRecord].Value() != lampValue)
        modulations[kRecord].SetValue(lampValue);
    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.2f, 0.705f, 0.6f, 0.29f });
    DrawSwitch(switchSprite, parameterTextures[kRecord], kRecord, lampValue, ' ', mouse);
    api.RegisterWidget(0, kRecord, switchSprite);
}

SteppedFace RecordWavModule::Describe(int i, bool focused)
{
    return DescribeSwitchAndKnob({ kRecord, kGain, "GAIN", &GainText, 0 }, i, focused, modulations);
}

void RecordWavModule::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawSteppedFace(tex, Describe(i, focused), Style());
}

PanelAppearance RecordWavModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 2.0f;
    return a;
}
