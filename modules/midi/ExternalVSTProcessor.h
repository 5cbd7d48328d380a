#pragma once
// The rack processor of a hosted VST or VST3 plug-in: owns the instance, prepares it once for
// 128-sample blocks, and plays it through a hosted plug-in module (the amp extension's own module
// for "Halvard AMP"). The rest of a rack processor's work is ModuleHostProcessor's.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/TailReporter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

class VoderirEngine;

class ExternalVSTProcessor : public ModuleHostProcessor, public juce::AudioProcessorListener, public TailReporter
{
public:
    static constexpr const char* kAmpExtensionName = "Halvard AMP";
    static constexpr int kBlockSize = 128;
    static constexpr double kFallbackRate = 48000.0;

    // name: the display name from the patch or skin (empty: the plug-in's own); the skin path and
    // manufacturer are not used.
    ExternalVSTProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId,
                         std::unique_ptr<juce::AudioPluginInstance> plugin, const std::string& name,
                         const std::string& skinPath, const std::string& manufacturer, const LoadData& data);
    ~ExternalVSTProcessor() override;

    juce::AudioProcessorEditor* CreateEditor() override;
    // The plug-in's parameters, for the knob assignment page; null without a plug-in.
    const juce::AudioProcessorParameterGroup* GetParameterTree() const;

    juce::AudioPluginInstance* GetPlugin() const { return plugin.get(); }
    // False when the prepare step could not run (the building thread was told to stop first);
    // such a plug-in is never played.
    bool IsPluginPrepared() const { return pluginPrepared; }

    // The hosted plug-in's own tail (a hosted reverb's), so the rack's tail counts it.
    double GetTailSeconds() const override { return plugin != nullptr ? plugin->getTailLengthSeconds() : 0.0; }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;

private:
    void PreparePlugin(double rate);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool pluginPrepared = false;
};
