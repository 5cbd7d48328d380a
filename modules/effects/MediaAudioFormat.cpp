#include "modules/effects/MediaAudioFormat.h"

#include "modules/framework/AudioFormatList.h"
#include "platform/VideoAudioFormat.h"

namespace media_audio_format
{
juce::StringArray Extensions()
{
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    juce::StringArray all;
    for (auto* f : formats)
        all.addArray(f->getFileExtensions());
    all.addArray(CreateVideoAudioFormat(0.0)->getFileExtensions());
    all.removeDuplicates(true);
    return all;
}
}

MediaAudioFormat::MediaAudioFormat(double longestVideoSeconds)
    : juce::AudioFormat("Media file", media_audio_format::Extensions()),
      video(CreateVideoAudioFormat(longestVideoSeconds))
{
    RegisterAudioFormats(formats);
    // The MP3 format, last of the list, finds its stream by searching for frames, and finds
    // false ones in the bytes of an MP4: video files are asked for before it. The video format
    // takes only files with a picture track, so an MP3 file still reaches libmpg123 alone.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        if (i == formats.getNumKnownFormats() - 1)
            order.push_back(video.get());
        order.push_back(formats.getKnownFormat(i));
    }
}

MediaAudioFormat::~MediaAudioFormat() = default;

juce::AudioFormatReader* MediaAudioFormat::createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;
    const juce::int64 start = stream->getPosition();
    for (auto* format : order)
    {
        if (!stream->setPosition(start))
            break;
        if (auto* reader = format->createReaderFor(stream, false))
            return reader;
    }
    if (deleteStreamIfOpeningFails)
        delete stream;
    return nullptr;
}
