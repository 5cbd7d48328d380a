/*
 * Feeds hops to an engine that exists only after a positive sample rate was set; until then a hop
 * returns without effect. The buffer overload sums to mono and calls the pointer overload, which
 * pads the hop, runs the engine, picks up its three output pointers and scans the medium spectrum
 * for the peak. Those pointers belong to the engine and share its lifetime. The level conversions
 * depend on floorDB alone and work without an engine.
 */
#include "tracker/frontend/DFTModule.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/VoderirFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kPeakScanEnd = 511;   // last bin of the peak-level scan
} // namespace

DFTModule::DFTModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 0), ownFrame(std::make_unique<VoderirFrame>()) {}

DFTModule::DFTModule(ModuleAPI& moduleApi, PanelTexturesOnly)
    : VoderirModule(moduleApi, 0, PanelTexturesOnly {}), ownFrame(std::make_unique<VoderirFrame>())
{
}

DFTModule::~DFTModule() = default;

void DFTModule::SetSampleRate(bool, int sampleRateHz, int blockSize) { SetSampleRate(sampleRateHz, blockSize); }

const VoderirFrame* DFTModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame*)
{
    float mono[kMaxSignalSamples];
    audio.SumToMono(mono);
    ProcessAudio(mono, std::clamp(int(audio.count), 0, kMaxSignalSamples));
    return ownFrame.get();
}

void DFTModule::PaintBackground(const std::string&) {}

void DFTModule::DrawControls(const Sprite&, MouseState&, RenderComponent&) {}

PanelAppearance DFTModule::Apperance()
{
    PanelAppearance a;
    a.width = 2.0f;
    a.variant = 1;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}

void DFTModule::SetSampleRate(int sampleRateHz, int /*blockSize*/)
{
    // The pointers would dangle once the engine they point into is replaced.
    spectra = DFTSpectra{};
    if (sampleRateHz <= 0)
    {
        engine.reset();
        sampleRate = 0.0;
        return;
    }
    // Built completely before the old engine is released, so a throwing constructor leaves that
    // one in place.
    auto fresh = std::make_unique<DFTEngine>();
    engine = std::move(fresh);
    sampleRate = static_cast<double>(sampleRateHz);
    // The bin nearest 70 Hz: at 48000 Hz, 70 * 4096 / 48000 = 5.97 gives bin 6. At very low rates
    // the start becomes 512, which leaves the scan empty and the peak at its -100 dB floor.
    const double start = std::round(70.0 * DFTEngine::kTransformSize / sampleRate);
    peakScanStart = start > kPeakScanEnd ? kPeakScanEnd + 1 : static_cast<int>(start);
}

void DFTModule::ProcessAudio(const float* samples, int count)
{
    if (engine == nullptr)
        return;
    float mono[kHopLength];
    const int used = samples == nullptr ? 0 : std::clamp(count, 0, kHopLength);
    if (used > 0)
        std::memcpy(mono, samples, sizeof(float) * static_cast<size_t>(used));
    std::fill(mono + used, mono + kHopLength, 0.0f);
    engine->ProcessHop(mono);

    // These indices must be among the engine's selected ones; any other yields null, which the
    // scan below would dereference.
    spectra.longSpectrum = engine->Output(10);
    spectra.mediumSpectrum = engine->Output(6);
    spectra.shortSpectrum = engine->Output(2);

    float largest = 0.0f;
    for (int k = peakScanStart; k <= kPeakScanEnd; ++k)
        if (spectra.mediumSpectrum[k] > largest)
            largest = spectra.mediumSpectrum[k];
    peakLevelDB.store(GainToDB(largest, -100.0f), std::memory_order_relaxed);
}

double DFTModule::GainToLevel(double gain) const
{
    return Scale().Level(gain);
}

DFTModule::LevelScale DFTModule::Scale() const
{
    // A floor of -80 dB is a gain of 0.0001; a gain of 0.01 (-40 dB) then has level 0.5.
    return {floorDB, std::pow(10.0, floorDB / 20.0)};
}

double DFTModule::FloorDBToGain(double dbAboveFloor) const
{
    // With the floor at -80, 20 dB above it is -60 dB, a gain of 0.001.
    return DBToGain(static_cast<float>(dbAboveFloor + floorDB), -100.0f);
}

double DFTModule::DBSpanToLevel(double db) const
{
    // With the floor at -80, a span of 8 dB is 0.1 of the level range.
    return db / -floorDB;
}
