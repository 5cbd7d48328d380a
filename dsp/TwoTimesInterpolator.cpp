/*
 * Keeps a sliding window of six samples and evaluates a fitted polynomial at two points half an
 * input sample apart, earlier one first.
 */
#include "dsp/TwoTimesInterpolator.h"

#include <algorithm>

void TwoTimesInterpolator::Process(float x, float out[2]) noexcept
{
    std::copy(history.begin() + 1, history.end(), history.begin());
    history[kPoints - 1] = x;
    // y[-2] .. y[3] around the interval between y[0] and y[1].
    const float* y = history.data() + 2;
    // Sums feed the even powers of z and differences the odd ones, because the points lie
    // symmetrically about z = 0.
    const float even1 = y[1] + y[0], odd1 = y[1] - y[0];
    const float even2 = y[2] + y[-1], odd2 = y[2] - y[-1];
    const float even3 = y[3] + y[-2], odd3 = y[3] - y[-2];
    // The weights add up to about 0.5, so a constant input of 1 makes each sum 2 and c0 about 1.
    const float c0 = even1 * 0.40513396007145713f + even2 * 0.09251794438424393f + even3 * 0.00234806603570670f;
    const float c1 = odd1 * 0.28342806338906690f + odd2 * 0.21703277024054901f + odd3 * 0.01309294748731515f;
    const float c2 = even1 * -0.191337682540351941f + even2 * 0.16187844487943592f + even3 * 0.02946017143111912f;
    const float c3 = odd1 * -0.16471626190554542f + odd2 * -0.00154547203542499f + odd3 * 0.03399271444851909f;
    const float c4 = even1 * 0.03845798729588149f + even2 * -0.05712936104242644f + even3 * 0.01866750929921070f;
    const float c5 = odd1 * 0.04317950185225609f + odd2 * -0.01802814255926417f + odd3 * 0.00152170021558204f;
    const auto at = [&](float z) { return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0; };
    // z = -0.5 is the instant of y[0].
    out[0] = at(-0.5f);
    out[1] = c0;
}

void TwoTimesInterpolator::Reset() noexcept
{
    history.fill(0.0f);
}
