#pragma once
// Fills the editor until the sprite-rendering root takes its place: opaque black, and a server
// whose Attach does nothing.

#include <juce_gui_basics/juce_gui_basics.h>

class EditorRootStandIn : public juce::Component
{
public:
    struct Server
    {
        void Attach(juce::Component&) {}
    };

    EditorRootStandIn() { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    Server& GetServer() { return server; }

private:
    Server server;
};
