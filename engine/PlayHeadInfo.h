#pragma once
#include <cstddef>
#include <cstdint>

// The per-frame position record handed to every module (also to external module libraries),
// so its 40-byte layout is fixed.
struct PlayHeadInfo
{
    int32_t frameIndex = 0;
    int32_t tempo = 120;
    uint8_t playing = 0;
    uint8_t reserved9[3] = {};
    int32_t recording = 0;
    uint8_t timeSigNumerator = 4;
    uint8_t timeSigDenominator = 4;
    uint8_t reserved18[6] = {};
    double beats = 0.0;
    double beatPosition = 4.0;
};

static_assert(sizeof(PlayHeadInfo) == 40);
static_assert(offsetof(PlayHeadInfo, recording) == 12 && offsetof(PlayHeadInfo, timeSigNumerator) == 16
              && offsetof(PlayHeadInfo, beats) == 24 && offsetof(PlayHeadInfo, beatPosition) == 32);
