/*
 * Writes a short test clip in one call: WriteVideoClip makes the container from the file name,
 * adds a picture stream and, if asked, a sound stream, then feeds both encoders and closes the
 * file. Both streams must be opened before the header is written, because the header describes
 * them. Frames then go through Drain, which encodes one and passes the finished packets to the
 * muxer; a null frame at the end of a track empties its encoder. A single flag carries the first
 * failure past the remaining steps, so that the clean-up at the end still runs.
 */
#pragma once
// Video files made at test time with libavformat and libavcodec's own encoders: a picture track of
// one solid colour (MJPEG) and, when given, an audio track (AAC, or 16-bit PCM for AVI), in the
// container the file's extension names (".mp4", ".mov", ".avi", ".m4v"). False when any step fails.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

struct VideoClipShape
{
    int width = 320, height = 180, framesPerSecond = 25;
    double seconds = 2.0;
    uint8_t red = 200, green = 40, blue = 40;
    // Borrowed, not owned: the buffer has to stay alive until WriteVideoClip returns.
    const juce::AudioBuffer<float>* audio = nullptr; // stereo at audioRate, or none
    int audioRate = 44100;
    bool pcmAudio = false;
};

namespace video_clip_writer
{
// Owns the codec context but not the stream, which belongs to the format context and goes with it.
// An encoder that was not opened holds null, which avcodec_free_context accepts.
struct Encoder
{
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&context); }
};

// Sends one frame and writes out whatever packets are ready, which may be none, since an encoder
// can hold frames back. A null frame tells it that no more will come and brings out the rest.
inline bool Drain(AVFormatContext* out, Encoder& e, AVFrame* frame)
{
    if (avcodec_send_frame(e.context, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    int got = 0;
    while ((got = avcodec_receive_packet(e.context, packet)) == 0)
    {
        // The encoder stamps packets in its own time base, while the muxer may have picked another
        // for the stream when it wrote the header. With 1/25 and 1/12800, picture 3 becomes 1536.
        av_packet_rescale_ts(packet, e.context->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        if (av_interleaved_write_frame(out, packet) < 0)
        {
            av_packet_free(&packet);
            return false;
        }
    }
    av_packet_free(&packet);
    // Both codes are normal ends: the encoder wants more input, or it has been flushed. Another
    // negative value is a real failure.
    return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
}

inline bool Open(AVFormatContext* out, Encoder& e, AVCodecID id, const std::function<void(AVCodecContext&)>& setUp)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr)
        return false;
    e.context = avcodec_alloc_context3(codec);
    e.stream = avformat_new_stream(out, nullptr);
    if (e.context == nullptr || e.stream == nullptr)
        return false;
    // The settings have to be in place before avcodec_open2. The stream's parameters are copied
    // only after it, because opening fills in codec data that the container needs.
    setUp(*e.context);
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        e.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.context, codec, nullptr) < 0 || avcodec_parameters_from_context(e.stream->codecpar, e.context) < 0)
        return false;
    e.stream->time_base = e.context->time_base;
    return true;
}
}

inline bool WriteVideoClip(const juce::File& file, const VideoClipShape& shape)
{
    using namespace video_clip_writer;
    av_log_set_level(AV_LOG_QUIET);
    const std::string path = file.getFullPathName().toStdString();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()) < 0 || out == nullptr)
        return false;
    bool ok = true;
    {
        // The inner block makes both encoders go before the format context that owns their streams
        // is freed.
        Encoder picture, sound;
        ok = Open(out, picture, AV_CODEC_ID_MJPEG, [&](AVCodecContext& c) {
            c.width = shape.width;
            c.height = shape.height;
            c.pix_fmt = AV_PIX_FMT_YUVJ420P;
            c.time_base = AVRational { 1, shape.framesPerSecond };
            c.framerate = AVRational { shape.framesPerSecond, 1 };
            c.strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        });
        if (ok && shape.audio != nullptr)
            ok = Open(out, sound, shape.pcmAudio ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC, [&](AVCodecContext& c) {
                // The sample layout decides how the fill loop below addresses memory: PCM is
                // interleaved in one plane, while AAC takes floats with one plane per channel.
                c.sample_fmt = shape.pcmAudio ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
                c.sample_rate = shape.audioRate;
                av_channel_layout_default(&c.ch_layout, 2);
                c.bit_rate = 160000;
                c.time_base = AVRational { 1, shape.audioRate };
            });
        ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
        AVFrame* frame = av_frame_alloc();
        // The pictures: the colour in full-range YUV.
        const int frames = int(shape.seconds * shape.framesPerSecond);
        const double r = shape.red, g = shape.green, b = shape.blue;
        // The default colour 200, 40, 40 gives y = 59.8 + 23.48 + 4.56 = 87.84, stored as 87, and
        // u = 101.
        const auto y = uint8_t(std::clamp(0.299 * r + 0.587 * g + 0.114 * b, 0.0, 255.0));
        const auto u = uint8_t(std::clamp(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b, 0.0, 255.0));
        const auto v = uint8_t(std::clamp(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b, 0.0, 255.0));
        for (int i = 0; ok && i < frames; ++i)
        {
            // The encoder may still hold a reference to the last picture's buffer, so each picture
            // lets go of it and gets a new one.
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUVJ420P;
            frame->width = shape.width;
            frame->height = shape.height;
            ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int p = 0; ok && p < 3; ++p)
            {
                // The two colour planes have half the rows, rounded up: 90 for a height of 180, 91
                // for 181.
                const int rows = p == 0 ? shape.height : (shape.height + 1) / 2;
                for (int row = 0; row < rows; ++row)
                    std::fill_n(frame->data[p] + row * frame->linesize[p], frame->linesize[p], p == 0 ? y : p == 1 ? u : v);
            }
            frame->pts = i;
            ok = ok && Drain(out, picture, frame);
        }
        ok = ok && Drain(out, picture, nullptr);
        if (ok && shape.audio != nullptr)
        {
            const int total = shape.audio->getNumSamples();
            // PCM encoders report a frame size of 0, meaning that any length will do, so 1024 is
            // used. Otherwise the encoder's own size must be kept; only the last frame may be
            // shorter.
            const int step = sound.context->frame_size > 0 ? sound.context->frame_size : 1024;
            for (int at = 0; ok && at < total; at += step)
            {
                const int n = std::min(step, total - at);
                av_frame_unref(frame);
                frame->format = sound.context->sample_fmt;
                frame->nb_samples = n;
                frame->sample_rate = shape.audioRate;
                av_channel_layout_copy(&frame->ch_layout, &sound.context->ch_layout);
                ok = av_frame_get_buffer(frame, 0) >= 0;
                for (int c = 0; ok && c < 2; ++c)
                    for (int k = 0; k < n; ++k)
                    {
                        // A mono buffer is read twice, so both sides get the same channel.
                        const float s = shape.audio->getSample(std::min(c, shape.audio->getNumChannels() - 1), at + k);
                        if (shape.pcmAudio)
                            reinterpret_cast<int16_t*>(frame->data[0])[2 * k + c] = int16_t(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
                        else
                            reinterpret_cast<float*>(frame->data[c])[k] = s;
                    }
                // The time base is one sample, so the position in the buffer is the time stamp.
                frame->pts = at;
                ok = ok && Drain(out, sound, frame);
            }
            ok = ok && Drain(out, sound, nullptr);
        }
        av_frame_free(&frame);
        ok = ok && av_write_trailer(out) >= 0;
    }
    // Reached after a failed step too. The file itself is not deleted then, so a partial one can
    // remain.
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}
