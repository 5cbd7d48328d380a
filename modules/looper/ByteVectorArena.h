#pragma once
// A bump allocator over one fixed block, reserved once: the looper takes the arrays of finished
// notes from it on the audio thread without touching the heap. It is never rewound.

#include <cstdint>
#include <memory>

namespace ByteVector
{
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual int Used() const = 0;
    virtual int Free() const = 0;
    virtual uint8_t* Allocate(int bytes) = 0;
    virtual float* AllocateFloats(int n) = 0;
};

class StackAllocator : public Allocator
{
public:
    explicit StackAllocator(int capacityBytes);

    int Used() const override { return int(cursor - base); }
    int Free() const override { return capacity - Used(); }
    // Null when n is negative or the cursor would reach the capacity (an exact fill fails too).
    uint8_t* Allocate(int bytes) override;
    float* AllocateFloats(int n) override;

private:
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* base;
    uint8_t* cursor;
    int32_t capacity;
};
} // namespace ByteVector
