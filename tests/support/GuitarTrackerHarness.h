#pragma once
// Calls the guitar recognizers the way the guitar tracker module does: 256-sample blocks, the
// input times 0.1 into the primary recognizer, and only when that analysed a hop the same block
// times a further 0.5 into the secondary monophonic one. "MONOPHONIC" is one monophonic
// recognizer with note-state modes (2, 2); the polyphonic selections are a polyphonic recognizer
// on the standard tuning with modes (0, 0) plus the monophonic one. Sensitivity is gate x 0.5.
#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/GuitarMonoRecognitionProcessor.h"
#include "tracker/frontend/GuitarRecognitionProcessor7.h"

#include <algorithm>
#include <memory>
#include <vector>

struct TrackedVoice
{
    int id = 0;
    int note = 0;
    int string = 0;
    int age = 0;
    float pitch = 0.0f;
    float level = 0.0f;
};

// One frame the tracker would output: the time at the end of its block and its voices.
struct TrackedFrame
{
    double seconds = 0.0;
    uint64_t noteMask = 0;
    std::vector<TrackedVoice> voices;
};

class GuitarTrackerHarness
{
public:
    static constexpr int blockSize = 256;
    static constexpr float defaultGate = 0.14f;

    GuitarTrackerHarness(int sampleRate, bool polyphonic, float gate = defaultGate) : rate(sampleRate)
    {
        auto mono = std::make_shared<GuitarMonoRecognitionProcessor>(10, sampleRate);
        mono->SetNoteStateModes(2, 2);
        if (polyphonic)
        {
            primary = std::make_shared<GuitarRecognitionProcessor7>(GuitarTuning::Standard(), sampleRate);
            primary->SetNoteStateModes(0, 0);
            secondary = mono;
        }
        else
            primary = mono;
        SetGate(gate);
    }

    void SetGate(float gate)
    {
        for (auto* r : {primary.get(), secondary.get()})
            if (r != nullptr)
                r->SetSensitivity(gate * 0.5f);
    }

    // One block as the tracker's hop; true when the primary produced a frame.
    bool ProcessBlock(const float* samples)
    {
        for (int i = 0; i < blockSize; ++i)
            scaled[i] = samples[i] * 0.1f;
        report = HopReport{};
        const bool analysed = primary->ProcessHop(scaled, blockSize, 0, frame, report);
        if (analysed && secondary != nullptr)
        {
            for (int i = 0; i < blockSize; ++i)
                scaled[i] *= 0.5f;
            HopReport secondaryReport;
            secondary->ProcessHop(scaled, blockSize, 0, secondaryFrame, secondaryReport);
        }
        return analysed;
    }

    // Runs whole blocks of audio and collects the frames that would be output.
    std::vector<TrackedFrame> Run(const std::vector<float>& audio)
    {
        std::vector<TrackedFrame> frames;
        for (size_t start = 0; start + blockSize <= audio.size(); start += blockSize)
        {
            samplesDone += blockSize;
            if (!ProcessBlock(audio.data() + start))
                continue;
            TrackedFrame out;
            out.seconds = double(samplesDone) / rate;
            out.noteMask = report.noteMask;
            const auto& voices = frame.voices;
            for (int i = 0; i < voices.LiveCount(); ++i)
            {
                const auto& v = voices.voices[i];
                out.voices.push_back({v.id, v.note, v.tag, v.age, v.Pitch(), v.Level()});
            }
            frames.push_back(std::move(out));
        }
        return frames;
    }

    int rate;
    std::shared_ptr<RecognitionProcessor> primary;
    std::shared_ptr<RecognitionProcessor> secondary;
    VoderirFrame frame;
    VoderirFrame secondaryFrame;
    HopReport report;
    long samplesDone = 0;

private:
    float scaled[blockSize] = {};
};
