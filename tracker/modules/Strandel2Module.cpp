#include "tracker/modules/Strandel2Module.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/PanelAppearance.h"
#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"
#include "tracker/frontend/GuitarRecognitionProcessor7.h"
#include "tracker/modules/FrameCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr int kCategory = 8;
constexpr int kDefaultRate = 44100;
constexpr float kHintFloor = 39.67f;
// A hint young enough to start a note must stand out of the spectrum's peaks as a string does
// (noise, or hum's harmonics, before the noise floor has settled on them, read as a note with
// a contrast mostly under this).
constexpr int kHintYoungAge = 4;
constexpr float kHintContrast = 0.55f;
constexpr int kExpressiveVoices = 6;

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}

Strandel2Module::Strandel2Module(ModuleAPI& moduleApi, int kind, bool threadedMode)
    : VoderirModule(moduleApi, kCategory), juce::Thread(juce::String()), moduleKind(kind), threaded(threadedMode)
{
    for (int i = 0; i < 8; ++i)
    {
        shownPitches[i].store(0.0f);
        shownLevels[i].store(0.0f);
        shownAges[i].store(0);
    }
    helpTexture = api.CreateTexture(1);
    const float defaults[][2] = { { kPolyphony, 1.0f },
                                  { kInputGain, Clamp01(api.GetInputGain()) },
                                  { kGate, Clamp01(api.GetGate()) },
                                  { kNoiseFloor, 1.0f } };
    // The edit table only: the processing table is the audio side's, and the commit brings it the defaults.
    if (modulations != nullptr)
        for (const auto& d : defaults)
            modulations[int(d[0])].SetValue(d[1]);
    api.CommitModulations();

    for (VoderirFrame* f : { &dftFrame, &outputFrame, &analysisFrame, &hopResult, &secondaryFrame })
        ReserveFramePairs(*f);

    // The set for the engine's rate, built here on the loading thread.
    int engineRate = 0, engineBlock = 0;
    api.GetSampleRate(engineRate, engineBlock);
    const int rate = engineRate > 0 ? engineRate : kDefaultRate;
    sampleRate.store(rate);
    dft = std::make_unique<DFTModule>(api);
    expressive = std::make_shared<HighwayTrackerModule>(api, dft.get(), kExpressiveVoices);
    noSamples.count = kHop;
    wantedRate.store(rate);
    if (modulations != nullptr)
    {
        polyphonyValue.store(float(modulations[kPolyphony].Value()));
        gateValue.store(float(modulations[kGate].Value()));
    }
    wantedConfiguration.store(ConfigurationFor(polyphonyValue.load()));
    BuildSet();

    api.SetParameterFlags(0, kPolyphony, 3);
    // Idle until prepared; it also builds the sets that hops ask for in single-threaded mode.
    startThread(juce::Thread::Priority::highest);
}

Strandel2Module::~Strandel2Module()
{
    // Nothing the thread uses is released before it has ended.
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

int Strandel2Module::ConfigurationFor(float v) noexcept
{
    const int mode = std::isfinite(v) ? int(std::floor(v * 2.0f + 0.5f)) : 2;
    return mode <= 0 ? kMonophonic : (mode == 1 ? kNoBends : kExpressive);
}

bool Strandel2Module::IsUnderrun(int blockSize, int k, const int (&previous)[3]) noexcept
{
    if (k != 0)
        return false;
    switch (blockSize)
    {
        case 256: return true;
        case 128: return previous[0] == 0;
        case 64: return previous[0] == 0 && previous[1] == 0 && previous[2] == 0;
        default: return false;
    }
}

bool Strandel2Module::Save(ByteBuffer&, FileTree*) { return true; }

void Strandel2Module::BuildSet()
{
    // A hop that began before the set was asked for finishes on the old set; the hop start reads
    // setReady after raising hopInFlight, so once it is down no hop uses the set until it is ready.
    while (hopInFlight.load())
        std::this_thread::yield();
    const int rate = wantedRate.load();
    const int configuration = wantedConfiguration.load();
    if (rate != builtRate.load() || ! dft->IsPrepared())
    {
        dft->SetSampleRate(rate, kHop);
        expressive->SetSampleRate(false, rate, kHop);
    }

    if (rate != builtRate.load() || configuration != builtConfiguration.load())
    {
        const float sensitivity = Clamp01(gateValue.load()) * 0.5f;
        auto mono = std::make_shared<GuitarMonoRecognitionProcessor>(moduleKind, rate);
        mono->SetNoteStateModes(2, 2);
        std::shared_ptr<RecognitionProcessor> nextPrimary, nextSecondary;
        if (configuration == kMonophonic)
            nextPrimary = mono;
        else
        {
            mono->SetSensitivity(sensitivity);
            nextSecondary = mono;
            nextPrimary = std::make_shared<GuitarRecognitionProcessor7>(GuitarTuning::Standard(), rate);
            nextPrimary->SetNoteStateModes(0, 0);
        }
        nextPrimary->SetSensitivity(sensitivity);
        // The old recognizers end here, on this thread.
        hopPrimary.store(nextPrimary.get());
        hopSecondary.store(nextSecondary.get());
        primary.Publish(std::move(nextPrimary));
        secondary.Publish(std::move(nextSecondary));
        analysisFrame = VoderirFrame();
        secondaryFrame = VoderirFrame();
        ReserveFramePairs(analysisFrame);
        ReserveFramePairs(secondaryFrame);
    }
    builtRate.store(rate);
    builtConfiguration.store(configuration);
    setReady.store(true, std::memory_order_release);
}

bool Strandel2Module::WaitUntilSetReady(int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (! setReady.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}

void Strandel2Module::SetSampleRate(bool, int rate, int)
{
    sampleRate.store(rate);
    api.SetTrackingRange(38, 102);
    prepared.store(true);
    // Another rate is built by the module's thread; hops return empty frames until then.
    SelectRecognizers();
}

bool Strandel2Module::SelectRecognizers()
{
    // Sequentially consistent, with hopInFlight: see BuildSet.
    if (! setReady.load())
        return false;
    const int configuration = ConfigurationFor(polyphonyValue.load());
    const int rate = sampleRate.load();
    if (configuration == builtConfiguration.load() && rate == builtRate.load())
        return true;
    wantedConfiguration.store(configuration);
    wantedRate.store(rate);
    setReady.store(false);
    return false;
}

const VoderirFrame* Strandel2Module::TrackHop(SignalBuffer& hop, VoderirFrame*)
{
    if (hop.count != kHop)
    {
        SelectRecognizers();
        return nullptr;
    }
    hop.SumToMono(hopSamples);
    return TrackHop(hopSamples, kHop);
}

const VoderirFrame* Strandel2Module::TrackHop(const float* mono, int count)
{
    struct InFlight
    {
        std::atomic<bool>& flag;
        explicit InFlight(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        ~InFlight() { flag.store(false); }
    } const inFlight(hopInFlight);
    if (! SelectRecognizers())
    {
        shownCount.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    if (count != kHop)
        return nullptr;
    const int rate = builtRate.load();
    analysisFrame.durationInMs = float(kHop) / float(rate) * 1000.0f;

    const ModulationDesc* p = processModulations;
    dft->floorDB = (p != nullptr ? Clamp01(float(p[kNoiseFloor].Value())) : 1.0f) * 20.0 - 90.0;
    dft->ProcessAudio(mono, kHop);

    RecognitionProcessor* const first = hopPrimary.load(std::memory_order_acquire);
    RecognitionProcessor* const second = hopSecondary.load(std::memory_order_acquire);
    const float sensitivity = (p != nullptr ? Clamp01(float(p[kGate].Value())) : 0.0f) * 0.5f;

    for (int i = 0; i < kHop; ++i)
        scaled[i] = FiniteOr(mono[i], 0.0f) * 0.1f;
    report = HopReport {};
    first->SetSensitivity(sensitivity);
    if (! first->ProcessHop(scaled, kHop, 0, analysisFrame, report))
    {
        shownCount.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    dft->hintAge = 0;
    dft->hintPitch = 0.0f;

    if (second != nullptr)
    {
        for (float& s : scaled)
            s *= 0.5f;
        secondaryReport = HopReport {};
        second->SetSensitivity(sensitivity);
        second->ProcessHop(scaled, kHop, 0, secondaryFrame, secondaryReport);
        if (secondaryFrame.voices.LiveCount() == 1 && secondaryFrame.voices.voices[0].Pitch() > kHintFloor
            && (secondaryFrame.voices.voices[0].age > kHintYoungAge || secondaryReport.contrast > kHintContrast))
        {
            dft->hintAge = secondaryFrame.voices.voices[0].age;
            dft->hintPitch = secondaryFrame.voices.voices[0].Pitch();
        }
    }

    // The recognizer's own frame is its state for the next hop: only the mono mode, which
    // squares the harmonics' amplitudes, works on a copy; the other modes read it as it is.
    const VoderirFrame* result = &analysisFrame;
    const int configuration = builtConfiguration.load();
    if (configuration == kMonophonic)
    {
        CopyFrameInPlace(hopResult, analysisFrame);
        result = &hopResult;
        for (int i = 0; i < hopResult.voices.LiveCount(); ++i)
            for (auto& h : hopResult.voices.voices[i].harmonics)
                h.smoothedAmplitude *= h.smoothedAmplitude;
    }
    if (configuration == kExpressive)
    {
        std::copy(std::begin(report.perNote), std::end(report.perNote), dft->noteMask);
        result = expressive->ProcessAudio(noSamples, &analysisFrame);
    }

    const int shown = std::min(result->voices.LiveCount(), 6);
    for (int i = 0; i < shown; ++i)
    {
        const auto& v = result->voices.voices[i];
        shownAges[i].store(v.age, std::memory_order_relaxed);
        shownPitches[i].store(v.Pitch(), std::memory_order_relaxed);
        shownLevels[i].store(std::max(v.Level(), 1.0f), std::memory_order_relaxed);
    }
    shownCount.store(shown, std::memory_order_relaxed);
    return result;
}

void Strandel2Module::WriteInput(SignalBuffer& audio)
{
    if (processModulations != nullptr)
    {
        polyphonyValue.store(float(processModulations[kPolyphony].Value()), std::memory_order_relaxed);
        gateValue.store(float(processModulations[kGate].Value()), std::memory_order_relaxed);
    }
    const float gainParameter = processModulations != nullptr ? Clamp01(float(processModulations[kInputGain].Value())) : 0.0f;
    audio.ApplyGain(DBToGain(gainParameter * 20.0f, -100.0f));
    const int count = std::clamp(int(audio.count), 0, kHop);
    audio.SumToMono(blockMono);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Non-finite input would poison the spectra and recognizer history for good.
        blockMono[i] = std::isfinite(blockMono[i]) ? blockMono[i] : 0.0f;
        sum += double(blockMono[i]) * blockMono[i];
    }
    inputLevel.store(count > 0 ? float(std::sqrt(sum / count)) : 0.0f, std::memory_order_relaxed);

    // A block goes in whole or not at all, and blocks are dropped until whole hops went, so a
    // full FIFO (the thread fell behind) costs whole hops and the hops keep their grid.
    if (droppedPartOfHop > 0 || count > fifo.getFreeSpace())
    {
        droppedPartOfHop = (droppedPartOfHop + count) % kHop;
        return;
    }
    const auto scope = fifo.write(count);
    std::copy_n(blockMono, scope.blockSize1, fifoSamples + scope.startIndex1);
    std::copy_n(blockMono + scope.blockSize1, scope.blockSize2, fifoSamples + scope.startIndex2);
}

void Strandel2Module::AnalyseWaitingHops()
{
    int ready = fifo.getNumReady();
    if (ready < kHop)
        return;
    if (ready > kHop)
        fifo.read(ready - kHop); // the scope's end discards the oldest samples
    {
        const auto scope = fifo.read(kHop);
        std::copy_n(fifoSamples + scope.startIndex1, scope.blockSize1, hopSamples);
        std::copy_n(fifoSamples + scope.startIndex2, scope.blockSize2, hopSamples + scope.blockSize1);
    }
    if (const VoderirFrame* result = TrackHop(hopSamples, kHop))
        CopyFrameInPlace(outputFrame, *result);
    else if (! setReady.load())
        outputFrame.voices.Clear(); // empty frames while the set is rebuilt
}

void Strandel2Module::TakeResults(int blockSize)
{
    // Blocks shorter than a hop show one hop's frame each, so hops the thread finished together
    // (it fell behind for a moment) still come out one by one, in the order a thread that kept
    // pace gives them; a block of a hop or more can show only its newest.
    const int most = blockSize < kHop ? 1 : std::numeric_limits<int>::max();
    int k = 0;
    while (k < most && results.Read(&outputFrame, 1) == 1)
        ++k;
    if (k == 0 && ! setReady.load())
        outputFrame.voices.Clear();
    if (IsUnderrun(blockSize, k, resultHistory) && setReady.load())
        api.Log("Tracking underrun", true);
    resultHistory[2] = resultHistory[1];
    resultHistory[1] = resultHistory[0];
    resultHistory[0] = k;
}

const VoderirFrame* Strandel2Module::ProcessAudio(SignalBuffer& audio, const VoderirFrame*)
{
    WriteInput(audio);
    if (threaded)
        TakeResults(audio.count);
    else
        AnalyseWaitingHops();
    outputFrame.flags = 2;
    return &outputFrame;
}

void Strandel2Module::run()
{
    // A partial hop is waited for by yielding while audio keeps arriving; once the FIFO has not
    // grown for longer than a frame takes, the input has stopped (the module left its slot, the
    // host paused) and the thread sleeps between looks instead of spinning on a core.
    constexpr juce::uint32 kInputStalledMs = 10;
    int partialSeen = -1;
    juce::uint32 partialSince = 0;
    while (! threadShouldExit())
    {
        if (! setReady.load(std::memory_order_acquire))
        {
            BuildSet();
            // Hops that waited during the build are stale: go on from the newest whole one. Only
            // whole hops go, so the hops keep the grid the first sample set, as when the audio
            // thread analyses them itself, whatever number of blocks arrived during the build.
            if (const int waitingHops = fifo.getNumReady() / kHop; threaded && waitingHops > 1)
                fifo.read((waitingHops - 1) * kHop);
            continue;
        }
        if (! threaded || ! prepared.load())
        {
            wait(2);
            continue;
        }
        const int ready = fifo.getNumReady();
        if (ready < kHop)
        {
            if (ready == 0)
            {
                excess.store(false, std::memory_order_relaxed);
                wait(1);
            }
            else
            {
                if (ready > 128)
                    excess.store(true, std::memory_order_relaxed);
                const auto now = juce::Time::getMillisecondCounter();
                if (ready != partialSeen)
                {
                    partialSeen = ready;
                    partialSince = now;
                }
                if (now - partialSince > kInputStalledMs)
                    wait(1);
                else
                    std::this_thread::yield();
            }
            continue;
        }
        partialSeen = -1;
        int hops = 0;
        while (fifo.getNumReady() >= kHop && setReady.load() && ! threadShouldExit())
        {
            {
                const auto scope = fifo.read(kHop);
                std::copy_n(fifoSamples + scope.startIndex1, scope.blockSize1, hopSamples);
                std::copy_n(fifoSamples + scope.startIndex2, scope.blockSize2, hopSamples + scope.blockSize1);
            }
            if (const VoderirFrame* result = TrackHop(hopSamples, kHop))
            {
                results.Push(result);
                ++hops;
            }
        }
        if (hops >= 2)
            api.Log("Tracking Overrun", true);
    }
}
