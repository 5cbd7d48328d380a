/*
 * Answers questions about a setting by a linear search for its id, so rows may stand in any order
 * as long as the noise gate stays first. The table is constant; the one value that changes is the
 * noise gate's default, an atomic that SetOpatchNoiseGateDefault writes and DefaultOf puts in
 * place of row 0's own. Steps and normalised value build on that default, so they follow the
 * instrument type too.
 */
#include "modules/framework/OpatchSettingsTable.h"

#include <atomic>
#include <cmath>

namespace
{
// The noise gate's default is written once per instance start and read by any thread.
std::atomic<float> noiseGateDefault { 0.15f };

const OpatchSetting rows[kNumOpatchSettings] = {
    { 0, "noise gate", 0.15f, 0, 1 },
    { 1, "polyphony", 6.0f, 1, 6 },
    { 15, "tuning", 0.0f, 0, 0 },
    { 2, "velocity gate", 0.3f, 0, 1 },
    { 3, "velocity gain", 0.5f, 0, 1 },
    { 4, "velocity tone", 0.66f, 0, 1 },
    { 5, "velocity curve", 0.0f, -2, 2 },
    { 6, "pitch bends", 0.0f, 0, 1 },
    { 7, "pitch bend range", 2.0f, 1, 12 },
    { 9, "legato", 0.0f, 0, 1000 },
    { 8, "after touch", 0.0f, 0, 1 },
    { 10, "instrument gain", 1.0f, 0, 2 },
    { 11, "amp gain", 1.0f, 0, 2 },
    { 16, "master mix type", 0.0f, 0, 2 },
    { 12, "master mix", 0.5f, 0, 1 },
    { 13, "master sync", 0.0f, 0, 20 },
    { 14, "master gain", 1.0f, 0, 2 },
};

const OpatchSetting* Find(int id) noexcept
{
    for (const auto& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

float DefaultOf(const OpatchSetting& row) noexcept
{
    // Row 0 is recognised by its address, so moving the noise gate row would hand its changing
    // default to another setting.
    return &row == &rows[0] ? noiseGateDefault.load() : row.defaultValue;
}
} // namespace

void SetOpatchNoiseGateDefault(int instrumentType) noexcept
{
    noiseGateDefault.store(instrumentType == 20 ? 0.4f : 0.15f);
}

juce::String GetOpatchSettingName(int id)
{
    const auto* row = Find(id);
    return row != nullptr ? juce::String(row->name) : juce::String("Undefined");
}

float GetOpatchSettingDefault(int id) noexcept
{
    const auto* row = Find(id);
    return row != nullptr ? DefaultOf(*row) : 0.0f;
}

std::pair<int, int> GetOpatchSettingRange(int id) noexcept
{
    const auto* row = Find(id);
    return row != nullptr ? std::make_pair(row->minimum, row->maximum) : std::make_pair(0, 1);
}

int GetOpatchSettingSteps(int id) noexcept
{
    // Rounds halves upward: 0.66 gives 1, 0.15 gives 0.
    return int(std::floor(GetOpatchSettingDefault(id) + 0.5f));
}

float GetOpatchSettingNormalised(int id) noexcept
{
    const auto [minimum, maximum] = GetOpatchSettingRange(id);
    if (maximum == minimum) // the tuning row: no range to place the default in
        return 0.0f;
    // Pitch bend range: (2 - 1) / (12 - 1), about 0.09. An unknown id gives (0 - 0) / 1 = 0.
    return (GetOpatchSettingDefault(id) - float(minimum)) / float(maximum - minimum);
}
