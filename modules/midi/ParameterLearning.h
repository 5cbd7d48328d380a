#pragma once
// The assignment page's hold on a hosted plug-in's parameters: it listens to every one of them for
// the start of a gesture (a control touched in the plug-in's editor) and lets go of them exactly
// once, whether the page closes first or the plug-in's processor frees the plug-in first. While
// it holds the lock, the parameters are alive.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

class ParameterLearning : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterLearning(std::vector<juce::AudioProcessorParameter*> listened) : parameters(std::move(listened))
    {
        for (auto* p : parameters)
            p->addListener(this);
    }
    ~ParameterLearning() override { Close(); }

    // Removes the listeners; afterwards the parameters are never touched again.
    void Close()
    {
        const std::lock_guard<std::mutex> l(lock);
        for (auto* p : parameters)
            p->removeListener(this);
        parameters.clear();
        closed = true;
    }
    std::mutex& Lock() { return lock; }
    bool IsClosed() const { return closed; } // under Lock()

    void parameterValueChanged(int, float) override {}
    // The plug-in's thread: only an int that the page reads at its next check.
    void parameterGestureChanged(int index, bool starting) override
    {
        if (starting)
            learned.store(index);
    }

    std::atomic<int> learned { -1 };

private:
    std::mutex lock;
    std::vector<juce::AudioProcessorParameter*> parameters;
    bool closed = false;
};
