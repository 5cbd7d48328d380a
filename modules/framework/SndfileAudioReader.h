#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <memory>

// An audio reader on libsndfile over bytes in memory, for the files JUCE has no reader of
// (".caf"). The bytes are not copied: they must outlive the reader. Null when libsndfile does
// not recognise the data.
std::unique_ptr<juce::AudioFormatReader> CreateSndfileAudioReader(const void* data, std::size_t size);

// The ".caf" format ("CAF file"), reading only: libsndfile over the stream by virtual I/O, so the
// file is read as the decoder asks and never held in memory whole. Streams that are not CAF are
// refused.
std::unique_ptr<juce::AudioFormat> CreateCafAudioFormat();
