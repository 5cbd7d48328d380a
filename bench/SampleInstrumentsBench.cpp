// Sample instruments: the voice renderer (16 voices per 128-sample block; "rt_percent" is the share
// of one core at 44.1 kHz, target at most 1), reading SFZ text of 10,000 regions (target at most
// 50 ms) and the fingerprint scan of a 3-minute stereo CAF file against 500 records, which a user
// waits for when a consolidated instrument opens (target at most 5 s).
#include "RealTimeFraction.h"
#include "modules/framework/AudioFormatList.h"
#include "modules/samplers/SampleVoice.h"
#include "modules/samplers/formats/ConsolidatedInstrument.h"
#include "modules/samplers/formats/SFZText.h"
#include "support/UniqueTempFolder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <cmath>
#include <random>

namespace
{
constexpr double kRate = 44100.0;

// One region's buffers serve all sixteen voices, so the reported share is for the sixteen
// together, not for one voice.
void BM_RenderRegionSixteenVoices(benchmark::State& state)
{
    constexpr int voices = 16, blockFrames = 128, blocksPerIteration = 1000;
    std::vector<float> left(200000), right(200000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) std::sin((double) i * 0.031);
        right[i] = (float) std::sin((double) i * 0.029);
    }
    SFZRegionInfo region;
    region.left = left.data();
    region.right = right.data();
    region.frames = (int32_t) left.size();
    // The region ends at frame 199700, so 300 frames of valid samples still lie behind its end.
    region.end = region.frames - 300;
    region.loopStart = 1000;
    region.loopEnd = 150000;
    region.sampleRate = 48000.0f;
    region.keyCentre = 60;
    SamplerVoiceState states[voices];
    for (int v = 0; v < voices; ++v)
    {
        // Pitches run from 48 to 68.55 around key centre 60: voices 0 to 8 play below it, 9 to 15
        // above. The fractional step gives each voice its own playback rate.
        states[v].pitch = 48.0f + (float) v * 1.37f;
        states[v].level = 100.0;
        states[v].pressure = 0.9;
        states[v].previousPressure = 0.8;
        states[v].brightness = states[v].previousBrightness = 0.6;
        // Voices 0, 4, 8 and 12 are released, the other twelve held.
        states[v].released = v % 4 == 0;
    }
    // One iteration renders 128000 frames, about 2.9 s of audio, so 1 % of a core is about 29 ms.
    MeasureRealTimeShare(state, blocksPerIteration * blockFrames / kRate, [&] {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            StereoBlock block {};
            block.count = blockFrames;
            // The returned position must be stored back, or each block would render the same
            // stretch again. Positions also carry over from one iteration to the next.
            for (auto& s : states)
                s.position = RenderRegion(region, block, s, kRate, 0.5);
            benchmark::DoNotOptimize(block.left[0]);
        }
    });
}
BENCHMARK(BM_RenderRegionSixteenVoices)->Unit(benchmark::kMillisecond);

void BM_ParseSFZTextTenThousandRegions(benchmark::State& state)
{
    // The text mixes CRLF line ends, a backslash path, names with spaces, a trailing comment and
    // tab-indented lines, so the parser's handling of these is in the time.
    std::string text = "<control>\r\ndefault_path=Samples\\Piano\\\r\n";
    for (int g = 0; g < 100; ++g)
    {
        text += "<group> group_label=Layer " + std::to_string(g) + " // velocity layer\r\namp_veltrack=100\r\n";
        for (int r = 0; r < 100; ++r)
            text += "<region> sample=Piano " + std::to_string(r) + " v" + std::to_string(g) + ".wav lokey=" + std::to_string(r)
                    + " hikey=" + std::to_string(r) + "\r\n\tpitch_keycenter=" + std::to_string(r)
                    + " lovel=1 hivel=127 loop_start=100 loop_end=40000 ampeg_release=0.5\r\n";
    }
    for (auto _ : state)
    {
        // A fresh vector for each pass keeps groups from piling up; freeing it is timed too.
        std::vector<SFZGroupInfo> groups;
        ParseSFZText(text, groups);
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["text_MB"] = (double) text.size() / 1e6;
}
BENCHMARK(BM_ParseSFZTextTenThousandRegions)->Unit(benchmark::kMillisecond);

void BM_ConsolidatedScanThreeMinutesStereo(benchmark::State& state)
{
    const juce::File folder = UniqueTempFolder("strandel-consolidated-bench");
    folder.createDirectory();
    const std::string caf = folder.getChildFile("Mellotron_consolidated.caf").getFullPathName().toStdString();
    {
        SF_INFO info {};
        info.samplerate = (int) kRate;
        info.channels = 2;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(caf.c_str(), SFM_WRITE, &info);
        // One second of interleaved stereo, 88200 floats for 44100 frames.
        std::vector<float> block(2 * 44100);
        std::mt19937 random(1);
        for (int second = 0; second < 180; ++second)
        {
            // Both channels share the sine, since i / 2 is the frame, but draw their own noise of
            // at most 0.025. The pitch factor steps from 1 to 7 with the seconds and then starts
            // again. The peak stays below 0.43, clear of clipping.
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = (float) (0.4 * std::sin((double) (second * 44100 + (int) (i / 2)) * 0.02 * (1 + second % 7))
                                    + 0.05 * ((double) (random() % 1000) / 1000.0 - 0.5));
            sf_writef_float(out, block.data(), 44100);
        }
        // Closing completes the file, which must happen before the scan opens it.
        sf_close(out);
    }
    std::vector<ConsolidatedRecord> records(500);
    std::mt19937 random(2);
    // The fixed seed gives the same records on each run. Elements 0 and 1 keep their initial
    // values; the others get 0 to 15.
    for (auto& r : records)
        for (size_t i = 2; i < r.size(); ++i)
            r[i] = (uint8_t) (random() % 16);
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    std::atomic<float> progress { 0.0f };
    for (auto _ : state)
    {
        ConsolidatedPositionMap positions;
        LocateConsolidatedRegions(caf, formats, records, positions, progress);
        benchmark::DoNotOptimize(positions.size());
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_ConsolidatedScanThreeMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
