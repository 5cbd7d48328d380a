#pragma once

#include <cstddef>

class ByteBuffer;

// Decodes audio held in memory (recognised by its content: WAV, AIFF, FLAC, Ogg Vorbis, CAF and
// the other libsndfile formats, MP3) and appends the first channel as little-endian floats, in
// whole blocks of 256 samples; a partial last block is dropped. Data that is not audio appends
// nothing. The result never grows past what the data can hold, so a header that declares more
// samples than the bytes carry cannot make it run away.
void DecodeAudioData(const void* data, std::size_t size, ByteBuffer& out);
