#include "app/standalone/StandaloneSettings.h"

#include <limits>

namespace
{
bool IsWholeNumber(const juce::String& text)
{
    const auto digits = text.startsWithChar('-') ? text.substring(1) : text;
    // Ten digits at most, and inside the int range, so that JUCE reads back what is written.
    if (digits.isEmpty() || digits.length() > 10 || !digits.containsOnly("0123456789"))
        return false;
    const auto value = text.getLargeIntValue();
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}
} // namespace

void DropUnreadableSettings(juce::PropertySet& settings)
{
    for (const char* key : { "windowX", "windowY" })
        if (settings.containsKey(key) && !IsWholeNumber(settings.getValue(key)))
            settings.removeValue(key);
}
