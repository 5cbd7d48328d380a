#pragma once
// A generator-voice instrument for tests: its voices record what the base hands them and answer
// with values that show up in the mix (ticks give 0.2 x amplitude, renders add the level array).

#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/synths/BaseMOD.h"

#include <new>
#include <vector>

struct VoiceLog
{
    struct Expression
    {
        int id;
        float strike, pressure, brightness, glide;
    };
    struct Tick
    {
        int id;
        double frequency, amplitude;
    };
    struct Render
    {
        int id;
        bool ended;
        std::vector<float> level, cutoff;
    };
    std::vector<Expression> expressions;
    std::vector<Tick> ticks;
    std::vector<Render> renders;
    int destroyed = 0;
    bool recording = true; // off for runs that must not allocate

    void Clear()
    {
        expressions.clear();
        ticks.clear();
        renders.clear();
    }
};

class RecordingVoice : public BaseMOD::GeneratorVoice
{
public:
    RecordingVoice(VoiceLog& voiceLog, int voiceId) : log(voiceLog), id(voiceId) {}
    ~RecordingVoice() override { ++log.destroyed; }

    void UpdateExpression(const VoderirFrame::Voice&, float strike, float pressure, float brightness, float glide) override
    {
        if (log.recording)
            log.expressions.push_back({ id, strike, pressure, brightness, glide });
    }
    BaseMOD::StereoSample TickSample(double frequency, double amplitude) override
    {
        if (log.recording)
            log.ticks.push_back({ id, frequency, amplitude });
        return { float(amplitude), -float(amplitude) };
    }
    void Render(const VoderirFrame::Voice* voice, const StereoBlock&, StereoBlock& output, const float* level,
                const float* cutoff, int n) override
    {
        if (log.recording)
            log.renders.push_back({ id, voice == nullptr, std::vector<float>(level, level + n),
                                    std::vector<float>(cutoff, cutoff + n) });
        for (int i = 0; i < n; ++i)
        {
            output.left[i] += level[i];
            output.right[i] += level[i];
        }
    }

private:
    VoiceLog& log;
    int id;
};

class RecordingMOD : public BaseMOD
{
public:
    RecordingMOD(ModuleAPI& api, VoiceLog& voiceLog, bool showStrikeAndGlide = true)
        : BaseMOD(api, showStrikeAndGlide, sizeof(RecordingVoice)), log(voiceLog)
    {
    }
    GeneratorVoice* CreateVoice(const VoderirFrame::Voice& voice, void* storage) override
    {
        return new (storage) RecordingVoice(log, voice.id);
    }
    using BaseMOD::bendRange;
    using BaseMOD::primeNewVoices;
    using BaseMOD::rightAlignedKnobs;

private:
    VoiceLog& log;
};

// The tracker side of a test: input voices by id, aged by one per block, and the module's tables
// published to its processing table.
struct FrameSource
{
    VoderirFrame frame;

    FrameSource() { frame.durationInMs = 2.9f; }

    VoderirFrame::Voice& Start(int id, float pitch, float level = 127.0f, float brightness = 0.5f)
    {
        VoderirFrame::Voice v(id, int(pitch + 0.5f), level, pitch, false, 0);
        v.SetLevel(level);
        v.SetBrightness(brightness);
        if (frame.voices.LiveCount() == VoderirFrame::maxVoices)
            frame.voices.RemoveVoiceAt(0); // the oldest makes room
        return *frame.voices.AddVoice(v);
    }
    void Age()
    {
        for (int i = 0; i < frame.voices.LiveCount(); ++i)
        {
            auto& v = frame.voices.voices[i];
            v.Update(v.Pitch(), v.Level(), v.Brightness(), 2.9f);
        }
    }
    void End(int id) { frame.voices.RemoveVoice(id); }
};

inline void Publish(FakeModuleAPI& api)
{
    api.FoldPosted(); // the audio side's edits reach the edit table first, as in the player's commit
    api.process = api.edit;
}
