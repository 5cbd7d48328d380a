#pragma once
// A note combination: a short list of MIDI pitches, held inline.
#include <initializer_list>

class PitchSet
{
public:
    static constexpr int kCapacity = 8;

    PitchSet() = default;
    PitchSet(std::initializer_list<float> pitches)
    {
        for (float p : pitches)
            push_back(p);
    }

    // Pitches beyond the capacity are dropped.
    bool push_back(float pitch) noexcept
    {
        if (count >= kCapacity)
            return false;
        pitches[count++] = pitch;
        return true;
    }
    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float operator[](int i) const noexcept { return pitches[i]; }
    const float* begin() const noexcept { return pitches; }
    const float* end() const noexcept { return pitches + count; }

    // The float sum of the pitches in order: the key of a set among candidate sets.
    float Sum() const noexcept
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += pitches[i];
        return sum;
    }

private:
    float pitches[kCapacity] = {};
    int count = 0;
};
