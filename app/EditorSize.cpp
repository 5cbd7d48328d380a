/*
 * Picks the editor's opening size from the stored one, or from a default shrunk to fit the
 * display.
 */
#include "app/EditorSize.h"

#include <algorithm>
#include <cmath>

juce::Point<int> ChooseEditorSize(int storedWidth, int storedHeight, bool standalone,
                                  std::optional<juce::Rectangle<int>> primaryUserArea)
{
    const bool plausible = storedWidth >= 200 && storedWidth <= 2999 && storedHeight >= 200 && storedHeight <= 1999;
    if (plausible)
        return { storedWidth, storedHeight };
    int w = standalone ? 1320 : 800;
    int h = standalone ? 900 : 500;
    if (primaryUserArea.has_value())
    {
        // Rounds to the nearest pixel: a 1366-wide area gives floor(1229.4 + 0.5) = 1229, which
        // replaces the standalone 1320.
        w = std::min(w, int(std::floor(0.9 * primaryUserArea->getWidth() + 0.5)));
        h = std::min(h, int(std::floor(0.9 * primaryUserArea->getHeight() + 0.5)));
    }
    return { w, h };
}
