#pragma once
// A libavformat demuxer over a juce::InputStream (a file or bytes in memory), limited to the
// containers of video files (MP4/MOV and AVI), so that no other demuxer ever sees outside bytes.
// The probing is bounded, so a damaged or lying file is refused or read in part, never waited on.

#include <juce_core/juce_core.h>

#include <cstdint>

struct AVFormatContext;
struct AVIOContext;

class LibavInput
{
public:
    // Reads the stream, which must outlive the input; Context() is null when the bytes are no
    // video container libavformat reads.
    explicit LibavInput(juce::InputStream& stream);
    ~LibavInput();
    LibavInput(const LibavInput&) = delete;
    LibavInput& operator=(const LibavInput&) = delete;

    AVFormatContext* Context() const { return context; }
    // The first stream of the media type (AVMEDIA_TYPE_*) that is not a cover picture; -1 if none.
    int FindStream(int mediaType) const;

private:
    static int Read(void* opaque, unsigned char* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    juce::InputStream& source;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr;
};
