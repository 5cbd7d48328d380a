/*
 * Reads MP3 streams for JUCE by decoding them with mpg123 to 32-bit float. Opening a stream
 * configures a decoder, checks the first format, scans the stream for its length and then hands
 * stream and decoder to a reader. Each read seeks only if it does not continue the previous one,
 * then copies from a buffer that is refilled as it runs empty. The reader's position and buffer
 * counters must change together, or later reads would return samples from the wrong place. After a
 * decoding failure the reader stays failed and delivers silence.
 */
#include "modules/framework/Mpg123AudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// How far the decoder searches for a frame before giving up, at the start and after damage.
constexpr long kFrameSearchBytes = 65536;

// mpg123 reads through these callbacks from the reader's stream: a file, or bytes in memory.
mpg123_ssize_t ReadStream(void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*>(handle);
    // JUCE takes an int count, so larger requests are cut to INT_MAX; a short read is allowed, and
    // 0 tells mpg123 that the stream has ended.
    const int n = stream->read(buffer, (int) std::min<size_t>(bytes, INT_MAX));
    return n < 0 ? -1 : n;
}

off_t SeekStream(void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*>(handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
    {
        const juce::int64 total = stream->getTotalLength();
        // A negative total means the length is unknown, so seeking from the end is refused. With a
        // known total of 1000, an offset of -128 leads to 872.
        if (total < 0)
            return -1;
        target += total;
    }
    else if (whence != SEEK_SET)
        return -1;
    if (target < 0 || ! stream->setPosition(target))
        return -1;
    return (off_t) stream->getPosition();
}

struct HandleDeleter
{
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Float output at every rate the library decodes, mono or stereo as the stream is.
Handle NewHandle()
{
    static std::once_flag initialised;
    // The library is initialised once per process, before the first decoder is made; call_once
    // makes concurrent openers wait until that is done.
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (handle == nullptr)
        return nullptr;
    mpg123_handle* h = handle.get();
    // GAPLESS removes encoder delay and padding where the stream describes them, so length and
    // positions count only the remaining samples.
    const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN;
    // Removing AUTO_RESAMPLE keeps the stream's own rate. Removing FUZZY rules out approximate
    // seeks, which matters because SeekTo accepts only an exact landing.
    if (mpg123_param(h, MPG123_ADD_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE | MPG123_FUZZY, 0.0) != MPG123_OK
        || mpg123_param(h, MPG123_RESYNC_LIMIT, kFrameSearchBytes, 0.0) != MPG123_OK
        || mpg123_format_none(h) != MPG123_OK)
        return nullptr;
    // mpg123_format_none has just cleared every accepted format, so each rate must be allowed
    // again, with float as the only encoding.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        if (mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return nullptr;
    // Must be set before the stream is opened. The cleanup callback is null because the stream
    // belongs to the reader or the caller, not to mpg123.
    if (mpg123_replace_reader_handle(h, ReadStream, SeekStream, nullptr) != MPG123_OK)
        return nullptr;
    return handle;
}

class Mpg123Reader : public juce::AudioFormatReader
{
public:
    Mpg123Reader(juce::InputStream* stream, Handle decoder, long rate, int channels, juce::int64 length)
        : juce::AudioFormatReader(stream, "MP3 file"), handle(std::move(decoder))
    {
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        // Tells JUCE that the int destination buffers really hold floats, which is why Copy casts
        // them.
        usesFloatingPointData = true;
        // Holds interleaved samples: 4096 frames of stereo take 8192 floats.
        decoded.resize((size_t) kDecodeFrames * (size_t) channels);
    }

    // Runs before the base class deletes the input stream, so the decoder is closed while the
    // stream it reads from still exists.
    ~Mpg123Reader() override { mpg123_close(handle.get()); }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes what lies past the end and shortens numSamples: with a length of 1000, a request
        // for 256 samples at 900 leaves 100 to decode. A read wholly past the end leaves none and
        // succeeds as silence.
        clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                          numSamples, lengthInSamples);
        int done = 0;
        const bool ok = numSamples <= 0
                        || (SeekTo(startSampleInFile) && Copy(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples, done));
        if (! ok)
        {
            // What could not be decoded reads as silence, and the read reports the failure.
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    std::memset(destChannels[c] + startOffsetInDestBuffer + done, 0, sizeof(float) * (size_t) (numSamples - done));
            // The decoder's place in the stream is no longer certain, so SeekTo refuses from here
            // on.
            broken = true;
        }
        return ok;
    }

private:
    static constexpr int kDecodeFrames = 4096;
    // mpg123 may take several calls to produce output after a seek or a damaged frame; a stream that
    // yields nothing for this many calls in a row has nothing left to give.
    static constexpr int kMaxEmptyDecodes = 256;

    bool SeekTo(juce::int64 sample)
    {
        if (broken)
            return false;
        // Consecutive reads take this path and keep the samples left in the buffer: after 256
        // samples read at 0, a read at 256 needs no seek.
        if (sample == position)
            return true;
        const off_t reached = mpg123_seek(handle.get(), (off_t) sample, SEEK_SET);
        // Buffered samples belong to the old position, so they are dropped whether or not the seek
        // succeeded.
        decodedFrames = usedFrames = 0;
        if (reached != (off_t) sample)
            return false;
        position = sample;
        return true;
    }

    bool Copy(int* const* destChannels, int numDestChannels, int offset, int numSamples, int& done)
    {
        const int channels = (int) numChannels;
        while (done < numSamples)
        {
            if (usedFrames == decodedFrames && ! Decode())
                return false;
            // Limited both by what is still wanted and by what the buffer holds, so a long read
            // passes through this loop several times.
            const int n = std::min(numSamples - done, decodedFrames - usedFrames);
            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                float* out = reinterpret_cast<float*>(destChannels[c]) + offset + done;
                // Frames are interleaved: for stereo with 10 frames used, channel 1 starts at
                // index 21 and advances by 2.
                const float* in = decoded.data() + (size_t) usedFrames * (size_t) channels + (size_t) c;
                for (int i = 0; i < n; ++i)
                    out[i] = in[(size_t) i * (size_t) channels];
            }
            usedFrames += n;
            done += n;
            // Advances with the frames used, so the next SeekTo can recognise a read that
            // continues here.
            position += n;
        }
        return true;
    }

    // Fills the decoded buffer with the next samples; false at the stream's end, on an error or
    // where the stream changes its rate or channel count.
    bool Decode()
    {
        // Reset before any return, so a failed refill leaves an empty buffer and not old samples.
        decodedFrames = usedFrames = 0;
        const size_t frameBytes = sizeof(float) * numChannels;
        for (int attempt = 0; attempt < kMaxEmptyDecodes; ++attempt)
        {
            size_t bytes = 0;
            const int result = mpg123_read(handle.get(), decoded.data(), decoded.size() * sizeof(float), &bytes);
            // mpg123 can report a new format without a real change, so the format is compared
            // before the stream is given up.
            if (result == MPG123_NEW_FORMAT && ! SameFormat())
                return false;
            // Samples that arrive together with an end or error result are still used; the read
            // stops at a later call that brings no bytes.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT && bytes == 0)
                return false;
            // Converts bytes to frames: 32768 bytes of stereo float, at 8 bytes a frame, are 4096
            // frames.
            decodedFrames = (int) (bytes / frameBytes);
            if (decodedFrames > 0)
                return true;
        }
        return false;
    }

    bool SameFormat()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(handle.get(), &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate
               && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    Handle handle;
    std::vector<float> decoded;
    int decodedFrames = 0, usedFrames = 0;
    juce::int64 position = 0;
    bool broken = false;
};

class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat() : juce::AudioFormat("MP3 file", ".mp3") {}

    juce::Array<int> getPossibleSampleRates() override
    {
        return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
    }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        // On success the reader owns the stream. On failure the caller keeps it unless it asked
        // for deletion.
        if (auto* reader = Open(stream))
            return reader;
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                             int) override
    {
        return nullptr;
    }

private:
    static juce::AudioFormatReader* Open(juce::InputStream* stream)
    {
        if (stream == nullptr)
            return nullptr;
        Handle handle = NewHandle();
        if (handle == nullptr)
            return nullptr;
        mpg123_handle* h = handle.get();
        // Remembered because probing moves the stream; the failure path below puts it back so that
        // another format can be tried.
        const juce::int64 start = stream->getPosition();
        if (mpg123_open_handle(h, stream) != MPG123_OK)
            return nullptr;
        long rate = 0;
        int channels = 0, encoding = 0;
        // The scan parses every frame header: the length it finds is the stream's own, whatever
        // an info frame claims.
        bool ok = mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && encoding == MPG123_ENC_FLOAT_32
                  && (channels == 1 || channels == 2) && rate > 0 && mpg123_scan(h) == MPG123_OK;
        const off_t length = ok ? mpg123_length(h) : -1;
        // An empty stream is refused along with the negative length that marks an error.
        ok = ok && length > 0;
        // The format stays as the first frame set it: mpg123 may not convert a later change.
        ok = ok && mpg123_format_none(h) == MPG123_OK && mpg123_format(h, rate, channels, MPG123_ENC_FLOAT_32) == MPG123_OK;
        if (! ok)
        {
            mpg123_close(h);
            stream->setPosition(start);
            return nullptr;
        }
        // The stream and the decoder pass to the reader together, since the decoder's callbacks
        // use that very stream.
        return new Mpg123Reader(stream, std::move(handle), rate, channels, (juce::int64) length);
    }
};
} // namespace

std::unique_ptr<juce::AudioFormat> CreateMpg123AudioFormat()
{
    return std::make_unique<Mpg123AudioFormat>();
}
