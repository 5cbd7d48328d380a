#pragma once
// The size the editor opens at: a stored size when it is plausible, else the default for where the
// editor runs, kept inside 90 % of the primary display's user area.

#include <juce_graphics/juce_graphics.h>

#include <optional>

juce::Point<int> ChooseEditorSize(int storedWidth, int storedHeight, bool standalone,
                                  std::optional<juce::Rectangle<int>> primaryUserArea);
