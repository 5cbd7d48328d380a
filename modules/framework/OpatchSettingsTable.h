#pragma once
// The previous generation's patch settings: id, name, default and integer range of each, looked
// up by id. The noise gate's default depends on the instrument and is set when an instance starts.

#include <juce_core/juce_core.h>

#include <utility>

struct OpatchSetting
{
    int id;
    const char* name;
    float defaultValue;
    int minimum, maximum;
};

constexpr int kNumOpatchSettings = 17; // rows, in table order

// Row 0's default: 0.4 for the bass instrument type (20), 0.15 for every other.
void SetOpatchNoiseGateDefault(int instrumentType) noexcept;

// Lookups by id: the first row with that id; fallbacks for an unknown id as noted.
juce::String GetOpatchSettingName(int id);              // "Undefined"
float GetOpatchSettingDefault(int id) noexcept;         // 0
std::pair<int, int> GetOpatchSettingRange(int id) noexcept; // 0 and 1
int GetOpatchSettingSteps(int id) noexcept;             // floor(default + 0.5)
float GetOpatchSettingNormalised(int id) noexcept;      // (default - minimum) / (maximum - minimum)
