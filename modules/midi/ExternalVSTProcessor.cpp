/*
 * Owns a hosted plug-in and the module that plays it, and keeps their lifetimes in step. The
 * constructor fixes the bus layout, prepares the plug-in and only then builds the module around a
 * plain pointer to it. The destructor goes the other way: it closes any parameter listening,
 * removes the listener, releases and frees the plug-in. Change notices from the plug-in are passed
 * on to the module.
 */
#include "modules/midi/ExternalVSTProcessor.h"

#include "engine/VoderirEngine.h"
#include "modules/midi/ExternalVSTModule.h"
#include "platform/MessageThreadCall.h"
#include "modules/midi/RemoteVSTModule.h"

namespace
{
juce::String DisplayName(const std::string& name, const juce::AudioPluginInstance* plugin)
{
    if (!name.empty())
        return juce::String::fromUTF8(name.c_str());
    return plugin != nullptr ? VoderirEngine::GetPluginDisplayName(plugin->getPluginDescription()) : juce::String();
}
}

// The base class is initialised before the plugin member, so DisplayName still sees the instance
// before it is moved away.
ExternalVSTProcessor::ExternalVSTProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId,
                                           std::unique_ptr<juce::AudioPluginInstance> instance,
                                           const std::string& name, const std::string&, const std::string&,
                                           const LoadData& data)
    : ModuleHostProcessor(hostApi, DisplayName(name, instance.get()), {}, hostId), plugin(std::move(instance))
{
    if (plugin == nullptr)
        return;
    // The buses are settled before the channel counts are read, because the layout decides those
    // counts and the module sizes its scratch buffer from them.
    plugin->enableAllBuses();
    plugin->disableNonMainBuses();
    const bool acceptsMidi = plugin->acceptsMidi();
    const int inputs = plugin->getTotalNumInputChannels();
    const int outputs = plugin->getTotalNumOutputChannels();
    const double rate = engine.GetSampleRate() > 0 ? double(engine.GetSampleRate()) : kFallbackRate;

    // A VST3 plug-in is prepared on the main thread while this constructor waits. If that call
    // reports false, the module gets a null plug-in and releaseResources is skipped later.
    if (plugin->getPluginDescription().pluginFormatName == "VST3")
        pluginPrepared = WaitForExecutionOnMainThread([this, rate] { PreparePlugin(rate); });
    else
    {
        PreparePlugin(rate);
        pluginPrepared = true;
    }

    // An unprepared plug-in must not be processed: its module then plays nothing.
    juce::AudioPluginInstance* played = pluginPrepared ? plugin.get() : nullptr;
    if (plugin->getName() == kAmpExtensionName)
        BuildModule<RemoteVSTModule>(played, inputs, outputs, acceptsMidi, data);
    else
        BuildModule<ExternalVSTModule>(played, inputs, outputs, acceptsMidi, true, data);
    plugin->addListener(this);
}

ExternalVSTProcessor::~ExternalVSTProcessor()
{
    // An assignment page still listening to the plug-in's parameters lets go of them first.
    if (auto* hosted = dynamic_cast<ExternalVSTModule*>(GetModule()))
        hosted->CloseLearning();
    if (plugin != nullptr)
    {
        plugin->removeListener(this);
        if (pluginPrepared)
            plugin->releaseResources();
    }
    // The module goes after the plug-in; it does not touch the plug-in on its way out.
    plugin.reset();
}

void ExternalVSTProcessor::PreparePlugin(double rate)
{
    // Rate and block size are stored first, so a plug-in that asks for them inside prepareToPlay
    // gets the new values.
    plugin->setRateAndBufferSizeDetails(rate, kBlockSize);
    plugin->prepareToPlay(rate, kBlockSize);
}

juce::AudioProcessorEditor* ExternalVSTProcessor::CreateEditor()
{
    return plugin != nullptr ? plugin->createEditorIfNeeded() : nullptr;
}

const juce::AudioProcessorParameterGroup* ExternalVSTProcessor::GetParameterTree() const
{
    return plugin != nullptr ? &plugin->getParameterTree() : nullptr;
}

void ExternalVSTProcessor::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&)
{
    // The plug-in may report from any thread, which suits ExternalVSTModule::Reset, as it only
    // stores an atomic flag.
    if (VoderirModule* m = GetModule())
        m->Reset();
}
