/*
 * Forwards to JUCE's high-resolution clock, so callers of these functions need no JUCE header.
 */
#include "platform/Ticks.h"
#include <juce_core/juce_core.h>

namespace strandel::platform
{
int64_t HighResolutionTicks() noexcept { return juce::Time::getHighResolutionTicks(); }
int64_t HighResolutionTicksPerSecond() noexcept { return juce::Time::getHighResolutionTicksPerSecond(); }
}
