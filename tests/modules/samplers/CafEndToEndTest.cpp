// CAF files through the program's own engine, and a consolidated instrument found in the user data
// folder and played by the voice renderer.
#include "app/St2AudioProcessor.h"
#include "app/UserDataFolder.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/samplers/SampleVoice.h"
#include "modules/samplers/formats/ConsolidatedInstrument.h"
#include "ConsolidatedFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double kRate = 44100.0;

void WriteCafShorts(const std::string& path, const std::vector<short>& interleaved, int channels)
{
    SF_INFO info {};
    info.samplerate = (int) kRate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_short(file, interleaved.data(), (sf_count_t) interleaved.size() / channels);
    sf_close(file);
}

// Frequency by rising zero crossings, interpolated between frames.
double MeasuredHz(const std::vector<float>& x, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

struct Player
{
    Player()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    }
    juce::AudioFormatManager& Formats() { return processor->GetInterface().GetEngine().GetAudioFormatManager(); }
    std::unique_ptr<St2AudioProcessor> processor;
};
} // namespace

TEST(CafEndToEnd, TheEngineReadsCafFilesSampleForSample)
{
    ScratchFolder scratch;
    Player player;
    const int frames = 70001;
    std::vector<short> shorts((size_t) frames * 2);
    for (size_t i = 0; i < shorts.size(); ++i)
        shorts[i] = (short) ((int) (i * 7919 % 65536) - 32768);
    WriteCafShorts(scratch.Path("stereo.caf"), shorts, 2);
    const auto mono = Tone(441.0, kRate, (size_t) frames, 0.9);
    WriteCaf(scratch.Path("mono.caf"), { mono }, (int) kRate, SF_FORMAT_FLOAT);

    for (const bool stereo : { true, false })
    {
        SCOPED_TRACE(stereo);
        std::unique_ptr<juce::AudioFormatReader> reader(
            player.Formats().createReaderFor(juce::File(scratch.Path(stereo ? "stereo.caf" : "mono.caf"))));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->getFormatName(), "CAF file");
        EXPECT_EQ(reader->numChannels, stereo ? 2u : 1u);
        EXPECT_EQ(reader->lengthInSamples, frames);
        EXPECT_EQ(reader->sampleRate, kRate);
        // Forwards, backwards and across the end.
        for (const int start : { 30000, 0, 12345, frames - 100 })
        {
            juce::AudioBuffer<float> buffer(2, 4096);
            ASSERT_TRUE(reader->read(&buffer, 0, 4096, start, true, true));
            for (int i = 0; i < 4096; ++i)
                for (int c = 0; c < (stereo ? 2 : 1); ++c)
                {
                    const size_t frame = (size_t) (start + i);
                    const float expected = frame >= (size_t) frames ? 0.0f
                                           : stereo ? (float) shorts[frame * 2 + (size_t) c] / 32768.0f
                                                    : mono[frame];
                    ASSERT_EQ(buffer.getSample(c, i), expected) << start + i << " " << c;
                }
        }
    }

    // A cut file promises no more frames than it holds; other streams are not the CAF format's.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(scratch.Path("mono.caf")).loadFileAsData(bytes));
    juce::File(scratch.Path("cut.caf")).replaceWithData(bytes.getData(), bytes.getSize() / 2);
    std::unique_ptr<juce::AudioFormatReader> cut(player.Formats().createReaderFor(juce::File(scratch.Path("cut.caf"))));
    if (cut != nullptr)
    {
        EXPECT_LE(cut->lengthInSamples, (juce::int64) bytes.getSize() / 8);
    }
    auto* caf = player.Formats().findFormatForFileExtension(".caf");
    ASSERT_NE(caf, nullptr);
    // After the basic formats, before the MP3 reader and its frame search.
    auto place = [&](const char* extension) {
        auto* format = player.Formats().findFormatForFileExtension(extension);
        for (int i = 0; i < player.Formats().getNumKnownFormats(); ++i)
            if (player.Formats().getKnownFormat(i) == format)
                return i;
        return -1;
    };
    EXPECT_GT(place(".caf"), place(".wav"));
    EXPECT_GT(place(".wav"), -1);
    EXPECT_LT(place(".caf"), place(".mp3"));
    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(new juce::MemoryOutputStream(wav, false), kRate, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        const float* channel = mono.data();
        writer->writeFromFloatArrays(&channel, 1, 1000);
    }
    EXPECT_EQ(caf->createReaderFor(new juce::MemoryInputStream(wav, false), true), nullptr);
}

TEST(CafEndToEnd, AConsolidatedInstrumentInTheDataFolderPlaysItsTones)
{
    Player player;
    ScratchFolder scratch;
    const int64_t frames = 20480 + 140000 + 4096;
    const auto signal = ConsolidatedSignal(kRate, frames);
    const std::string caf = scratch.Path("Steinway Piano_consolidated.caf");
    WriteCaf(caf, { signal }, (int) kRate, SF_FORMAT_FLOAT);
    std::vector<SFZGroupInfo> groups;
    std::atomic<float> progress { 0.0f };
    EXPECT_FALSE(ImportConsolidatedInstrument(caf, FindConsolidatedRegionFolder(), groups, player.Formats(), progress));

    const juce::File lists = juce::File(juce::String(GetUserDataFolder())).getChildFile("Consolidated");
    ASSERT_TRUE(lists.createDirectory().wasOk());
    WriteText(lists.getChildFile("Steinway Piano_consolidated.txt").getFullPathName().toStdString(), ConsolidatedList(signal, kRate));
    const std::string folder = FindConsolidatedRegionFolder();
    EXPECT_EQ(folder, lists.getFullPathName().toStdString() + "/");
    ASSERT_TRUE(ImportConsolidatedInstrument(caf, folder, groups, player.Formats(), progress));

    const auto tones = ConsolidatedTones(kRate);
    const SFZRegionInfo* regions[] = { &groups.at(0).regions.at(0), &groups.at(0).regions.at(1), &groups.at(1).regions.at(0) };
    const int64_t starts[] = { 512, 8192, 20480 };
    const size_t measured[][2] = { { 64, 2048 }, { 64, 2048 }, { 1024, 20000 } };
    for (int t = 0; t < 3; ++t)
    {
        SCOPED_TRACE(t);
        SFZRegionInfo region = *regions[t];
        ASSERT_EQ(region.start, starts[t]);
        // Loaded as a sampler loads a region: its frames from the start, positions rebased.
        std::unique_ptr<juce::AudioFormatReader> reader(player.Formats().createReaderFor(juce::File(region.sample)));
        ASSERT_NE(reader, nullptr);
        const int count = region.end - region.start;
        juce::AudioBuffer<float> data(1, count + 300);
        data.clear();
        ASSERT_TRUE(reader->read(&data, 0, count, region.start, true, false));
        region.left = data.getReadPointer(0);
        region.frames = count + 300;
        region.sampleRate = (float) reader->sampleRate;
        region.end = count;
        region.start = 0;

        SamplerVoiceState voice;
        voice.pitch = (float) region.keyCentre;
        voice.level = 100.0;
        voice.pressure = voice.previousPressure = 1.0;
        voice.brightness = voice.previousBrightness = 1.0;
        std::vector<float> out;
        while (out.size() < measured[t][1])
        {
            StereoBlock block {};
            block.count = 128;
            voice.position = RenderRegion(region, block, voice, kRate, 1.0);
            out.insert(out.end(), block.left, block.left + 128);
        }
        const double hz = MeasuredHz(out, measured[t][0]);
        EXPECT_LT(std::fabs(1200.0 * std::log2(hz / tones[(size_t) t].hz)), 5.0) << hz << " Hz for " << tones[(size_t) t].hz;
    }
}
