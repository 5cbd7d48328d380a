#pragma once

namespace juce
{
class AudioFormatManager;
}

// The one list of audio formats the program reads files with (the engine's manager, data
// decoding, impulse responses, samplers): JUCE's basic formats, ".caf" through libsndfile, then
// ".mp3" through libmpg123, last because it finds its stream by searching for frames rather than by a header.
void RegisterAudioFormats(juce::AudioFormatManager& manager);
