/*
 * Reads the audio of sampler regions into memory and converts it to the output rate. LoadSamples
 * comes first: it copies a region's frames into arrays of a SampleArrays store and shifts the
 * region's positions to match. ResampleRegions then replaces regions whose rate differs with
 * converted ones, whose arrays come from the store it is given. Regions hold plain pointers, so
 * that store must outlive them. A false result means an impossible size or a lack of memory; a
 * region with unusable audio succeeds with a null left pointer.
 */
#include "modules/samplers/SampleLoading.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace
{
// Counts floats, not bytes: 8192 MB allows 1,073,741,824 of them. When the memory size is unknown
// there is no limit.
std::size_t HalfTheMemory()
{
    const int mb = juce::SystemStats::getMemorySizeInMegabytes();
    return mb > 0 ? std::size_t(mb) * (1u << 20) / 2 / sizeof(float) : std::numeric_limits<std::size_t>::max();
}

// Any sample beyond +-1 or not finite: the channel is not usable audio.
bool ChannelIsClean(const float* data, int count)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(data[i]) <= 1.0f))
            return false;
    return true;
}

int32_t ToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Moves positions from file frames to array frames, where frame 0 is the old start: start 1000,
// end 5000 and loop 2000 to 4000 become 0, 4000 and 1000 to 3000.
void RebasePositions(SFZRegionInfo& r, int64_t count)
{
    int64_t start = r.start, end = r.end, loopStart = r.loopStart, loopEnd = r.loopEnd;
    if (loopStart == 0 && loopEnd == 0)
        end -= start;
    else
    {
        // A loop that begins before the region or is not ascending starts at frame 0: with start
        // 1000, a loop of 500 to 3000 becomes 0 to 2000.
        if (loopStart < start || loopStart >= loopEnd)
        {
            loopStart = 0;
            if (loopEnd > start)
                loopEnd -= start;
        }
        else
        {
            loopStart -= start;
            loopEnd -= start;
        }
        if (loopEnd >= 1920000)
        {
            loopStart = 0;
            loopEnd = 48000;
        }
        end -= start;
        loopStart = std::max<int64_t>(loopStart, 0);
    }
    start = 0;
    // A loop start too near the end of the data, or past it, goes back to 0.
    if (loopStart + sampler::paddingFrames >= count)
        loopStart = 0;
    if (loopEnd > count)
        loopEnd = count;
    r.start = ToInt32(start);
    r.end = ToInt32(end);
    r.loopStart = ToInt32(loopStart);
    r.loopEnd = ToInt32(loopEnd);
}

// The second-order Butterworth low pass at fraction f of the rate, in place.
void LowPass(float* x, int count, double f)
{
    const double w = std::tan(M_PI * std::max(f, 0.001));
    const double c = 1.0 / w;
    const double a0 = 1.0 / (1.0 + std::sqrt(2.0) * c + c * c);
    const double a1 = 2.0 * a0 * (1.0 - c * c);
    const double a2 = a0 * (1.0 - std::sqrt(2.0) * c + c * c);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < count; ++n)
    {
        const double in = x[n];
        const double y = a0 * in + 2.0 * a0 * x1 + a0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        // Tiny outputs become exact zeros in the array, but the feedback terms keep their full
        // value.
        x[n] = std::fabs(y) <= 1e-8 ? 0.0f : float(y);
    }
}
} // namespace

SampleArrays::SampleArrays() : limitFloats(HalfTheMemory()) {}

float* SampleArrays::Allocate(std::size_t count)
{
    // Subtracting from the limit, after the first test has shown count fits in it, keeps the sum
    // from wrapping round.
    if (count > limitFloats || floats > limitFloats - count)
        return nullptr;
    float* data = new (std::nothrow) float[count]();
    if (data == nullptr)
        return nullptr;
    try
    {
        // Growing the list can throw. Until it holds the pointer nothing else owns the array, so
        // the handler deletes it.
        arrays.emplace_back(data);
    }
    catch (const std::bad_alloc&)
    {
        delete[] data;
        return nullptr;
    }
    floats += count;
    return data;
}

bool LoadSamples(SFZRegionInfo& region, juce::AudioFormatReader& reader, SampleArrays& store)
{
    if (region.end == 0)
        region.end = ToInt32(reader.lengthInSamples);
    // The loop may run past the end, so the later of the two decides: start 100, end 5000 and loop
    // end 6000 need 5900 frames.
    const int64_t count = int64_t(std::max(region.end, region.loopEnd)) - int64_t(region.start);
    if (count > sampler::longestRegion || count < 0)
        return false;

    const int channels = int(std::min<unsigned int>(reader.numChannels, 2));
    float* left = store.Allocate(std::size_t(count) + sampler::paddingFrames);
    float* right = channels >= 2 ? store.Allocate(std::size_t(count) + sampler::paddingFrames) : nullptr;
    if (left == nullptr || (channels >= 2 && right == nullptr))
        return false;

    region.left = region.right = nullptr;
    region.sampleRate = 0.0f;
    region.frames = 0;
    if (count >= sampler::shortestPlayable && count <= sampler::longestPlayable && channels >= 1)
    {
        float* destination[2] = { left, right };
        if (reader.read(destination, channels, region.start, int(count)))
        {
            const bool leftClean = ChannelIsClean(left, int(count));
            const bool rightClean = right != nullptr && ChannelIsClean(right, int(count));
            region.sampleRate = float(reader.sampleRate);
            // A bad left channel leaves the region without audio; a bad right one is dropped and
            // the left kept.
            if (leftClean)
            {
                region.left = left;
                region.right = rightClean ? right : nullptr;
                region.frames = int32_t(count) + sampler::paddingFrames;
            }
        }
    }
    // Has to follow the read, which still needs the start position in the file.
    RebasePositions(region, count);
    return true;
}

bool ResampleRegion(const SFZRegionInfo& source, int newKeyCentre, float targetRate, SampleArrays& store,
                    SFZRegionInfo& out)
{
    out = source;
    if (!(targetRate >= 10000.0f))
        return true;
    // rho is the number of source frames per output frame: going from 96000 to 48000 Hz at the
    // same key centre gives 2, and position 1000 moves to 500.
    const float rho = float((double(source.sampleRate) / double(targetRate))
                            * std::pow(2.0, double(newKeyCentre - source.keyCentre) / 12.0));
    out.keyCentre = newKeyCentre;
    out.sampleRate = targetRate;
    if (!(rho > 0.0f) || !std::isfinite(rho))
    {
        // A rate no reader should report: nothing sensible to play.
        out.left = out.right = nullptr;
        out.frames = 0;
        return true;
    }
    auto moved = [rho](int32_t x) { return std::floor(double(x) / double(rho) + 0.5); };
    const double newEnd = moved(source.end), newLoopEnd = moved(source.loopEnd);
    const double m = std::max(newEnd, newLoopEnd);
    if (!(m >= 0.0) || m + 1.0 + sampler::paddingFrames > double(std::numeric_limits<int32_t>::max()))
        return false;
    out.start = ToInt32(int64_t(moved(source.start)));
    out.end = ToInt32(int64_t(newEnd));
    out.loopStart = ToInt32(int64_t(moved(source.loopStart)));
    out.loopEnd = ToInt32(int64_t(newLoopEnd));
    // Sized in 64 bits: the interpolator's latency on top of a length near the limit would wrap.
    const double latencyFrames = std::floor(2.0 / double(rho) + 0.5);
    if (!(latencyFrames >= 0.0) || latencyFrames > double(std::numeric_limits<int32_t>::max()))
        return false;
    // The interpolator's output lags by two source frames, which is 2 / rho output frames: 4 at
    // rho 0.5. That many extra are produced and then cut off, so positions still line up.
    const int64_t latency = int64_t(latencyFrames);
    const int64_t kept = int64_t(m) + 1;
    const int64_t produced = latency + kept;
    if (produced > int64_t(std::numeric_limits<int32_t>::max()))
        return false;

    std::vector<float> scratch;
    auto convert = [&](const float* data) -> const float* {
        if (data == nullptr)
            return nullptr;
        float* array = store.Allocate(std::size_t(kept) + sampler::paddingFrames);
        if (array == nullptr)
            return nullptr;
        scratch.assign(std::size_t(produced), 0.0f);
        juce::LagrangeInterpolator interpolator;
        // The bounded form: past the source's frames it reads zeros.
        interpolator.process(double(rho), data, scratch.data(), int(produced), source.frames, 0);
        std::copy(scratch.begin() + latency, scratch.end(), array);
        // Stretching leaves images above the source's old upper limit, which are filtered down:
        // 24000 to 48000 Hz gives rho 0.5 and a cutoff at 0.25 of the new rate, 12000 Hz.
        if (rho < 0.9f)
            LowPass(array, std::clamp(out.end, 0, int(kept)), 0.5 * double(rho));
        return array;
    };
    try
    {
        out.left = convert(source.left);
        out.right = convert(source.right);
    }
    catch (const std::exception&) // bad_alloc, and length_error from a size no vector takes
    {
        return false;
    }
    // convert returns null both for an absent channel and for a failed allocation; only a
    // comparison with the source tells them apart.
    if ((source.left != nullptr && out.left == nullptr) || (source.right != nullptr && out.right == nullptr))
        return false;
    out.frames = out.left != nullptr ? int32_t(kept) + sampler::paddingFrames : 0;
    return true;
}

bool ResampleRegions(std::vector<SFZRegionInfo>& regions, float targetRate, SampleArrays& store)
{
    const double target = std::floor(double(targetRate) + 0.5);
    for (auto& region : regions)
    {
        // Rates are compared as whole numbers, so 44100.2 counts as 44100.
        if (region.left == nullptr || std::floor(double(region.sampleRate) + 0.5) == target)
            continue;
        SFZRegionInfo converted;
        if (!ResampleRegion(region, region.keyCentre, targetRate, store, converted))
            return false;
        // Assigned only after success, so a failure leaves this region as it was, while earlier
        // ones stay converted. The replaced arrays remain in their store.
        region = converted;
    }
    return true;
}
