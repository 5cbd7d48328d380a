// The one entry point JUCE's VST3 and standalone wrappers call.
#include "app/St2AudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new St2AudioProcessor();
}
