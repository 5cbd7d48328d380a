/*
 * Makes parameters for a test to hand to a hosted plug-in or a group, which then owns them. The
 * value is a plain float that is stored and returned without clamping.
 */
#pragma once
// Parameters and groups for hosted test plug-ins: a name, a value and its text, nothing else.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace midi_tests
{
class TestParameter final : public juce::AudioPluginInstance::HostedParameter
{
public:
    TestParameter(juce::String parameterName, float initial) : name(std::move(parameterName)), value(initial) {}
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    // A limit of 10 turns "Resonance Amount" into "Resonance ", with the space kept.
    juce::String getName(int maximumLength) const override { return name.substring(0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }
    // The index is assigned when the parameter joins a plug-in, so the ID is meaningful only after
    // that.
    juce::String getParameterID() const override { return "id" + juce::String(getParameterIndex()); }
    juce::String getText(float v, int) const override { return juce::String(v, 2); }

    juce::String name;
    float value;
};

inline std::unique_ptr<TestParameter> Parameter(const juce::String& name, float value = 0.25f)
{
    return std::make_unique<TestParameter>(name, value);
}
}
