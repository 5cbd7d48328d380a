/*
 * Holds the synthesizer's constant tables, the parameter names and the factory programs, behind
 * two bounds-checked lookups. Both tables share one parameter order, so a position in a program's
 * values is also the index of its name. The lookups treat a bad index differently: a program falls
 * back to the first entry, a name to the nearest end of its table.
 */
#include "modules/synths/engines/DX10.h"

#include <algorithm>

namespace
{
// The order fixes the parameter numbers: moving a name here relabels a parameter without moving
// its value in kPrograms.
const char* const kNames[DX10::numParameters] = { "attack",  "decay",   "release",  "coarse",   "fine",     "mod init",
                                                  "mod dec", "mod sus", "mod rel",  "mod vel",  "vibrato",  "octave",
                                                  "finetune", "waveform", "mod thru", "lfo rate" };
// Each row gives the values in kNames order, then the program name. In the first row 0.7 is the
// decay and the last number, 0.5, the lfo rate. A row left out would still compile and leave a
// zeroed program with an empty name at the end.
const DX10::Program kPrograms[DX10::numPrograms] = {
    { { 0, 0.7f, 0.4f, 0.23f, 0.184f, 0.27f, 0.474f, 0.224f, 0.8f, 0.974f, 0.25f, 0.5f, 0.5f, 0.428f, 0.836f, 0.5f }, "E.Piano Pad" },
    { { 0, 0.65f, 0.441f, 0.842f, 0.329f, 0.23f, 0.8f, 0.05f, 0.8f, 0.9f, 0, 0.5f, 0.5f, 0.447f, 0, 0.414f }, "Bright E.Piano" },
    { { 0, 0.5f, 0.1f, 0.671f, 0, 0.441f, 0.336f, 0.243f, 0.8f, 0.5f, 0, 0.5f, 0.5f, 0.178f, 0, 0.5f }, "Jazz E.Piano" },
    { { 0.4f, 0.6f, 0.65f, 0.76f, 0, 0.39f, 0.25f, 0.16f, 0.9f, 0.5f, 0.362f, 0.5f, 0.5f, 0.401f, 0.296f, 0.493f }, "Soft Chimes" },
    { { 0.6f, 0.99f, 0.4f, 0.32f, 0.283f, 0.57f, 0.3f, 0.05f, 0.24f, 0.5f, 0.138f, 0.5f, 0.5f, 0.283f, 0.822f, 0.5f }, "Chiff Organ" },
    { { 0, 0.5f, 0.65f, 0.368f, 0.651f, 0.395f, 0.55f, 0.257f, 0.9f, 0.5f, 0.3f, 0.8f, 0.5f, 0, 0.414f, 0.5f }, "Tinkle" },
    { { 0, 0.7f, 0.52f, 0.23f, 0.197f, 0.52f, 0.72f, 0.28f, 0.73f, 0.5f, 0.25f, 0.5f, 0.5f, 0.336f, 0.428f, 0.5f }, "Space Pad" },
    { { 0, 0.5f, 0.7f, 0.16f, 0, 0.158f, 0.349f, 0, 0.28f, 0.9f, 0, 0.618f, 0.5f, 0.401f, 0, 0.5f }, "Harp" },
    { { 0, 0.5f, 0.1f, 0.39f, 0, 0.49f, 0.25f, 0.25f, 0.8f, 0.5f, 0, 0.5f, 0.5f, 0.263f, 0.145f, 0.5f }, "FM Guitar" },
    { { 0, 0.99f, 0.1f, 0.23f, 0, 0, 0.2f, 0.45f, 0.8f, 0, 0.112f, 0.6f, 0.5f, 0.711f, 0, 0.401f }, "FM Trumpet" },
    { { 0.28f, 0.99f, 0.28f, 0.23f, 0, 0.18f, 0.4f, 0.3f, 0.8f, 0.5f, 0, 0.4f, 0.5f, 0.217f, 0.48f, 0.5f }, "Horn" },
    { { 0.22f, 0.99f, 0.25f, 0.17f, 0, 0.24f, 0.31f, 0.257f, 0.9f, 0.757f, 0, 0.5f, 0.5f, 0.697f, 0.803f, 0.5f }, "Reed 1" },
    { { 0.22f, 0.99f, 0.25f, 0.45f, 0.07f, 0.24f, 0.31f, 0.36f, 0.9f, 0.5f, 0.211f, 0.5f, 0.5f, 0.184f, 0, 0.414f }, "Reed 2" },
    { { 0.697f, 0.99f, 0.421f, 0.23f, 0.138f, 0.75f, 0.39f, 0.513f, 0.8f, 0.316f, 0.467f, 0.678f, 0.5f, 0.743f, 0.757f, 0.487f }, "Violin" },
    { { 0, 0.4f, 0, 0.28f, 0.125f, 0.474f, 0.25f, 0.1f, 0.5f, 0.5f, 0, 0.4f, 0.5f, 0.579f, 0.592f, 0.5f }, "Chunky Bass" },
    { { 0.23f, 0.5f, 0.1f, 0.395f, 0, 0.388f, 0.092f, 0.25f, 0.15f, 0.5f, 0.2f, 0.2f, 0.5f, 0.178f, 0.822f, 0.5f }, "E.Bass" },
    { { 0, 0.6f, 0.4f, 0.17f, 0.145f, 0.29f, 0.35f, 0.1f, 0.9f, 0.5f, 0, 0.4f, 0.5f, 0.441f, 0.309f, 0.5f }, "Thick Bass" },
    { { 0, 0.6f, 0.49f, 0.17f, 0.151f, 0.099f, 0.4f, 0, 0.9f, 0.5f, 0, 0.4f, 0.5f, 0.118f, 0.013f, 0.5f }, "Sine Bass" },
    { { 0.3f, 0.5f, 0.4f, 0.28f, 0, 0.18f, 0.54f, 0, 0.7f, 0.5f, 0, 0.4f, 0.5f, 0.296f, 0.033f, 0.5f }, "Upright Bass 1" },
    { { 0.3f, 0.5f, 0.4f, 0.36f, 0, 0.461f, 0.07f, 0.07f, 0.7f, 0.5f, 0, 0.4f, 0.5f, 0.546f, 0.467f, 0.5f }, "Upright Bass 2" },
    { { 0, 0.5f, 0.5f, 0.28f, 0, 0.33f, 0.2f, 0, 0.7f, 0.5f, 0, 0.5f, 0.5f, 0.151f, 0.079f, 0.5f }, "Harmonics" },
    { { 0, 0.5f, 0, 0, 0.24f, 0.58f, 0.63f, 0, 0, 0.5f, 0, 0.6f, 0.5f, 0.816f, 0.243f, 0.5f }, "Scratch" },
};
}

const DX10::Program& DX10::FactoryProgram(int index)
{
    // The reference points into static storage, so it stays valid, and a caller that wants to edit
    // a program must copy it. Index 22 or -1 yields E.Piano Pad.
    return kPrograms[index < 0 || index >= numPrograms ? 0 : index];
}

std::string DX10::ParameterName(int index)
{
    // Clamping keeps the read inside the table: -1 gives attack.
    return kNames[std::clamp(index, 0, numParameters - 1)];
}
