#pragma once
// Finding and opening the audio file of a sampler region.

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

// An absolute path as it stands, a relative one inside folder. When that file is missing, each
// component is matched ignoring letter case, as instruments made on other systems expect.
juce::File ResolveSampleFile(const std::string& path, const juce::File& folder);

// A reader from the formats of the file's extension; a file without one is offered only to the
// formats that recognise their header (never the MP3 reader, which takes almost any bytes). Null
// when the file is missing or no format reads it.
juce::AudioFormatReader* CreateSampleReader(juce::AudioFormatManager& formats, const juce::File& file);
