#pragma once
// The program's look-and-feel, one per process and JUCE's default while any editor root holds
// it: text records resolve their faces through the default look-and-feel on the render thread, so
// closing one of two editors must not take the faces from under the other's frames.

#include <memory>

class STLookAndFeel;
class UIFontBundle;

// Message thread. The first holder builds it over the bundle and installs it; the last one to let
// go uninstalls and deletes it.
std::shared_ptr<STLookAndFeel> AcquireSharedLookAndFeel (UIFontBundle& bundle);
