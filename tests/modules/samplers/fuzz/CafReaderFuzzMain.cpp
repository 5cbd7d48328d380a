// The CAF reader on libsndfile under AddressSanitizer and UndefinedBehaviorSanitizer: its own source
// instrumented, JUCE and libsndfile from the core library. Seeded mutations of CAF files that
// libsndfile writes as the program starts are opened through the CAF format (over a stream) and
// through the reader of bytes in memory, and read whole in blocks: a reader never promises more
// frames than its bytes can hold, and reading never runs past them.
#include "modules/framework/SndfileAudioReader.h"
#include "app/sanitize/TextMutation.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
std::string WrittenCaf(int channels, int subtype, int frames)
{
    const auto file = juce::File::createTempFile(".caf");
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | subtype;
    SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (out == nullptr)
        return {};
    std::vector<float> data((size_t) (frames * channels));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (float) std::sin((double) i * 0.01);
    sf_writef_float(out, data.data(), frames);
    sf_close(out);
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    file.deleteFile();
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

bool ReadWhole(juce::AudioFormatReader& reader, size_t size)
{
    // No codec yields more than 65536 frames per byte; uncompressed data far fewer.
    if (reader.lengthInSamples < 0 || reader.lengthInSamples > (juce::int64) size * 65536)
        return false;
    juce::AudioBuffer<float> buffer(2, 4096);
    const juce::int64 limit = std::min<juce::int64>(reader.lengthInSamples, 1 << 20);
    for (juce::int64 at = 0; at < limit + 4096; at += 4096)
        reader.read(&buffer, 0, 4096, at, true, true);
    return true;
}

bool RunOne(const std::string& bytes, juce::AudioFormat& caf)
{
    bool ok = true;
    std::unique_ptr<juce::AudioFormatReader> streamed(
        caf.createReaderFor(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true));
    if (streamed != nullptr)
        ok = ReadWhole(*streamed, bytes.size()) && ok;
    if (auto inMemory = CreateSndfileAudioReader(bytes.data(), bytes.size()))
        ok = ReadWhole(*inMemory, bytes.size()) && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1u);
    const auto format = CreateCafAudioFormat();
    const std::vector<std::string> seeds = { WrittenCaf(2, SF_FORMAT_PCM_16, 3000), WrittenCaf(1, SF_FORMAT_FLOAT, 2000),
                                             WrittenCaf(2, SF_FORMAT_ALAC_16, 5000), WrittenCaf(1, SF_FORMAT_ULAW, 1000) };
    int failed = 0;
    // The seeds themselves open, so that the mutations start from files the reader takes.
    for (const auto& seed : seeds)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(
            format->createReaderFor(new juce::MemoryInputStream(seed.data(), seed.size(), false), true));
        if (reader == nullptr || reader->lengthInSamples < 1000)
        {
            std::printf("a seed of %zu bytes does not open\n", seed.size());
            ++failed;
        }
    }
    for (int i = 0; i < cases; ++i)
    {
        const auto& seed = seeds[(size_t) i % seeds.size()];
        const std::string bytes = i < (int) seeds.size() ? seed : MutateText(seed, random, std::string("caff\0\xFF\x7F data", 12));
        if (! RunOne(bytes, *format))
        {
            std::printf("case %d failed\n", i);
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
