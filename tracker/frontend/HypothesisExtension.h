#pragma once

#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// Builds the child of a previous hypothesis for a note set in this hop and keeps it when it is
// the best of its set in the frame: ages carried from the parent (forcedPitch, when not 0, is
// re-attacked with age 3), harmonic levels held against the parent, a note far weaker than the
// others dropped, scored by the spectral energy its notes explain on top of the parent's score.
// Unless quiet or itself a re-attack, a note that suddenly grew spawns a re-attack child.
// Returns the hypothesis stored by this call, or nullptr (full frame, or not better).
Hypothesis* ExtendHypothesis(HypothesisFrame& frame, int32_t hop, uint64_t parentMask, uint64_t noteMask,
                             const Hypothesis& parent, SalienceRecord& record, bool quiet, int32_t forcedPitch);
