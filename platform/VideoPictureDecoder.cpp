/*
 * Reads a video stream and gives out its pictures one at a time. The constructor opens a State
 * with the libav objects and drops it on failure, so a null state means there is nothing to read.
 * Next takes frames from Receive and hands them to Convert until one succeeds, while SeekTo moves
 * the demuxer and resets the decoder. These calls share one packet, frame and scaler, so they must
 * not run at the same time.
 */
#include "platform/VideoPictureDecoder.h"

#include "platform/LibavInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

struct VideoPictureDecoder::State
{
    explicit State(juce::InputStream& stream) : input(stream) {}
    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    bool Open()
    {
        format = input.Context();
        stream = input.FindStream(AVMEDIA_TYPE_VIDEO);
        if (format == nullptr || stream < 0 || packet == nullptr || frame == nullptr)
            return false;
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (decoder == nullptr)
            return false;
        codec = avcodec_alloc_context3(decoder);
        if (codec == nullptr || avcodec_parameters_to_context(codec, parameters) < 0)
            return false;
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        timeBase = av_q2d(format->streams[stream]->time_base);
        // Zero marks the time base as unusable: SeekTo then refuses, and the pictures all get time
        // 0.
        if (!std::isfinite(timeBase) || timeBase <= 0.0)
            timeBase = 0.0;
        return true;
    }

    // A decoded picture, or false once the track (and the decoder's delay) is spent.
    bool Receive()
    {
        // Asks for a frame first and reads another packet only when the decoder wants input
        // (EAGAIN). Other errors end the track.
        for (;;)
        {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN) || ended)
                return false;
            if (av_read_frame(format, packet) < 0)
            {
                ended = true;
                // The null packet starts draining, and the next rounds fetch the frames the
                // decoder kept back for reordering.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet); // a damaged packet is skipped
            av_packet_unref(packet);
        }
    }

    bool Convert(VideoPicture& out)
    {
        const int w = frame->width, h = frame->height;
        // Multiplied in 64 bits, because the product of two large sizes may not fit an int.
        if (w <= 0 || h <= 0 || int64_t(w) * h > kMostPixels || frame->format < 0)
            return false;
        // The same scaler is reused while size and format stay the same. On a change the old one
        // is freed, so the result must replace the pointer.
        scaler = sws_getCachedContext(scaler, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
            return false;
        out.width = w;
        out.height = h;
        out.pixels.assign(size_t(w) * size_t(h), 0xff000000u);
        // On a little-endian machine the bytes B, G, R, A form one 0xAARRGGBB word.
        uint8_t* planes[4] = { reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr };
        const int strides[4] = { w * 4, 0, 0, 0 };
        if (sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides) != h)
            return false;
        // With a time base of 1/90000, a timestamp of 180000 is 2 seconds. A picture without a
        // timestamp repeats the time of the one before.
        const int64_t when = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double seconds = when != AV_NOPTS_VALUE ? double(when) * timeBase : lastSeconds;
        out.seconds = std::isfinite(seconds) ? seconds : lastSeconds;
        lastSeconds = out.seconds;
        return true;
    }

    LibavInput input;
    // Borrowed from input, so the destructor does not free it.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    double timeBase = 0.0, lastSeconds = 0.0;
    bool ended = false;
};

VideoPictureDecoder::VideoPictureDecoder(juce::InputStream& stream) : state(std::make_unique<State>(stream))
{
    if (!state->Open())
        state.reset();
}

VideoPictureDecoder::~VideoPictureDecoder() = default;

bool VideoPictureDecoder::IsOpen() const
{
    return state != nullptr;
}

bool VideoPictureDecoder::Next(VideoPicture& out)
{
    if (state == nullptr)
        return false;
    while (state->Receive())
    {
        const bool converted = state->Convert(out);
        av_frame_unref(state->frame);
        if (converted)
            return true;
    }
    return false;
}

bool VideoPictureDecoder::SeekTo(double seconds)
{
    if (state == nullptr || state->timeBase <= 0.0 || !std::isfinite(seconds))
        return false;
    // 2.5 seconds with a time base of 1/1000 are 2500 ticks. The limit below stays under the
    // int64_t maximum of about 9.22e18, past which the cast would be undefined.
    const double ticks = std::max(0.0, seconds) / state->timeBase;
    if (ticks > 9.0e18)
        return false;
    // If the wanted place cannot be reached, the start of the track is tried instead.
    if (av_seek_frame(state->format, state->stream, int64_t(ticks), AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(state->format, state->stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Discards frames from before the seek and lets a drained decoder take packets again; clearing
    // ended makes Receive read on.
    avcodec_flush_buffers(state->codec);
    state->ended = false;
    state->lastSeconds = 0.0;
    return true;
}
