#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// A zero-filled float array whose data starts on a 16-byte boundary, as the transforms'
// vector code wants. It owns its storage and cannot be copied.
class AlignedFloatBuffer
{
public:
    explicit AlignedFloatBuffer(uint32_t count);

    AlignedFloatBuffer(const AlignedFloatBuffer&) = delete;
    AlignedFloatBuffer& operator=(const AlignedFloatBuffer&) = delete;

    float* data() noexcept { return aligned; }
    const float* data() const noexcept { return aligned; }
    float& operator[](size_t i) noexcept { return aligned[i]; }
    const float& operator[](size_t i) const noexcept { return aligned[i]; }

    // Number of floats.
    const uint32_t count;

private:
    // count + 16 floats, so that the aligned start always leaves room for count values.
    std::unique_ptr<float[]> raw;
    float* aligned = nullptr;
};
