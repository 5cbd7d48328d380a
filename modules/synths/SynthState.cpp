/*
 * Turns saved synth states, as a text tree or as a fixed-size binary block, into plain records.
 * Text is matched by name and tolerates missing or unknown lines, whereas the binary block is
 * accepted or refused as a whole.
 */
#include "modules/synths/SynthState.h"

#include "app/TreeTextNode.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t LittleEndian32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
}

float ClampedParameter(double v)
{
    // The comparison is false for NaN, which therefore becomes 0 like the negatives; limiting
    // before the cast keeps a huge double out of float range trouble.
    return v >= 0.0 ? float(std::min(v, 1.0)) : 0.0f;
}

SynthStateText ReadSynthStateText(const TreeTextNode& tree, const std::string* parameterNames, int numParameters,
                                  const std::string* presetNames, int numPresets)
{
    SynthStateText state;
    // The result's arrays hold maxParameters entries, so a larger count would write past them.
    numParameters = std::clamp(numParameters, 0, SynthPresetRecord::maxParameters);
    const std::string program = tree.GetChildValue("program", true);
    for (int i = 0; i < numPresets; ++i)
        if (program == presetNames[i])
        {
            state.preset = i;
            break;
        }
    for (const auto& child : tree.children)
        for (int i = 0; i < numParameters; ++i)
            if (child->name == parameterNames[i])
            {
                // AsFloat reads the number whatever the process locale; text that is no number is 0.
                const float v = child->children.empty() ? 0.0f : child->children.front()->AsFloat();
                state.values[i] = ClampedParameter(v);
                state.present[i] = true;
                break;
            }
    return state;
}

bool ReadSynthPresetBlock(const uint8_t* bytes, int size, int numParameters, int numPresets, int& index,
                          SynthPresetRecord& record)
{
    // The count is checked before it is multiplied, so the size sum cannot overflow. With 16
    // parameters the block must be 4 + 64 + 24 = 92 bytes.
    if (bytes == nullptr || numParameters < 0 || numParameters > SynthPresetRecord::maxParameters
        || size != 4 + 4 * numParameters + 24)
        return false;
    const int32_t stored = int32_t(LittleEndian32(bytes));
    if (stored < 0 || stored >= numPresets)
        return false;
    index = stored;
    record = SynthPresetRecord {};
    for (int i = 0; i < numParameters; ++i)
    {
        const uint32_t bits = LittleEndian32(bytes + 4 + 4 * i);
        std::memcpy(&record.values[i], &bits, 4);
    }
    const uint8_t* name = bytes + 4 + 4 * numParameters;
    int n = 0;
    // Stopping at 23 characters leaves the last byte of the zeroed record as the terminator, even
    // when the stored name fills all 24.
    for (int i = 0; i < 24 && name[i] != 0 && n < 23; ++i)
        if (name[i] >= 32 && name[i] != '"' && name[i] != 127)
            record.name[n++] = char(name[i]);
    return true;
}
