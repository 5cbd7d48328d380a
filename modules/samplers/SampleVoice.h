#pragma once
// One sounding voice of a sampler module and the two operations both sampler modules play their
// regions with: the per-block update from the note frame and the region renderer. Audio thread:
// neither allocates, locks nor logs.

#include "engine/SignalBlocks.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/samplers/formats/SFZRegionInfo.h"

#include <cstdint>

struct SamplerVoiceState
{
    // A voice that matches more regions plays the first ones.
    static constexpr int maxRegions = 8;

    int32_t voiceId = 0;
    int32_t note = 0;
    float pitch = 0.0f;               // newest pitch of the voice
    double level = 0.0;               // strike level 0..127; decays after release
    double pressure = 0.0;            // at the end of the current block
    double brightness = 0.0;          // 0..1, at the end of the current block
    double pitchOffset = 0.0;         // semitones
    double previousPressure = 0.0;    // at the start of the current block
    double previousBrightness = 0.0;
    double previousPitchOffset = 0.0;
    uint8_t legato = 0;
    uint8_t released = 0;             // set by the module once the voice has left the frame
    // The regions this voice plays; they belong to the module's loaded instrument.
    const SFZRegionInfo* regions[maxRegions] = {};
    int32_t regionCount = 0;
    float position = 0.0f;            // read position in frames, shared by the voice's regions
    double toneLeft = 0.0, toneRight = 0.0;

    // False, nothing changed, when the list is full.
    bool AddRegion(const SFZRegionInfo* region)
    {
        if (region == nullptr || regionCount >= maxRegions)
            return false;
        regions[regionCount++] = region;
        return true;
    }
};

// Once per block for a voice the frame still holds: the voice's newest pitch, and pressure,
// brightness (limited to 0..1) and pitch offset from the three descriptors at the voice's age. A
// released state decays by 0.9996; false once its level is below 0.000001.
bool UpdateVoiceState(SamplerVoiceState& state, const VoderirFrame::Voice& voice, const ModulationDesc& pressure,
                      const ModulationDesc& brightness, const ModulationDesc& pitchOffset, float sampleRate,
                      float beatPosition);

// Adds the region's sound to the block's count frames (at most 256) from the state's position and
// returns the position after them. A region without sample data (or frames), or whose positions
// leave nothing to play, adds nothing. The sound ends (the position still advances) when the
// position or the step is not finite or the position passes 2^31.
float RenderRegion(const SFZRegionInfo& region, StereoBlock& block, SamplerVoiceState& state, double hostSampleRate,
                   double gain);
