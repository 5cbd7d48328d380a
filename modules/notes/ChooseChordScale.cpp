/*
 * Picks the one of three scales that best fits the key when built on n; ties between major and
 * minor go to major.
 */
#include "modules/notes/ChooseChordScale.h"

namespace
{
int PitchClass(int n)
{
    return ((n % 12) + 12) % 12;
}

// Ordered like the ChordScale kinds, because the winning kind indexes this table.
const int* const kCandidates[3] = { notes::majorScale, notes::minorScale, notes::thirdScale };
}

void notes::ChordScaleScores(int n, int root, const int* keyScale, int scores[3])
{
    bool inKey[12] = {};
    for (int k = 0; k < 7; ++k)
        inKey[PitchClass(root + keyScale[k])] = true;
    for (int c = 0; c < 3; ++c)
    {
        scores[c] = 0;
        // Lower tones weigh more: the root counts 12 when in the key, a tone 7 semitones up only
        // 5.
        for (int k = 0; k < 7; ++k)
            if (inKey[PitchClass(n + kCandidates[c][k])])
                scores[c] += 12 - kCandidates[c][k];
    }
}

notes::ChordScale ChooseChordScale(int n, int root, const int* keyScale)
{
    int scores[3];
    notes::ChordScaleScores(n, root, keyScale, scores);
    int kind = notes::ChordScale::major;
    if (scores[2] > scores[0] && scores[2] > scores[1])
        kind = notes::ChordScale::third;
    else if (scores[1] > scores[0])
        kind = notes::ChordScale::minor;
    notes::ChordScale scale {};
    for (int k = 0; k < 7; ++k)
        scale.steps[k] = kCandidates[kind][k];
    scale.kind = kind;
    return scale;
}
