/*
 * Decodes a JPEG from memory into an RGB image through libjpeg, turning its fatal errors into a
 * plain failure. DecodeJpeg checks the signature, DecodeGuarded installs the handlers and sets the
 * jump point, and Decode reads the rows into a heap buffer that is copied to the image at the end.
 * The callbacks reach the shared Decoder through client_data. A warning does not stop the decoding
 * but still makes the result count as damaged.
 */
#include "modules/framework/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace
{
// Everything the decoder touches lives here, on the heap, so that nothing local changes between
// the jump point and a jump back to it.
struct Decoder
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf jump {};
    bool damaged = false;
    std::vector<uint8_t> pixels;
};

Decoder& Of(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }

// libjpeg requires that error_exit does not return. The jump skips destructors, so Decode must
// hold no local that needs one during a library call.
void OnError(j_common_ptr info) { std::longjmp(Of(info).jump, 1); }
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0) // a warning: the data is damaged (cut short, corrupt)
        Of(info).damaged = true;
}
void OnOutput(j_common_ptr) {}

// The decoding itself, apart from the jump point; false when the file is refused.
bool Decode(Decoder& d, const uint8_t* bytes, size_t size, int largestSide)
{
    jpeg_mem_src(&d.info, bytes, (unsigned long) size);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Checked after the header and before decompression starts, so the pixel buffer is never
    // allocated for an oversized image.
    if (d.info.image_width == 0 || d.info.image_height == 0 || d.info.image_width > JDIMENSION(largestSide)
        || d.info.image_height > JDIMENSION(largestSide))
        return false;
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 3)
        return false;
    const size_t stride = size_t(d.info.output_width) * 3;
    d.pixels.resize(stride * d.info.output_height);
    while (d.info.output_scanline < d.info.output_height)
    {
        JSAMPROW row = d.pixels.data() + size_t(d.info.output_scanline) * stride;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&d.info);
    // Tested last, since a warning can come as late as the finishing call.
    return ! d.damaged;
}

bool DecodeGuarded(Decoder& d, const uint8_t* bytes, size_t size, int largestSide)
{
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = OnError;
    d.errors.emit_message = OnMessage;
    d.errors.output_message = OnOutput;
    // Set before the create call, which can already report an error and which keeps err and
    // client_data when it clears the struct.
    d.info.client_data = &d;
    if (setjmp(d.jump) != 0)
    {
        // Works even if creation failed early: info starts zeroed, and libjpeg releases nothing
        // when no memory manager is set.
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    const bool ok = Decode(d, bytes, size, largestSide);
    jpeg_destroy_decompress(&d.info);
    return ok;
}
} // namespace

bool IsJpegSignature(const uint8_t* bytes, size_t size) noexcept
{
    return bytes != nullptr && size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

juce::Image DecodeJpeg(const uint8_t* bytes, size_t size, int largestSide)
{
    if (! IsJpegSignature(bytes, size))
        return {};
    auto d = std::make_unique<Decoder>();
    if (! DecodeGuarded(*d, bytes, size, largestSide))
        return {};
    const int width = int(d->info.output_width), height = int(d->info.output_height);
    juce::Image image(juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = d->pixels.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x)
            out.setPixelColour(x, y, juce::Colour(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    return image;
}
