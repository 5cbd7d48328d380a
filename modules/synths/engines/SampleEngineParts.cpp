/*
 * Checks the key groups against the sample table so that StepSample can read without bounds tests.
 */
#include "modules/synths/engines/SampleEngineParts.h"

namespace sample_engine
{
bool TablesArePlayable(const SampleTables& tables, int endOffset)
{
    if (tables.groups == nullptr || tables.samples == nullptr || tables.numGroups <= 0)
        return false;
    for (int k = 0; k < tables.numGroups; ++k)
    {
        const KeyGroup& g = tables.groups[k];
        const int64_t end = int64_t(g.end) - endOffset; // the last position a voice rests on
        // End 99 with loop 100 passes: position 100 wraps to 0.
        if (g.start < 0 || g.loop < 1 || end < g.start || end - g.loop + 1 < 0 || end + 1 >= tables.numSamples)
            return false;
    }
    return true;
}
}
