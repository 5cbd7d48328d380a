#include "modules/synths/VALadderModule.h"

#include "modules/synths/LadderLanes.h"

VALadderModule::VALadderModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1) {}

void VALadderModule::SetSampleRate(bool, int rate, int)
{
    if (rate <= 0)
        return;
    VALadderFilter& l = ladder;
    // Two passes on the filter's own fields: one at resonance 0.25 without drive, then the one
    // kept, at resonance 0.1 with the drive. The result: k = 0.388 and an output of tanh(7.35 h).
    for (auto& s : l.stages)
        s.sampleRate = rate;
    l.lastCutoff = -1.0;
    l.sampleRate = rate;
    l.T = 1.0 / rate;

    l.Reset();
    l.cutoff = kCutoff;
    l.resonanceInput = 0.0;
    l.kOffset = 0.0;
    l.alpha0 = 1.0;
    l.w0 = l.w1 = l.w2 = l.w3 = 0.0;
    for (auto& s : l.stages)
        s.lowPassOutput = true;
    l.mode = 0;

    l.SetResonance(0.25);
    l.cutoff = kCutoff;
    l.UpdateCoefficients();
    l.mode = 0;
    l.lastCutoff = -1.0;
    l.driveOffset = 0.0;
    l.drive = 0.0;

    l.Reset();
    l.SetResonance(0.1);
    l.cutoff = kCutoff;
    l.UpdateCoefficients();

    l.driveOffset = 0.1;
    l.drive = 1.0;
    l.mode = 0;
    l.lastCutoff = -1.0;
    l.UpdateCoefficients();
    prepared = true;
}

const VoderirFrame* VALadderModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (prepared)
        FilterLadderLanes(audio, [this](float x) { return float(ladder.Tick(double(x))); });
    return frame;
}
