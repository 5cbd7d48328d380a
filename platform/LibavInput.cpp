/*
 * Opens a JUCE stream as a libavformat container through the Read and Seek callbacks. The
 * constructor builds the I/O context first and the format context on it, leaving context null on
 * failure; the destructor releases them in reverse. FindStream then picks a stream from what the
 * probing found.
 */
#include "platform/LibavInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace libav_input
{
constexpr int kIoBufferBytes = 32768;
constexpr int64_t kProbeBytes = 1 << 20;
constexpr int64_t kAnalyseMicroseconds = 2000000;
}

LibavInput::LibavInput(juce::InputStream& stream) : source(stream)
{
    // This level is global to the process, not to this input.
    av_log_set_level(AV_LOG_QUIET);
    auto* buffer = static_cast<unsigned char*>(av_malloc(libav_input::kIoBufferBytes));
    if (buffer == nullptr)
        return;
    // The callbacks get this object's address as their opaque pointer, so the object must stay
    // where it is.
    io = avio_alloc_context(buffer, libav_input::kIoBufferBytes, 0, this, &LibavInput::Read, nullptr, &LibavInput::Seek);
    if (io == nullptr)
    {
        av_free(buffer);
        return;
    }
    context = avformat_alloc_context();
    if (context == nullptr)
        return;
    context->pb = io;
    // Tells libavformat that io is ours, so closing the context leaves it for the destructor.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = libav_input::kProbeBytes;
    context->max_analyze_duration = libav_input::kAnalyseMicroseconds;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,avi", 0);
    // Chapters and references to other files are not followed: only these bytes are read.
    av_dict_set(&options, "enable_drefs", "0", 0);
    if (avformat_open_input(&context, nullptr, nullptr, &options) < 0)
        context = nullptr; // freed by the failed open
    av_dict_free(&options);
    if (context != nullptr && avformat_find_stream_info(context, nullptr) < 0)
        avformat_close_input(&context);
}

LibavInput::~LibavInput()
{
    if (context != nullptr)
        avformat_close_input(&context);
    if (io != nullptr)
    {
        // The buffer is freed through io because libavformat may have replaced the one first
        // allocated.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

int LibavInput::FindStream(int mediaType) const
{
    if (context == nullptr)
        return -1;
    for (unsigned i = 0; i < context->nb_streams; ++i)
    {
        const AVStream* s = context->streams[i];
        // Cover art is listed as a video stream, so without this test it could be taken for the
        // film.
        if (s->codecpar->codec_type == mediaType && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return int(i);
    }
    return -1;
}

int LibavInput::Read(void* opaque, unsigned char* buffer, int size)
{
    auto& self = *static_cast<LibavInput*>(opaque);
    const int got = self.source.read(buffer, size);
    // libavformat expects an error code at the end, not a count of 0.
    return got > 0 ? got : AVERROR_EOF;
}

int64_t LibavInput::Seek(void* opaque, int64_t offset, int whence)
{
    auto& self = *static_cast<LibavInput*>(opaque);
    juce::InputStream& in = self.source;
    const juce::int64 total = in.getTotalLength();
    // The force flag may be combined with the mode and would keep the cases from matching.
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE: return total >= 0 ? total : -1;
    case SEEK_SET: break;
    case SEEK_CUR: offset += in.getPosition(); break;
    case SEEK_END:
        if (total < 0)
            return -1;
        offset += total;
        break;
    default: return -1;
    }
    // The end itself is a valid target: with 100 bytes, SEEK_END and -8 gives 92, while 101 is
    // refused.
    if (offset < 0 || (total >= 0 && offset > total) || !in.setPosition(offset))
        return -1;
    return in.getPosition();
}
