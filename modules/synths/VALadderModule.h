#pragma once
// "VA Ladder": one virtual-analog ladder with fixed settings (a four-pole low-pass nominally at
// 500 Hz, light resonance, saturating output) over the chain's audio. No parameters, no state; the
// panel is the base header and body.

#include "modules/framework/VoderirModule.h"
#include "modules/synths/VALadderFilter.h"

class VALadderModule : public VoderirModule
{
public:
    static constexpr double kCutoff = 500.0;

    explicit VALadderModule(ModuleAPI& api);

    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;

    const VALadderFilter& GetLadder() const { return ladder; }
    bool IsPrepared() const { return prepared; }

private:
    VALadderFilter ladder;
    bool prepared = false;
};
