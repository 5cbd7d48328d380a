#pragma once
// Tells that a patch needs a free plug-in that is not installed, with a button to its product
// page. Any click closes the page; only the button opens the address, and only a web address.

#include "render/WarningView.h"

#include <string>

class MainComponent;

class DownloadPluginWarningView : public WarningView
{
public:
    DownloadPluginWarningView (ModuleAPI& canvas, MainComponent& component, std::string message, std::string body,
                               std::string buttonLabel, std::string address);
    ~DownloadPluginWarningView() override;

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    const std::string& GetAddress() const { return address; }

private:
    std::string address;
};
