#pragma once
// A comb filter on a circular line of fixed capacity with an integer delay D, blend b, feedback f
// and feed-forward a: w[n] = x[n] + f·w[n−D], y[n] = b·w[n] + a·w[n−D]. Changing D keeps the
// history. The setters clamp (D to 1..capacity − 1, |f| below 1), so nothing set on the audio
// thread can fail. Only the constructor allocates.

#include <vector>

class FixedCombLine
{
public:
    static constexpr float kLargestFeedback = 0.999f;

    explicit FixedCombLine(int capacity);

    void SetDelay(int samples) noexcept;
    void SetBlend(float b) noexcept { blend = b; }
    void SetFeedback(float f) noexcept;
    void SetFeedforward(float a) noexcept { feedforward = a; }
    // All samples 0, write position 0.
    void Clear() noexcept;

    // out may equal in.
    void Process(const float* in, float* out, int n) noexcept;

    int GetCapacity() const noexcept { return int(line.size()); }
    int GetDelay() const noexcept { return delay; }
    float GetFeedback() const noexcept { return feedback; }
    float GetFeedforward() const noexcept { return feedforward; }
    float GetBlend() const noexcept { return blend; }

private:
    std::vector<float> line;
    int position = 0;
    int delay = 1;
    float blend = 0.0f, feedback = 0.0f, feedforward = 1.0f;
};
