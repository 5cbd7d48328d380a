/*
 * Records WAV audio into one memory block and, once the writer is closed, offers a reader over a
 * separate copy of it.
 */
#include "modules/looper/livetrack/LiveAudio.h"

#include <cmath>

LiveAudio::LiveAudio(int rate) : sampleRate(rate) {}

LiveAudio::~LiveAudio() { Reset(); }

bool LiveAudio::StartRecording(int preRollMs)
{
    Reset();
    const juce::ScopedLock sl(lock);
    data.reset();
    auto* stream = new juce::MemoryOutputStream(data, false);
    writer.reset(format.createWriterFor(stream, double(juce::jmax(1, sampleRate)), 2, 16, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return false;
    }
    recording = true;
    // At 44100 Hz a 500 ms pre-roll gives -22050, so 0 falls where the pre-roll ends.
    writePosition = -int32_t(std::lround(double(sampleRate) * preRollMs / 1000.0));
    return true;
}

void LiveAudio::Reset()
{
    const juce::ScopedLock sl(lock);
    recording = false;
    if (writer == nullptr)
        return;
    writer.reset(); // completes the WAV data in the block
    // The reader gets its own copy because the next StartRecording empties the block.
    auto copy = std::make_unique<juce::MemoryInputStream>(data, true);
    reader.reset(format.createReaderFor(copy.release(), true));
}
