/*
 * Shares one look-and-feel among its holders through a weak reference, which does not keep it
 * alive by itself.
 */
#include "render/SharedLookAndFeel.h"

#include "render/STLookAndFeel.h"

namespace
{
    std::weak_ptr<STLookAndFeel> current;

    void Uninstall (STLookAndFeel* lookAndFeel)
    {
        // A default that other code has installed meanwhile stays in place.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        delete lookAndFeel;
    }
}

std::shared_ptr<STLookAndFeel> AcquireSharedLookAndFeel (UIFontBundle& bundle)
{
    if (auto held = current.lock())
        return held;
    std::shared_ptr<STLookAndFeel> made (new STLookAndFeel (bundle), Uninstall);
    juce::LookAndFeel::setDefaultLookAndFeel (made.get());
    current = made;
    return made;
}
