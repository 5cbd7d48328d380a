#pragma once
// The pictures of a video file, one after another: libavformat's demuxer (LibavInput) and
// libavcodec's decoder for the first picture track, each picture converted by libswscale into
// 32-bit pixels (0xAARRGGBB words, rows top down) with its presentation time. Pictures larger than
// kMostPixels, or a file without a picture track, give none.

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
class InputStream;
}

struct VideoPicture
{
    int width = 0, height = 0;
    double seconds = 0.0; // when it is due, from the start of the file
    std::vector<uint32_t> pixels;
};

class VideoPictureDecoder
{
public:
    static constexpr int kMostPixels = 3840 * 2160;

    // Reads the stream, which must outlive the decoder.
    explicit VideoPictureDecoder(juce::InputStream& stream);
    ~VideoPictureDecoder();
    VideoPictureDecoder(const VideoPictureDecoder&) = delete;
    VideoPictureDecoder& operator=(const VideoPictureDecoder&) = delete;

    bool IsOpen() const;
    // The next picture into out; false at the end of the track (or where it is damaged beyond use).
    bool Next(VideoPicture& out);
    // Back to the last key picture at or before seconds; the pictures before seconds follow.
    bool SeekTo(double seconds);

private:
    struct State;
    std::unique_ptr<State> state;
};
