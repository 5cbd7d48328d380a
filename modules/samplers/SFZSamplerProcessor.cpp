#include "modules/samplers/SFZSamplerProcessor.h"

#include "modules/samplers/SFZSamplerModule.h"

namespace
{
// "…/Kit.sfz/Soft" names a group of "…/Kit.sfz": the file is the part up to the extension.
juce::File InstrumentFile(const juce::String& identifier)
{
    for (const char* extension : { ".sfz/", ".caf/" })
        if (const int at = identifier.indexOfIgnoreCase(extension); at >= 0)
            return InstrumentFile(identifier.substring(0, at + 4));
    // A path of another system (a drive letter here) names no file on this one.
    if (!juce::File::isAbsolutePath(identifier))
        return {};
    return juce::File(identifier);
}

juce::String Title(const juce::String& instrument)
{
    return instrument.isEmpty() ? juce::String("Velmpler") : instrument;
}
} // namespace

SFZSamplerProcessor::SFZSamplerProcessor(ModuleAPI& hostApi, int hostId, const juce::String& instrument,
                                         const LoadData& data, juce::AudioFormatManager& formats)
    : ModuleHostProcessor(hostApi, Title(instrument), hostId)
{
    BuildModule<SFZSamplerModule>(InstrumentFile(instrument), data, formats);
}

SFZSamplerModule& SFZSamplerProcessor::Module()
{
    return *static_cast<SFZSamplerModule*>(GetModule());
}
