#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class St2AudioProcessor;

// The processor's editor window. Until the sprite renderer draws the user interface it shows
// the product name and the engine's state.
class St2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit St2AudioProcessorEditor(St2AudioProcessor& processor);
    void paint(juce::Graphics& g) override;

private:
    St2AudioProcessor& owner;
};
