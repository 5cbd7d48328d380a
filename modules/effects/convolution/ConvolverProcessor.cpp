/*
 * Convolves audio blocks with a response through up to two Convolvers and scales the result by one
 * shared gain. prepareToPlay does the allocating: it sizes the work buffers, then BuildConvolvers
 * resamples the response and sets up the convolvers. processBlock cuts a block into pieces that
 * fit those buffers, and ProcessPiece cleans, convolves and overwrites each piece. Sample rate,
 * channel counts and the offline mode come from the base class, so they have to be set before
 * preparing.
 */
#include "modules/effects/convolution/ConvolverProcessor.h"

#include "modules/effects/convolution/FloatBuffer.h"

#include <algorithm>
#include <cmath>

ConvolverProcessor::ConvolverProcessor(const juce::AudioBuffer<float>* r, int rate)
    : response(r), responseRate(rate), work(2, 0)
{
}

ConvolverProcessor::~ConvolverProcessor()
{
    releaseResources();
    convolvers.clear(); // each convolver stops its thread
}

void ConvolverProcessor::releaseResources()
{
    work.setSize(1, 0);
    scratch.clear();
    scratch.shrink_to_fit();
    for (auto* v : { &mono, &cleanLeft, &cleanRight })
    {
        v->clear();
        v->shrink_to_fit();
    }
    // With 0 here processBlock outputs silence. It would otherwise index the emptied buffers and
    // step its loop by 0.
    preparedBlock = 0;
}

void ConvolverProcessor::prepareToPlay(double, int blockSize)
{
    releaseResources();
    const int b = std::max(blockSize, 1);
    {
        const juce::ScopedLock sl(lock);
        // Rounds the block size up to a power of two: 480 becomes 512, while 512 and 1 stay as
        // they are.
        size_t head = 1;
        while (head < size_t(b))
            head <<= 1;
        headBlockSize = head;
        tailBlockSize = kTailBlockSize;
    }
    work.setSize(2, b);
    scratch.assign(size_t(b), 0.0f);
    mono.assign(size_t(b), 0.0f);
    cleanLeft.assign(size_t(b), 0.0f);
    cleanRight.assign(size_t(b), 0.0f);
    preparedBlock = b;
    // Has to follow the block sizes above, which are passed to each convolver's init.
    BuildConvolvers(*this, response, responseRate, convolvers, layout);
}

// Each early return leaves a list that is empty or too short. ProcessPiece checks the count, so a
// missing convolver means a silent channel.
void ConvolverProcessor::BuildConvolvers(ConvolverProcessor& p, const juce::AudioBuffer<float>* r, int rate,
                                         std::vector<std::unique_ptr<Convolver>>& list, int& layout)
{
    list.clear();
    const double sampleRate = p.getSampleRate();
    if (sampleRate < 5000.0)
        return;
    layout = stereoResponse;
    std::vector<FloatBuffer::Ptr> channels;
    for (int k = 0; k < 2; ++k)
    {
        FloatBuffer::Ptr copy = r != nullptr ? FloatBuffer::CopyChannel(*r, k) : nullptr;
        // A one-channel response has no channel 1, so channel 0 is copied again and the layout
        // becomes mono. If channel 0 is missing as well, the check below ends with noResponse.
        if (copy == nullptr && r != nullptr)
        {
            copy = FloatBuffer::CopyChannel(*r, 0);
            layout = monoResponse;
        }
        if (copy == nullptr || rate <= 999)
        {
            layout = noResponse;
            return;
        }
        channels.push_back(copy);
    }
    for (auto& c : channels)
        c = FloatBuffer::Resample(c, double(rate), sampleRate);
    FloatBuffer::PadToLongest(channels);

    // One gain for both channels keeps their balance, and it only lowers the level. Energies of 4
    // and 0.25 give 0.5 and 2, so n becomes 0.5. A silent channel is skipped to avoid dividing by
    // zero.
    double n = 1.0;
    for (const auto& c : channels)
    {
        double energy = 0.0;
        for (float v : c->samples)
            energy += double(v) * double(v);
        if (energy > 0.0)
            n = std::min(n, 1.0 / std::sqrt(energy));
    }
    // The gain falls as the rate rises: with n at 0.5 it is 0.5 at 44100 and 0.25 at 88200.
    p.outputGain = float(44100.0 / sampleRate * double(float(n)));

    for (const auto& c : channels)
    {
        auto conv = std::make_unique<Convolver>();
        if (!c->samples.empty() && !conv->init(p.headBlockSize, p.tailBlockSize, c->samples.data(), c->samples.size()))
            return;
        // setNonRealtime reaches only convolvers that already exist, so a new one is given the
        // mode here.
        conv->SetNonRealtime(p.isNonRealtime());
        list.push_back(std::move(conv));
    }
}

void ConvolverProcessor::setNonRealtime(bool offline) noexcept
{
    // The base class keeps the mode, and BuildConvolvers reads it from there for convolvers made
    // later.
    juce::AudioProcessor::setNonRealtime(offline);
    for (auto& c : convolvers)
        c->SetNonRealtime(offline);
}

uint64_t ConvolverProcessor::LateTailBlocks() const
{
    uint64_t n = 0;
    for (const auto& c : convolvers)
        n += c->lateTailBlocks();
    return n;
}

void ConvolverProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer&)
{
    // Only tries the lock, so the audio thread does not wait while another thread holds it.
    const juce::ScopedTryLock sl(lock);
    const int total = audio.getNumSamples();
    if (!sl.isLocked() || preparedBlock == 0)
    {
        // Not prepared (or being prepared): silence rather than the dry input.
        audio.clear();
        return;
    }
    // With 512 prepared, a block of 1200 samples runs as 512, 512 and 176, so no piece outgrows
    // the work buffers.
    for (int start = 0; start < total; start += preparedBlock)
        ProcessPiece(audio, start, std::min(preparedBlock, total - start));
    if (total == 0)
        ProcessPiece(audio, 0, 0);
}

// Adds to out rather than replacing it, so the caller clears out first. n must not exceed the
// prepared block, which is the size of scratch.
void ConvolverProcessor::Convolve(int k, const float* in, float* out, int n) noexcept
{
    convolvers[size_t(k)]->process(in, scratch.data(), size_t(n));
    juce::FloatVectorOperations::addWithMultiply(out, scratch.data(), outputGain, n);
}

// Keeps a state from piece to piece. One differing sample clears it at once; it is set again only
// by a piece that matches throughout and is not all zeros. Silence alone therefore leaves it as it
// was.
void ConvolverProcessor::UpdateInputsIdentical(const float* left, const float* right, int n, bool twoChannels) noexcept
{
    if (inputsIdentical)
    {
        if (!twoChannels || n <= 0)
            return;
        for (int i = 0; i < n; ++i)
            if (!(left[i] == right[i]))
            {
                inputsIdentical = false;
                return;
            }
        return;
    }
    if (!twoChannels || n < 1)
        return;
    bool anyNonZero = false;
    for (int i = 0; i < n; ++i)
    {
        if (!(left[i] == right[i]))
            return;
        anyNonZero = anyNonZero || right[i] != 0.0f;
    }
    inputsIdentical = anyNonZero;
}

void ConvolverProcessor::ProcessPiece(juce::AudioBuffer<float>& audio, int start, int n) noexcept
{
    const int I = getChannelCountOfBus(true, 0);
    const int O = getChannelCountOfBus(false, 0);
    const int channels = audio.getNumChannels();
    if (channels == 0)
        return;
    const bool twoChannels = channels >= 2;
    // One NaN or infinity would stay in a convolver's history for the whole response.
    const auto clean = [n](const float* from, std::vector<float>& to) {
        for (int i = 0; i < n; ++i)
            to[size_t(i)] = std::isfinite(from[i]) ? from[i] : 0.0f;
        return to.data();
    };
    const float* left = clean(audio.getReadPointer(0, start), cleanLeft);
    // With a single input, right is the same pointer as left, so the later code needs no special
    // case.
    const float* right = (I == 1 || !twoChannels) ? left : clean(audio.getReadPointer(1, start), cleanRight);
    // Needed because Convolve adds to these channels, and because a channel without a convolver
    // must come out silent.
    work.clear();
    float* w0 = work.getWritePointer(0);
    float* w1 = work.getWritePointer(1);
    const int count = int(convolvers.size());

    if (layout == stereoResponse)
    {
        // Two different responses share one input, the mean of both sides: 0.8 and 0.2 give 0.5.
        for (int i = 0; i < n; ++i)
            mono[size_t(i)] = (left[i] + right[i]) * 0.5f;
        if (count > 0 && O > 0 && I > 0)
            Convolve(0, mono.data(), w0, n);
        if (count > 1 && O > 1 && I > 1)
            Convolve(1, mono.data(), w1, n);
    }
    else if (layout == monoResponse)
    {
        UpdateInputsIdentical(left, right, n, twoChannels);
        const bool first = count > 0 && O > 0 && I > 0;
        if (first)
            Convolve(0, left, w0, n);
        // Equal inputs through equal responses give equal outputs, so the left result is copied
        // and the second convolution is saved.
        if (inputsIdentical)
        {
            if (first)
                juce::FloatVectorOperations::copy(w1, w0, n);
        }
        else if (count > 1 && O > 1 && I > 1)
        {
            Convolve(1, right, w1, n);
        }
    }

    if (O >= 1 && n > 0)
    {
        audio.copyFrom(0, start, work, 0, 0, n);
        if (O > 1 && channels > 1)
            audio.copyFrom(1, start, work, 1, 0, n);
    }
    for (int ch = std::max(I, 0); ch < std::min(O, channels); ++ch)
        audio.clear(ch, start, n);
}
