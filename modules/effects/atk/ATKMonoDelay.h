#pragma once
// One channel of the Delay: a comb line with room for one second plus 100 samples.

#include "dsp/FixedCombLine.h"
#include "modules/effects/atk/ATKMonoUnit.h"

#include <memory>

class ATKMonoDelay : public ATKMonoUnit
{
public:
    void SetSampleRate(int rate) override;
    void Process(const float* in, float* out, int n) noexcept override;

    // Null until the first rate.
    FixedCombLine* GetLine() const { return line.get(); }

private:
    std::unique_ptr<FixedCombLine> line;
};
