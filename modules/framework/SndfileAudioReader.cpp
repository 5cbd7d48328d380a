/*
 * Lets libsndfile decode audio from memory or from a JUCE stream and presents the result as a JUCE
 * reader. A ByteSource hides where the bytes are; the Source functions are the C callbacks that
 * receive it as their user pointer. Open checks what libsndfile found, and SndfileAudioReader then
 * keeps both the handle and the source, since decoding goes on calling back into the source until
 * the handle is closed. CafAudioFormat takes the stream path and CreateSndfileAudioReader the
 * memory path.
 */
#include "modules/framework/SndfileAudioReader.h"

#include <sndfile.h>

#include <cstring>
#include <vector>

namespace
{
// Where libsndfile's virtual I/O takes its bytes from.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual sf_count_t Length() = 0;
    virtual sf_count_t Seek(sf_count_t target) = 0;  // -1 outside 0..length
    virtual sf_count_t Read(void* destination, sf_count_t count) = 0;
    virtual sf_count_t Tell() = 0;
};

// A fixed byte range in memory.
class MemoryView : public ByteSource
{
public:
    MemoryView(const void* bytes, std::size_t n) : data(static_cast<const unsigned char*>(bytes)), size((sf_count_t) n) {}

    sf_count_t Length() override { return size; }

    sf_count_t Seek(sf_count_t target) override
    {
        // A target equal to size is allowed: it is the end of the data, where Read returns 0.
        if (target < 0 || target > size)
            return -1;
        position = target;
        return target;
    }

    sf_count_t Read(void* destination, sf_count_t count) override
    {
        const sf_count_t available = size - position;
        // Clips the request to what is left: with 100 bytes and position 90, asking for 32 copies
        // 10.
        const sf_count_t n = count < available ? count : available;
        if (n <= 0)
            return 0;
        std::memcpy(destination, data + position, (size_t) n);
        position += n;
        return n;
    }

    sf_count_t Tell() override { return position; }

private:
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position = 0;
};

// A JUCE stream, read as libsndfile asks: the file is never held in memory whole.
class StreamView : public ByteSource
{
public:
    explicit StreamView(juce::InputStream& s) : stream(s) {}

    sf_count_t Length() override
    {
        const juce::int64 total = stream.getTotalLength();
        // JUCE reports an unknown length as a negative number; as 0 it makes Seek refuse each
        // target but 0 and leaves MostFrames no frames.
        return total < 0 ? 0 : (sf_count_t) total;
    }

    sf_count_t Seek(sf_count_t target) override
    {
        if (target < 0 || target > Length() || ! stream.setPosition(target))
            return -1;
        return (sf_count_t) stream.getPosition();
    }

    sf_count_t Read(void* destination, sf_count_t count) override
    {
        sf_count_t done = 0;
        auto* out = static_cast<char*>(destination);
        // A stream may deliver less than asked without being at its end, so reading goes on until
        // the count is met or a read brings nothing.
        while (done < count)
        {
            // The JUCE read takes an int, so a request beyond its range is split: 3 GiB becomes
            // pieces of at most 1 GiB.
            const int ask = (int) std::min<sf_count_t>(count - done, 1 << 30);
            const int got = stream.read(out + done, ask);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    sf_count_t Tell() override { return (sf_count_t) stream.getPosition(); }

private:
    juce::InputStream& stream;
};

sf_count_t SourceLength(void* user)
{
    return static_cast<ByteSource*>(user)->Length();
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void* user)
{
    auto* source = static_cast<ByteSource*>(user);
    // Turns the three whence modes into one absolute target. SEEK_SET needs no change; SEEK_END
    // with offset -4 on 100 bytes gives 96.
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target += source->Tell();
    else if (whence == SEEK_END)
        target += source->Length();
    return source->Seek(target);
}

sf_count_t SourceRead(void* destination, sf_count_t count, void* user)
{
    return static_cast<ByteSource*>(user)->Read(destination, count);
}

sf_count_t SourceWrite(const void*, sf_count_t, void*)
{
    // Files are opened for reading, so the callback is there to fill the table and reports nothing
    // written.
    return 0;
}

sf_count_t SourceTell(void* user)
{
    return static_cast<ByteSource*>(user)->Tell();
}

// The most frames the bytes can hold: a header that claims more is not believed, so a lying or
// truncated file cannot make a reader promise (and a caller wait for) samples that are not there.
sf_count_t MostFrames(const SF_INFO& info, sf_count_t bytes)
{
    int bytesPerSample = 0;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: bytesPerSample = 1; break;
        case SF_FORMAT_PCM_16: bytesPerSample = 2; break;
        case SF_FORMAT_PCM_24: bytesPerSample = 3; break;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: bytesPerSample = 4; break;
        case SF_FORMAT_DOUBLE: bytesPerSample = 8; break;
        default: break;
    }
    // Stereo 16-bit data of 1000 bytes gives at most 1000 / (2 * 2) = 250 frames. Header bytes are
    // counted too, so this is an upper bound, not the exact length. channels must be above 0,
    // which Open has checked.
    if (bytesPerSample > 0)
        return bytes / ((sf_count_t) bytesPerSample * info.channels);
    // Compressed data: no codec libsndfile reads gives more than this per byte.
    return bytes * 65536;
}

class SndfileAudioReader : public juce::AudioFormatReader
{
public:
    SndfileAudioReader(juce::InputStream* stream, const juce::String& name, std::unique_ptr<ByteSource> bytes,
                       SNDFILE* file, const SF_INFO& info)
        : juce::AudioFormatReader(stream, name), source(std::move(bytes)), handle(file)
    {
        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        // The smaller of the header's claim and the bound from the bytes becomes the length that
        // readSamples clips to.
        lengthInSamples = std::min(info.frames, MostFrames(info, source->Length()));
        bitsPerSample = 32;
        // With this flag JUCE takes the int channel pointers given to readSamples as pointers to
        // float, which is why the samples are written through a cast there.
        usesFloatingPointData = true;
    }

    // libsndfile is closed before the base class deletes the stream it reads.
    ~SndfileAudioReader() override { sf_close(handle); }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = (int) numChannels;
        // Filled with zeros first, so frames past the end or not delivered by the decoder come out
        // as silence.
        interleaved.assign((size_t) numSamples * (size_t) channels, 0.0f);

        sf_count_t got = 0;
        if (startSampleInFile < lengthInSamples)
        {
            if (sf_seek(handle, startSampleInFile, SEEK_SET) < 0)
                return false;
            // With a length of 1000, a start of 900 and 256 samples asked for, 100 frames are
            // decoded and the other 156 stay silent.
            const sf_count_t wanted = std::min<sf_count_t>(numSamples, lengthInSamples - startSampleInFile);
            // This call counts frames, not single samples, so wanted is not multiplied by the
            // channel count.
            got = sf_readf_float(handle, interleaved.data(), wanted);
            if (got < 0)
                return false;
        }

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*>(destChannels[c]);
            // JUCE passes null for a channel the caller does not want.
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer;
            // Frame i of channel c is at i * channels + c: in stereo, frame 3 of channel 1 is
            // element 7. Destination channels the file does not have get zeros.
            for (int i = 0; i < numSamples; ++i)
                dest[i] = c < channels ? interleaved[(size_t) i * (size_t) channels + (size_t) c] : 0.0f;
        }
        return true;
    }

private:
    // libsndfile holds the bare address of this object. Moving the unique_ptr into the reader
    // leaves that address unchanged, so the handle stays valid.
    std::unique_ptr<ByteSource> source;
    SNDFILE* handle;
    std::vector<float> interleaved;
};

// A reader when libsndfile opens the bytes as a file of a usable shape (and of the major format
// asked for, unless it is 0); null otherwise.
SNDFILE* Open(ByteSource& source, SF_INFO& info, int majorFormat)
{
    SF_VIRTUAL_IO io { SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell };
    // libsndfile expects a cleared format field when it opens a file for reading.
    info = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr)
        return nullptr;
    // MPEG streams go to the program's own MP3 reader alone, with its bounded frame search.
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0 || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG
        || (majorFormat != 0 && (info.format & SF_FORMAT_TYPEMASK) != majorFormat))
    {
        // A refused file is closed here, since the caller gets null and would have no handle to
        // close.
        sf_close(file);
        return nullptr;
    }
    return file;
}

class CafAudioFormat : public juce::AudioFormat
{
public:
    CafAudioFormat() : juce::AudioFormat("CAF file", ".caf") {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (stream == nullptr)
            return nullptr;
        auto source = std::make_unique<StreamView>(*stream);
        SF_INFO info;
        // On success the reader takes over the stream and its base class deletes it later,
        // whatever deleteStreamIfOpeningFails says.
        if (SNDFILE* file = Open(*source, info, SF_FORMAT_CAF))
            return new SndfileAudioReader(stream, getFormatName(), std::move(source), file, info);
        // On failure the stream stays with the caller unless its deletion was asked for. source
        // still refers to it but does not touch it when destroyed.
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    // Reading only.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> CreateSndfileAudioReader(const void* data, std::size_t size)
{
    auto view = std::make_unique<MemoryView>(data, size);
    SF_INFO info;
    SNDFILE* file = Open(*view, info, 0);
    if (file == nullptr)
        return nullptr;
    // There is no JUCE stream here, so the base class gets null and has nothing to delete. The
    // format argument 0 above accepts any major format except MPEG.
    return std::make_unique<SndfileAudioReader>(nullptr, "libsndfile", std::move(view), file, info);
}

std::unique_ptr<juce::AudioFormat> CreateCafAudioFormat()
{
    return std::make_unique<CafAudioFormat>();
}
