/*
 * Converts between a stereo sample in memory and its little-endian bytes. Reading takes the header
 * and then both channels through one shared offset, which moves only past bytes already checked;
 * writing appends the same fields in the same order.
 */
#include "modules/samplers/StereoSampleFile.h"

#include <cstring>

namespace stereo_file
{
// Little-endian fields, whatever the machine's byte order.
int32_t ReadInt(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting, since shifting into the sign bit of an
    // int is not portable. Bytes 02 01 00 00 give 258.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t(ReadInt(p));
    float f;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void AppendInt(std::vector<uint8_t>& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(u >> shift));
}

void AppendFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    AppendInt(out, int32_t(bits));
}

// One channel at offset: its count and its floats. False when either runs past the bytes.
bool ReadChannel(const uint8_t* data, std::size_t size, std::size_t& offset, std::vector<float>& out,
                 std::string& error, const char* name)
{
    // offset must not exceed size, or this unsigned subtraction would wrap. The caller starts at 8
    // with at least 8 bytes, and each advance below is checked first.
    if (size - offset < 4)
        return error = std::string("the ") + name + " sample count is cut short", false;
    const int32_t count = ReadInt(data + offset);
    offset += 4;
    // Must come before the cast to size_t, which would turn -1 into a huge count.
    if (count < 0)
        return error = std::string("the ") + name + " sample count " + std::to_string(count) + " is negative", false;
    // Dividing the remaining bytes avoids an overflow in 4 * count, and checking before the resize
    // keeps a bad count from allocating memory. With 10 bytes left, at most 2 samples pass.
    if (std::size_t(count) > (size - offset) / 4)
        return error = std::string("the ") + name + " channel holds " + std::to_string(count)
                       + " samples but the file ends before them", false;
    out.resize(std::size_t(count));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = ReadFloat(data + offset + 4 * i);
    offset += 4 * std::size_t(count);
    return true;
}
} // namespace stereo_file


std::string ReadStereoSample(const uint8_t* data, std::size_t size, StereoSample& out)
{
    out = StereoSample {};
    if (data == nullptr || size < 8)
        return "the header is cut short";
    // Filled locally and moved to out only when both channels are read, so a failure in the right
    // channel does not leave half a sample behind.
    StereoSample sample;
    sample.note = stereo_file::ReadInt(data);
    sample.strike = stereo_file::ReadInt(data + 4);
    std::size_t offset = 8;
    std::string error;
    // The right channel starts where the left one ended, so the order of these calls matters; if
    // the left fails, the right is not tried.
    if (!stereo_file::ReadChannel(data, size, offset, sample.left, error, "left")
        || !stereo_file::ReadChannel(data, size, offset, sample.right, error, "right"))
        return error;
    sample.frames = int32_t(sample.left.size());
    out = std::move(sample);
    return {};
}

std::vector<uint8_t> WriteStereoSample(const StereoSample& sample)
{
    std::vector<uint8_t> out;
    // 16 bytes cover the note, the strike and the two counts.
    out.reserve(16 + 4 * (sample.left.size() + sample.right.size()));
    stereo_file::AppendInt(out, sample.note);
    stereo_file::AppendInt(out, sample.strike);
    // The count comes from the vector, not from sample.frames, so it matches the floats that
    // follow.
    stereo_file::AppendInt(out, int32_t(sample.left.size()));
    for (float f : sample.left)
        stereo_file::AppendFloat(out, f);
    stereo_file::AppendInt(out, int32_t(sample.right.size()));
    for (float f : sample.right)
        stereo_file::AppendFloat(out, f);
    return out;
}
