#pragma once
// Feeds a processor 128-sample blocks of silence at about the pace of a device at 44100 Hz from a
// thread of the test, as an audio device would, so that the rack sees a healthy audio path. A
// test may have it play a sine on both channels instead (PlaySine).
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
            double phase = 0.0;
            while (! stop)
            {
                buffer.clear();
                midi.clear();
                const double step = 2.0 * M_PI * sineHz.load() / 44100.0;
                const float amplitude = sineAmplitude.load();
                for (int k = 0; k < 128 && step > 0.0; ++k, phase += step)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, k, amplitude * (float) std::sin (phase));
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
    // From the next block on, a sine of hz (0: silence) at amplitude on both channels.
    void PlaySine (double hz, float amplitude)
    {
        sineAmplitude = amplitude;
        sineHz = hz;
    }
    ProcessorAudioFeed (const ProcessorAudioFeed&) = delete;
    ProcessorAudioFeed& operator= (const ProcessorAudioFeed&) = delete;

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<double> sineHz { 0.0 };
    std::atomic<float> sineAmplitude { 0.0f };
    std::thread thread;
};
