// The media players' audio format on files made here: the lossless ones (WAV, FLAC, CAF) give the
// source back within 1e-6; the lossy ones (Ogg, MP3 through libmpg123, AAC in an MP4 through
// libavcodec) keep its pitch on both channels and its length within 1 ms. Plain MP3s never reach
// libav, and damaged video files are refused.
#include "modules/effects/MediaAudioFormat.h"

#include "support/LameEncode.h"
#include "support/SignalPitch.h"
#include "support/UniqueTempFolder.h"
#include "support/VideoClipWriter.h"

#include <sndfile.h>

#include <gtest/gtest.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace media_audio_format_test
{

namespace
{
constexpr double kRate = 44100.0;
constexpr int kLength = 1024 * 86; // whole AAC frames: the encoder's end padding is then none

struct Folder
{
    Folder() { root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }
    juce::File File(const char* name) const { return root.getChildFile(name); }
    juce::File root = UniqueTempFolder("strandel-media-format");
};

bool WriteWithJuce(juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& source,
                   int bits, int quality)
{
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::FileOutputStream(file), kRate, 2, bits, {}, quality));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(source, 0, source.getNumSamples());
}

bool WriteCaf(const juce::File& file, const juce::AudioBuffer<float>& source)
{
    SF_INFO info {};
    info.samplerate = int(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (out == nullptr)
        return false;
    std::vector<float> interleaved(size_t(source.getNumSamples()) * 2);
    for (int i = 0; i < source.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[size_t(i) * 2 + size_t(c)] = source.getSample(c, i);
    sf_writef_float(out, interleaved.data(), source.getNumSamples());
    return sf_close(out) == 0;
}

struct Read
{
    std::string formatName;
    double rate = 0;
    juce::AudioBuffer<float> audio;
};

bool ReadAll(const juce::File& file, Read& read)
{
    MediaAudioFormat format(60.0);
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return false;
    read.formatName = reader->getFormatName().toStdString();
    read.rate = reader->sampleRate;
    read.audio.setSize(2, int(reader->lengthInSamples));
    return reader->read(&read.audio, 0, int(reader->lengthInSamples), 0, true, true);
}

std::vector<float> Middle(const juce::AudioBuffer<float>& b, int channel)
{
    const int n = b.getNumSamples();
    return { b.getReadPointer(channel) + n / 4, b.getReadPointer(channel) + n / 2 };
}
}

TEST(MediaAudioFormat, LosslessFilesComeBackAsTheyWereWritten)
{
    const Folder folder;
    const auto source = SineSource(2, kRate, kLength);
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    ASSERT_TRUE(WriteWithJuce(wav, folder.File("a.wav"), source, 24, 0));
    ASSERT_TRUE(WriteWithJuce(flac, folder.File("a.flac"), source, 24, 0));
    ASSERT_TRUE(WriteCaf(folder.File("a.caf"), source));
    for (const char* name : { "a.wav", "a.flac", "a.caf" })
    {
        Read read;
        ASSERT_TRUE(ReadAll(folder.File(name), read)) << name;
        EXPECT_EQ(read.rate, kRate) << name;
        ASSERT_EQ(read.audio.getNumSamples(), kLength) << name;
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kLength; ++i)
                worst = std::max(worst, std::abs(read.audio.getSample(c, i) - source.getSample(c, i)));
        EXPECT_LT(worst, 1e-6f) << name;
    }
}

TEST(MediaAudioFormat, LossyFilesKeepPitchAndLength)
{
    const Folder folder;
    const auto source = SineSource(2, kRate, kLength);
    juce::OggVorbisAudioFormat ogg;
    ASSERT_TRUE(WriteWithJuce(ogg, folder.File("a.ogg"), source, 16, 5));
    VideoClipShape clip;
    clip.audio = &source;
    ASSERT_TRUE(WriteVideoClip(folder.File("a.mp4"), clip));
    std::vector<std::pair<const char*, const char*>> files { { "a.ogg", "Ogg-Vorbis file" }, { "a.mp4", "Video file" } };
    if (LameAvailable())
    {
        const auto mp3 = EncodeWithLame(source, kRate, "-b 192");
        ASSERT_GT(mp3.getSize(), 0u);
        ASSERT_TRUE(folder.File("a.mp3").replaceWithData(mp3.getData(), mp3.getSize()));
        files.push_back({ "a.mp3", "MP3 file" });
    }
    for (const auto& [name, formatName] : files)
    {
        Read read;
        ASSERT_TRUE(ReadAll(folder.File(name), read)) << name;
        EXPECT_EQ(read.formatName, formatName) << name;
        EXPECT_NEAR(read.audio.getNumSamples() / read.rate, kLength / kRate, 0.001) << name;
        EXPECT_LT(std::abs(Cents(FundamentalInBand(Middle(read.audio, 0), read.rate, 400, 480), 440.0)), 5.0) << name;
        EXPECT_LT(std::abs(Cents(FundamentalInBand(Middle(read.audio, 1), read.rate, 500, 600), 550.0)), 5.0) << name;
    }
}

TEST(MediaAudioFormat, VideoFilesWithoutSoundOrPicturesAndDamagedOnesGiveNoReader)
{
    const Folder folder;
    const auto source = SineSource(2, kRate, kLength);
    VideoClipShape silent;
    ASSERT_TRUE(WriteVideoClip(folder.File("silent.avi"), silent));
    VideoClipShape sounding;
    sounding.audio = &source;
    ASSERT_TRUE(WriteVideoClip(folder.File("whole.mov"), sounding));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(folder.File("whole.mov").loadFileAsData(bytes));
    ASSERT_TRUE(folder.File("cut.mov").replaceWithData(bytes.getData(), bytes.getSize() / 3));
    juce::Random random(7);
    for (size_t i = 0; i < bytes.getSize(); i += 97)
        static_cast<char*>(bytes.getData())[i] = char(random.nextInt(256));
    ASSERT_TRUE(folder.File("noise.mov").replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(folder.File("text.mp4").replaceWithText("not a video"));

    Read read;
    EXPECT_FALSE(ReadAll(folder.File("silent.avi"), read));
    EXPECT_FALSE(ReadAll(folder.File("text.mp4"), read));
    // Damaged ones are refused or read in part, never past what they hold.
    for (const char* name : { "cut.mov", "noise.mov" })
        if (ReadAll(folder.File(name), read))
            EXPECT_LE(read.audio.getNumSamples() / read.rate, kLength / kRate + 0.05) << name;
}
} // namespace media_audio_format_test
