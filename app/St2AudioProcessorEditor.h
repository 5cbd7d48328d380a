#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class RenderSwitchComponent;
class St2AudioProcessor;

// The processor's editor: only a frame. The sprite-rendering root component fills it; the editor
// picks the window size and remembers it in the host interface, whose standalone state saves it.
class St2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit St2AudioProcessorEditor(St2AudioProcessor& processor);
    ~St2AudioProcessorEditor() override;
    void paint(juce::Graphics&) override {}
    void resized() override;

private:
    St2AudioProcessor* owner;
    std::unique_ptr<RenderSwitchComponent> root;
};
