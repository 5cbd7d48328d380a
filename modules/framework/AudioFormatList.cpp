/*
 * Hands the two extra formats to the JUCE manager as raw pointers it then owns; false keeps either
 * from becoming the default.
 */
#include "modules/framework/AudioFormatList.h"

#include "modules/framework/Mpg123AudioFormat.h"
#include "modules/framework/SndfileAudioReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

void RegisterAudioFormats(juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat(CreateCafAudioFormat().release(), false);
    manager.registerFormat(CreateMpg123AudioFormat().release(), false);
}
