/*
 * Turns one drive knob into a boost ahead of a clipping chain and a make-up gain behind it.
 * SetSampleRate builds the chain; until then ProcessAudio leaves the audio untouched. For each
 * block ProcessAudio derives both gains, gathers the channels of the signal kind and passes them
 * to Run, which works in place, then applies the make-up gain. The smoothed drive and the last
 * channel count carry over between blocks. The drawing methods read modulations, while the audio
 * step reads processModulations.
 */
#include "modules/effects/OverdriveModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr VoderirModule::ParameterKey kSavedDrive[] = { { "drive", OverdriveModule::kDrive } };
constexpr int kCategory = 1;
constexpr int kDriveFlags = 3;

float DriveKnob(double v)
{
    const float x = float(v);
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; // NaN reads as 0
}

// Non-finite samples would stay in the oversamplers' filters for good.
void ScrubNonFinite(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

void Scale(float* samples, int count, float gain) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] *= gain;
}
}

OverdriveModule::OverdriveModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, kCategory)
{
    if (modulations != nullptr)
    {
        // The defaults are set before RestoreState runs, so that a saved knob value can replace
        // them.
        modulations[kDrive].SetValue(kDefaultDrive);
        modulations[1].SetValue(0.38);
    }
    api.SetParameterFlags(0, kDrive, kDriveFlags);
    RestoreState(data);
}

bool OverdriveModule::Save(ByteBuffer& writer, FileTree*) { return SaveParameters(writer, kSavedDrive, 1); }

bool OverdriveModule::Load(const LoadData& data) { return LoadParameters(data, kSavedDrive, 1); }

OverdriveModule::~OverdriveModule() = default;

void OverdriveModule::PaintBackground(const std::string&) {}

void OverdriveModule::SetSampleRate(bool, int rate, int)
{
    // Built here, on the installing thread, for every layout a block can bring; the audio step
    // only clears the history when the channel count changes.
    sampleRate = double(rate);
    if (chain == nullptr || chain->GetSampleRate() != sampleRate)
    {
        auto next = std::make_unique<DriveChain>(DriveChain::kMaxChannels);
        next->Prepare(sampleRate > 0.0 ? sampleRate : 44100.0, DriveChain::kMaxSamples);
        chain = std::move(next);
        // ChannelsOf never returns -1, so the next block is sure to reset the new chain and record
        // its own channel count.
        runChannels = -1;
    }
}

int OverdriveModule::ChannelsOf(int kind)
{
    switch (kind)
    {
        case Mono: return 1;
        case Stereo: return 2;
        case Vector: return 8;
        case Lanes: return 8;
        case Reserved:
        case Spectral: return 1;
        default: return 0;
    }
}

// Cleans and boosts each channel, then clips them all together. The results land in the same
// arrays, so the caller must still apply the make-up gain. The boost is constant within a block.
void OverdriveModule::Run(float* const* channels, int n, int count) noexcept
{
    const float b = float(smoothedDrive);
    for (int k = 0; k < n; ++k)
    {
        ScrubNonFinite(channels[k], count);
        Scale(channels[k], count, b);
    }
    chain->Process(channels, n, count);
}

const VoderirFrame* OverdriveModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (chain == nullptr)
        return frame;
    const int n = ChannelsOf(audio.kind);
    if (n != runChannels)
    {
        // The filter history belongs to the previous layout's channels. Vector and Lanes both
        // count as 8, so a change between those two keeps the history.
        chain->Reset();
        runChannels = n;
    }

    const float v = processModulations != nullptr ? DriveKnob(processModulations[kDrive].Value()) : kDefaultDrive;
    const float target = DBToGain(40.0f * v, -100.0f);
    // Moves 5% of the way to the target once per block, so a knob jump is spread over many blocks
    // and the speed depends on the block length.
    smoothedDrive = 0.95 * smoothedDrive + 0.05 * double(target);
    // For small drives tanh(x) is close to x, so drive times make-up stays near 1, even while the
    // drive still climbs from its initial 0. A drive of 10 gives 0.05 / tanh(0.5), about 0.108, so
    // quiet input comes out about 1.08 times as loud; a drive of 100 gives about 0.05, five times
    // as loud.
    makeUp = 0.05 / std::tanh(0.05 * smoothedDrive);
    const float c = float(makeUp);
    const auto clampCount = [](int32_t count) { return std::clamp(int(count), 0, kMaxSignalSamples); };

    switch (audio.kind)
    {
        case Mono:
        {
            auto* mono = static_cast<MonoBlock*>(audio.payload);
            const int count = clampCount(mono->count);
            float* channels[] = { mono->samples };
            Run(channels, 1, count);
            Scale(mono->samples, count, c);
            break;
        }
        case Stereo:
        {
            StereoBlock* stereo = audio.AsStereo();
            const int count = clampCount(stereo->count);
            float* channels[] = { stereo->left, stereo->right };
            Run(channels, 2, count);
            Scale(stereo->left, count, c);
            Scale(stereo->right, count, c);
            break;
        }
        case Vector:
        {
            auto* vector = static_cast<VectorBlock*>(audio.payload);
            const int count = clampCount(vector->count);
            float* channels[DriveChain::kMaxChannels];
            // The vector layout stores four channels side by side per sample, but the chain wants
            // one array per channel, so the samples are copied out here and back after Run.
            // Channel 5, for example, is groupB[i][1]. Each scratch lane holds
            // DriveChain::kMaxSamples values, which the clamped count must not exceed.
            for (int k = 0; k < DriveChain::kMaxChannels; ++k)
            {
                channels[k] = vectorLanes[k];
                for (int i = 0; i < count; ++i)
                    vectorLanes[k][i] = k < 4 ? vector->groupA[i][k] : vector->groupB[i][k - 4];
            }
            Run(channels, DriveChain::kMaxChannels, count);
            for (int k = 0; k < DriveChain::kMaxChannels; ++k)
                for (int i = 0; i < count; ++i)
                    (k < 4 ? vector->groupA[i][k] : vector->groupB[i][k - 4]) = vectorLanes[k][i] * c;
            break;
        }
        case Lanes:
        {
            LaneBlock* lanes = audio.AsLanes();
            const int count = clampCount(lanes->count);
            float* channels[DriveChain::kMaxChannels];
            for (int k = 0; k < 4; ++k)
            {
                channels[2 * k] = lanes->blocks[k].left;
                channels[2 * k + 1] = lanes->blocks[k].right;
            }
            Run(channels, DriveChain::kMaxChannels, count);
            lanes->ApplyGain(c);
            break;
        }
        default:
            break;
    }
    return frame;
}

void OverdriveModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (modulations == nullptr)
        return;
    const Sprite knob = MakeSprite(parent, Bounds { 0.0f, 0.33f, 1.0f, 0.28f }, 1.0f);
    api.Knob(knob, kDrive, modulations[kDrive], mouse);
    if (parameterTextures[kDrive] != nullptr)
        DrawSprite(knob, parameterTextures[kDrive], float(modulations[kDrive].Value()));
    api.RegisterWidget(0, kDrive, knob);
}

std::string OverdriveModule::ValueText(float v)
{
    char text[16];
    // Halves round away from zero: 0.3125 is 12.5 dB and reads "13dB". DriveKnob limits the number
    // to 0 to 40, so the text fits the buffer.
    std::snprintf(text, sizeof(text), "%ddB", int(std::lround(40.0f * DriveKnob(v))));
    return text;
}

SteppedFace OverdriveModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    face.kind = ParameterFace::knobLabel;
    face.caption = "DRIVE";
    face.captioned = true;
    // Without a value of its own to show, or with a cable in the knob, the face stays the plain
    // "DRIVE" label. The index is not consulted, so DrawParameter filters out other parameters
    // first.
    if (modulations == nullptr || modulations[kDrive].IsCable())
        return face;
    const float v = float(modulations[kDrive].Value());
    face.kind = ParameterFace::valueLabel;
    face.value = v;
    face.highest = 1.0f;
    face.text = ValueText(v);
    (void) i;
    return face;
}

void OverdriveModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i != kDrive)
    {
        VoderirModule::DrawParameter(i, tex, focused);
        return;
    }
    DrawSteppedFace(tex, Describe(i, focused), Style());
}
