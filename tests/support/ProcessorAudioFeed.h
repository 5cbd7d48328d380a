#pragma once
// Feeds a processor 128-sample blocks of silence at about the pace of a device at 44100 Hz from a
// thread of the test, as an audio device would, so that the rack sees a healthy audio path.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>

class ProcessorAudioFeed
{
public:
    explicit ProcessorAudioFeed (juce::AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (44100, 128);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (! stop)
            {
                buffer.clear();
                midi.clear();
                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (2900));
            }
        });
    }
    ~ProcessorAudioFeed()
    {
        stop = true;
        thread.join();
    }
    ProcessorAudioFeed (const ProcessorAudioFeed&) = delete;
    ProcessorAudioFeed& operator= (const ProcessorAudioFeed&) = delete;

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
