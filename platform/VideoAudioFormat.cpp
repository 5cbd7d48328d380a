/*
 * Turns the sound of a video file into a JUCE audio reader. createReaderFor passes the stream to
 * Decode, which sets up a codec and a resampler and feeds packets through them until the track
 * ends or the longest length is reached. Append collects the converted samples, one vector per
 * channel. The finished track then moves into a reader that answers from memory, so opening a file
 * costs the whole decoding and the samples stay in memory as long as the reader lives.
 */
#include "platform/VideoAudioFormat.h"

#include "platform/LibavInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace video_audio_format
{
constexpr int kLowestRate = 1000, kHighestRate = 384000, kMostInputChannels = 64;

struct DecodedTrack
{
    double rate = 0.0;
    // One or two vectors of equal length; Append resizes them together, so the first one's size
    // speaks for all.
    std::vector<std::vector<float>> channels;
};

// Frees what libav allocated for one decode, whichever step it stopped at.
struct DecodeState
{
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // These libav calls accept a pointer that is still null, so leaving Decode early at any step
    // needs no cleanup of its own.
    ~DecodeState()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
    }
};

// Converts one decoded frame (or, with no frame, what the resampler still holds) and appends it.
bool Append(DecodeState& d, const AVFrame* frame, DecodedTrack& track, int64_t longest)
{
    const int64_t have = int64_t(track.channels[0].size());
    const int inCount = frame != nullptr ? frame->nb_samples : 0;
    // An upper bound that includes samples the resampler still holds. The vectors grow by this
    // much and are cut back to the real count after the conversion.
    const int room = swr_get_out_samples(d.resampler, inCount);
    if (room < 0)
        return false;
    // With 48000 samples allowed, 47500 stored and room for 1024, only 500 are wanted.
    const int64_t wanted = std::min<int64_t>(room, longest - have);
    if (wanted <= 0)
        return have < longest; // an empty frame (the encoder's priming) or the longest reached
    for (auto& c : track.channels)
        c.resize(size_t(have + wanted));
    std::array<uint8_t*, 2> out {};
    // Taken after the resize, which may have moved the samples to new memory.
    for (size_t c = 0; c < track.channels.size(); ++c)
        out[c] = reinterpret_cast<uint8_t*>(track.channels[c].data() + have);
    // No input makes the resampler give out what it has left. extended_data has a pointer for
    // every channel, even beyond the eight that fit in a frame's data array.
    const int got = swr_convert(d.resampler, out.data(), int(wanted),
                                frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    // A failed conversion gives a negative count, which brings the vectors back to their earlier
    // length.
    for (auto& c : track.channels)
        c.resize(size_t(have + std::max(got, 0)));
    return got >= 0;
}

// A failure during setup returns false before track is changed. After that, whatever was decoded
// counts: a track that breaks off early still succeeds if it gave at least one sample.
bool Decode(juce::InputStream& stream, double longestSeconds, DecodedTrack& track)
{
    LibavInput input(stream);
    AVFormatContext* format = input.Context();
    const int audio = input.FindStream(AVMEDIA_TYPE_AUDIO);
    if (format == nullptr || audio < 0 || input.FindStream(AVMEDIA_TYPE_VIDEO) < 0)
        return false;
    const AVCodecParameters* parameters = format->streams[audio]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr)
        return false;
    DecodeState d;
    d.codec = avcodec_alloc_context3(decoder);
    if (d.codec == nullptr || d.packet == nullptr || d.frame == nullptr
        || avcodec_parameters_to_context(d.codec, parameters) < 0)
        return false;
    d.codec->thread_count = 1;
    if (avcodec_open2(d.codec, decoder, nullptr) < 0)
        return false;
    const int rate = d.codec->sample_rate;
    const int inChannels = d.codec->ch_layout.nb_channels;
    if (rate < kLowestRate || rate > kHighestRate || inChannels < 1 || inChannels > kMostInputChannels)
        return false;
    AVChannelLayout inLayout {}, outLayout {};
    // Some streams state a channel count but no speaker positions. Mixing needs positions, so the
    // usual layout for that count is assumed.
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, inChannels);
    else if (av_channel_layout_copy(&inLayout, &d.codec->ch_layout) < 0)
        return false;
    const int outChannels = std::min(inChannels, 2);
    av_channel_layout_default(&outLayout, outChannels);
    // Both rates are the same, so only the sample format and the number of channels change.
    const int made = swr_alloc_set_opts2(&d.resampler, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout,
                                         d.codec->sample_fmt, rate, 0, nullptr);
    // Released before the result is checked, so the failure path does not leak them.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || swr_init(d.resampler) < 0)
        return false;

    track.rate = rate;
    track.channels.assign(size_t(outChannels), {});
    // Counted in samples per channel: 10 seconds at 44100 Hz allow 441000.
    const int64_t longest = int64_t(longestSeconds * rate);
    bool room = true;
    // One packet may give several frames or none, so the decoder is emptied after each. Once room
    // is false, the reading loop and the final flushes stop as well.
    const auto drain = [&] {
        while (room && avcodec_receive_frame(d.codec, d.frame) == 0)
        {
            // A frame whose format or layout changed midway ends the track there.
            if (d.frame->format != d.codec->sample_fmt || d.frame->ch_layout.nb_channels != inChannels
                || d.frame->sample_rate != rate)
                room = false;
            else
                room = Append(d, d.frame, track, longest);
            av_frame_unref(d.frame);
        }
    };
    while (room && av_read_frame(format, d.packet) >= 0)
    {
        if (d.packet->stream_index == audio && avcodec_send_packet(d.codec, d.packet) >= 0)
            drain();
        av_packet_unref(d.packet);
    }
    // A null packet tells the decoder that no more input comes, which releases the frames it was
    // holding back. The resampler is flushed after it, since those frames pass through it first.
    if (room && avcodec_send_packet(d.codec, nullptr) >= 0)
        drain();
    if (room)
        Append(d, nullptr, track, longest);
    return !track.channels[0].empty();
}

class DecodedTrackReader : public juce::AudioFormatReader
{
public:
    // The base class takes over the stream and deletes it with the reader, although the samples
    // come from track.
    DecodedTrackReader(juce::InputStream* stream, DecodedTrack decoded)
        : juce::AudioFormatReader(stream, "Video file"), track(std::move(decoded))
    {
        // Read from the member, because decoded has been moved from by now.
        sampleRate = track.rate;
        numChannels = unsigned(track.channels.size());
        lengthInSamples = juce::int64(track.channels[0].size());
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            // JUCE passes int buffers even for float data; usesFloatingPointData tells it that
            // they hold float bits.
            float* out = reinterpret_cast<float*>(destChannels[c] + startOffsetInDestBuffer);
            // Channels beyond the last repeat it, so a mono track fills both sides of a stereo
            // request.
            const auto& in = track.channels[size_t(std::min(c, int(numChannels) - 1))];
            for (int k = 0; k < numSamples; ++k)
            {
                // Positions outside the track give silence: with 100 samples, reading 4 from
                // position 98 gives two samples and two zeros.
                const juce::int64 at = startSampleInFile + k;
                out[k] = at >= 0 && at < lengthInSamples ? in[size_t(at)] : 0.0f;
            }
        }
        return true;
    }

private:
    DecodedTrack track;
};

class VideoAudioFormat : public juce::AudioFormat
{
public:
    explicit VideoAudioFormat(double longest)
        : juce::AudioFormat("Video file", ".mp4 .m4v .mov .avi"), longestSeconds(longest)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    // On success the stream belongs to the returned reader. On failure it is deleted only if the
    // flag asks for it, and otherwise stays with the caller.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (stream == nullptr)
            return nullptr;
        DecodedTrack track;
        if (Decode(*stream, longestSeconds, track))
            return new DecodedTrackReader(stream, std::move(track));
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    double longestSeconds;
};
}

std::unique_ptr<juce::AudioFormat> CreateVideoAudioFormat(double longestSeconds)
{
    return std::make_unique<video_audio_format::VideoAudioFormat>(longestSeconds);
}
