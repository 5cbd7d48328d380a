#include "modules/framework/SndfileAudioReader.h"

#include <sndfile.h>

#include <cstring>
#include <vector>

namespace
{
// libsndfile's virtual I/O over a fixed byte range.
struct MemoryView
{
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t ViewLength(void* user)
{
    return static_cast<MemoryView*>(user)->size;
}

sf_count_t ViewSeek(sf_count_t offset, int whence, void* user)
{
    auto* view = static_cast<MemoryView*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target += view->position;
    else if (whence == SEEK_END)
        target += view->size;
    if (target < 0 || target > view->size)
        return -1;
    view->position = target;
    return target;
}

sf_count_t ViewRead(void* destination, sf_count_t count, void* user)
{
    auto* view = static_cast<MemoryView*>(user);
    const sf_count_t available = view->size - view->position;
    const sf_count_t n = count < available ? count : available;
    if (n > 0)
    {
        std::memcpy(destination, view->data + view->position, (size_t) n);
        view->position += n;
    }
    return n > 0 ? n : 0;
}

sf_count_t ViewWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t ViewTell(void* user)
{
    return static_cast<MemoryView*>(user)->position;
}

class SndfileAudioReader : public juce::AudioFormatReader
{
public:
    SndfileAudioReader(std::unique_ptr<MemoryView> source, SNDFILE* file, const SF_INFO& info)
        : juce::AudioFormatReader(nullptr, "libsndfile"), view(std::move(source)), handle(file)
    {
        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        lengthInSamples = info.frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    ~SndfileAudioReader() override { sf_close(handle); }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        const int channels = (int) numChannels;
        interleaved.assign((size_t) numSamples * (size_t) channels, 0.0f);

        sf_count_t got = 0;
        if (startSampleInFile < lengthInSamples)
        {
            if (sf_seek(handle, startSampleInFile, SEEK_SET) < 0)
                return false;
            got = sf_readf_float(handle, interleaved.data(), numSamples);
            if (got < 0)
                return false;
        }

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*>(destChannels[c]);
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
                dest[i] = c < channels ? interleaved[(size_t) i * (size_t) channels + (size_t) c] : 0.0f;
        }
        return true;
    }

private:
    std::unique_ptr<MemoryView> view;
    SNDFILE* handle;
    std::vector<float> interleaved;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> CreateSndfileAudioReader(const void* data, std::size_t size)
{
    auto view = std::make_unique<MemoryView>(MemoryView { static_cast<const unsigned char*>(data), (sf_count_t) size, 0 });
    SF_VIRTUAL_IO io { ViewLength, ViewSeek, ViewRead, ViewWrite, ViewTell };
    SF_INFO info {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, view.get());
    if (file == nullptr)
        return nullptr;
    // MPEG streams go to the program's own MP3 reader alone, with its bounded frame search.
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0 || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<SndfileAudioReader>(std::move(view), file, info);
}
