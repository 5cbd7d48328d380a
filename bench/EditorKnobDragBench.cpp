// One editor frame of the standalone program's "INTRODUCTION" rack while the Test Synth's PRESSURE
// knob is dragged: the page stack runs, every panel draws, the dragged knob's face is recorded
// again and the edit table committed. Reported as microseconds per frame (wall and processor time)
// and as the share of one core at 60 frames a second. Audio blocks keep the rack healthy between frames, outside the timing.
#include "bench/TemporaryHome.h"
#include "support/EditorFrameDriver.h"

#include "app/StrandelInterface.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "ui/AgreementMarker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

static void IntroductionFrameWhileAKnobIsDragged (benchmark::State& state)
{
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File marker = AgreementMarkerFile (MainComponent::productName, "3.0.50");
    marker.getParentDirectory().createDirectory();
    marker.replaceWithText ("accepted for the benchmark");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto driver = std::make_unique<FrameDriver>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    driver->AwaitStartupPatch();
    driver->FeedAudio (true);

    // The standalone program's first patch; the knob is the Test Synth's PRESSURE knob as its
    // panel registered it.
    StrandelInterface& itf = driver->processor.GetInterface();
    std::string error;
    if (! itf.LoadPatch ("INTRODUCTION", error))
    {
        state.SkipWithError (error.c_str());
        return;
    }
    VoderirPlayer& player = *itf.GetEngine().GetPlayer (0);
    Sprite knob;
    bool found = false;
    for (int waited = 0; waited < 200 && ! found; ++waited)
    {
        driver->Frame();
        const juce::ScopedLock held (player.GetPlayerLock());
        for (int slot = 1; slot < 32 && ! found; ++slot)
            if (player.GetSlotInfo (slot)->name == "Test Synth")
                if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot)))
                    for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
                        if (w.parameter == 3)
                            knob = w.sprite, found = true;
    }
    driver->FeedAudio (false);
    if (! found)
    {
        state.SkipWithError ("no Test Synth knob in the rack");
        return;
    }
    driver->MoveTo ((int) (knob.xx + knob.ww / 2.0f), (int) (knob.yy + knob.hh / 2.0f));
    driver->Press();
    driver->Frame();

    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state)
    {
        driver->DragBy (0, frame % 80 - 40); // up and down across the knob's range
        driver->Frame();
        if (++frame % 50 == 0)
        {
            state.PauseTiming();
            driver->ProcessBlock();
            state.ResumeTiming();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = double (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    driver->Release();
    driver->Frame();
    if (state.iterations() > 0)
    {
        // The wall time includes the message loop's pump after each frame; the processor time is
        // what the frame costs the machine.
        const double perFrame = elapsed.count() / (double) state.iterations();
        const double cpuPerFrame = cpu / (double) state.iterations();
        state.counters["wall_us"] = perFrame * 1.0e6;
        state.counters["cpu_us"] = cpuPerFrame * 1.0e6;
        state.counters["core_percent_at_60fps"] = 100.0 * cpuPerFrame * 60.0;
    }
    driver.reset();
}
BENCHMARK (IntroductionFrameWhileAKnobIsDragged)->Unit (benchmark::kMicrosecond);
