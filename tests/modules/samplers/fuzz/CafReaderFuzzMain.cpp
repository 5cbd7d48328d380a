// The CAF reader on libsndfile under AddressSanitizer and UndefinedBehaviorSanitizer: its own source
// instrumented, JUCE and libsndfile from the core library. Seeded mutations of CAF files that
// libsndfile writes as the program starts, of their bytes and of their chunks' sizes and
// descriptions, are opened through the CAF format (over a stream) and
// through the reader of bytes in memory, and read whole in blocks: a reader never promises more
// frames than its bytes can hold, and reading never runs past them.
#include "modules/framework/SndfileAudioReader.h"
#include "app/sanitize/TextMutation.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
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

// The chunks of a CAF file: after the 8-byte file header, each a 4-character type and a 64-bit
// big-endian size, then its data. Where each chunk's header starts.
std::vector<size_t> ChunkHeaders(const std::string& caf)
{
    std::vector<size_t> at;
    for (size_t p = 8; p + 12 <= caf.size();)
    {
        at.push_back(p);
        uint64_t size = 0;
        for (int b = 0; b < 8; ++b)
            size = (size << 8) | uint8_t(caf[p + 4 + size_t(b)]);
        if (size > caf.size() - p - 12)
            break; // the data chunk may run to the end (size -1)
        p += 12 + size_t(size);
    }
    return at;
}

void PutBigEndian(std::string& s, size_t at, uint64_t v, int bytes)
{
    for (int b = bytes - 1; b >= 0 && at + size_t(bytes) <= s.size(); --b, v >>= 8)
        s[at + size_t(b)] = char(v & 0xff);
}

// Edits of the file's structure, where a reader trusts what the file says of itself: a chunk's
// size (zero, one off, past the end, negative, huge), a chunk cut off, doubled or dropped, and
// the description's fields (rate, frames and bytes per packet, channels) set to edge values.
std::string MutateChunks(std::string caf, std::mt19937& random)
{
    const auto headers = ChunkHeaders(caf);
    if (headers.empty())
        return caf;
    const size_t chosen = random() % headers.size();
    const size_t at = headers[chosen];
    const size_t next = chosen + 1 < headers.size() ? headers[chosen + 1] : caf.size();
    static const uint64_t sizes[] = { 0, 1, 7, 31, 32, 0x7fffffffull, 0xffffffffull, 0x7fffffffffffffffull,
                                      0xffffffffffffffffull, 0x8000000000000000ull };
    static const uint64_t fields[] = { 0, 1, 2, 0xff, 0xffff, 0x7fffffff, 0xffffffff };
    switch (random() % 5)
    {
        case 0: PutBigEndian(caf, at + 4, sizes[random() % std::size(sizes)], 8); break;
        case 1: PutBigEndian(caf, at + 4, uint64_t(next - at - 12) + 1 + random() % 64, 8); break;
        case 2: caf = caf.substr(0, at + 12 + random() % (next - at - 11)); break;
        case 3: caf.insert(next, caf.substr(at, next - at)); break;
        default:
            if (caf.compare(at, 4, "desc") == 0 && next - at >= 44)
            {
                // rate (a double's bits), then format, flags, bytes and frames per packet,
                // channels, bits per channel
                const size_t field = random() % 7;
                const uint64_t v = fields[random() % std::size(fields)];
                if (field == 0)
                    PutBigEndian(caf, at + 12, v, 8);
                else
                    PutBigEndian(caf, at + 12 + 4 * (1 + field), v, 4);
            }
            else
                caf.erase(at, next - at);
            break;
    }
    return caf;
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
        // Every other case edits the structure, the rest the bytes; some get both.
        std::string bytes = seed;
        if (i >= (int) seeds.size())
        {
            if (i % 2 == 0)
                bytes = MutateChunks(bytes, random);
            if (i % 2 == 1 || i % 6 == 0)
                bytes = MutateText(bytes, random, std::string("caff\0\xFF\x7F data", 12));
        }
        if (! RunOne(bytes, *format))
        {
            std::printf("case %d failed\n", i);
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", cases - failed, failed);
    return failed == 0 ? 0 : 1;
}
