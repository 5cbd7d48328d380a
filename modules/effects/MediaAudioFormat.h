#pragma once
// The one audio format the media players decode through: the program's format list
// (RegisterAudioFormats: WAV, AIFF, FLAC and Ogg by JUCE, ".caf" by libsndfile, ".mp3" by
// libmpg123) and the audio of video files (CreateVideoAudioFormat), tried in that order on the
// stream except that video files are asked for before the MP3 format. An MP3 never reaches
// libavcodec: the video format takes only files with a picture track.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

class MediaAudioFormat : public juce::AudioFormat
{
public:
    // The longest audio a video file's reader holds (it decodes the track when it is made).
    explicit MediaAudioFormat(double longestVideoSeconds);
    ~MediaAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormat> video;
    std::vector<juce::AudioFormat*> order;
};
