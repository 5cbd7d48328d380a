#pragma once
// Oversampling by a fixed factor for a nonlinear filter: the input is stuffed with zeros and
// low-passed on the high rate, processed there in place, then low-passed again and decimated.
// Both low-passes are eighth-order Butterworth cascades at 0.49 of the base rate. Plain storage
// only (the buffer and the sections are members), so nothing allocates on the audio thread.

#include <cmath>

class BaseOversampling
{
public:
    static constexpr int kSections = 4;

    virtual ~BaseOversampling() = default;
    // Designs both cascades and clears the buffer; the sections keep their states.
    virtual void Prepare(float sampleRate) = 0;
    // buffer[0] := N x and the rest 0, then the buffer through the first cascade.
    virtual void Upsample(float x) = 0;
    // The buffer through the second cascade; its last output.
    virtual float Downsample() = 0;
    virtual float* GetBuffer() = 0;
    virtual int Factor() const = 0;

    // One low-pass section in transposed direct form II.
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float Tick(float x)
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct Cascade
    {
        Section sections[kSections];

        float Tick(float x)
        {
            for (Section& s : sections)
                x = s.Tick(x);
            return x;
        }
        // The Butterworth low-pass at `share` of the rate it runs on.
        void Design(double share);
    };

    // The quality factors of the four sections of an eighth-order Butterworth low-pass.
    static constexpr float kQuality[kSections] = { 0.50979584f, 0.6013458f, 0.8999787f, 2.5629346f };
    // The corner of both cascades, as a share of the base rate.
    static constexpr double kCorner = 0.49;
};

template <int N>
class Oversampling : public BaseOversampling
{
public:
    static_assert(N >= 1);

    void Prepare(float) override
    {
        up.Design(kCorner / N);
        down.Design(kCorner / N);
        for (float& b : buffer)
            b = 0.0f;
    }
    void Upsample(float x) override
    {
        buffer[0] = float(N) * x;
        for (int i = 1; i < N; ++i)
            buffer[i] = 0.0f;
        for (float& b : buffer)
            b = up.Tick(b);
    }
    float Downsample() override
    {
        float y = 0.0f;
        for (const float b : buffer)
            y = down.Tick(b);
        return y;
    }
    float* GetBuffer() override { return buffer; }
    int Factor() const override { return N; }

    const Cascade& UpCascade() const { return up; }
    const Cascade& DownCascade() const { return down; }

private:
    float buffer[N] = {};
    Cascade up, down;
};
