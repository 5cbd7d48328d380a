#include "app/St2AudioProcessorEditor.h"
#include "app/St2AudioProcessor.h"

St2AudioProcessorEditor::St2AudioProcessorEditor(St2AudioProcessor& p) : juce::AudioProcessorEditor(p), owner(p)
{
    setSize(1000, 700);
}

void St2AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff101418));
    g.setColour(juce::Colours::white);
    g.setFont(28.0f);
    g.drawText("Strandel 3", getLocalBounds().removeFromTop(getHeight() / 2), juce::Justification::centredBottom);
    g.setFont(16.0f);
    const auto rate = owner.GetInterface().GetEngine().GetSampleRate();
    g.drawText(rate > 0 ? "Engine running at " + juce::String(rate) + " Hz" : "Engine stopped",
               getLocalBounds().removeFromBottom(getHeight() / 2), juce::Justification::centredTop);
}
