#pragma once
// A rack on a host API whose audio numbers, pending message, stepper flag and product name the
// test sets, over the real page stack of a frame driver. Everything else goes to the interface's
// own API. The rack's pages are released before the host goes.

#include "FirstRunFolders.h"
#include "TestPages.h"
#include "modules/framework/ForwardingModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "support/FrameDriver.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptedRackHost : public ForwardingModuleAPI
{
public:
    using ForwardingModuleAPI::ForwardingModuleAPI;

    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI (*this, 0); }
    const HostInfo& GetHostInfo() override { return info; }
    void GetSampleRate (int& r, int& b) override { r = rate, b = 128; }
    void GetHostBuffering (int& block, int& buffered) override { block = hostBlock, buffered = excess; }
    PlayHeadInfo GetPlayHead() override
    {
        PlayHeadInfo p;
        p.frameIndex = position;
        return p;
    }
    int GetStepperFlag() override { return stepper; }
    std::string TakeMessage() override { return std::exchange (message, {}); }
    void Log (const std::string& text, bool force) override { Log (text.c_str(), force); }
    void Log (const char* text, bool force) override
    {
        if (force)
            logs.emplace_back (text);
    }
    int GetFrameIndex() override { return frameIndex; }
    void SetFrameIndex (int index) override { frameIndex = index, ++frameIndexSets; }
    bool GetFocusParameter (int& host, int& parameter) override
    {
        host = focusHost, parameter = focusParameter;
        return focusParameter >= 0;
    }
    void Disconnect (PluginHostID slot, int parameter, int kind) override { disconnected.push_back ({ slot, parameter, kind }); }
    void OpenURL (std::string address) override { opened.push_back (std::move (address)); }

    HostInfo info { "Strandel", "3.0.50", HostInfo::standalone, 0 };
    int rate = 44100, hostBlock = 128, excess = 0, position = 1, stepper = 0;
    std::string message;
    std::vector<std::string> logs, opened;
    int frameIndex = 0, frameIndexSets = 0, focusHost = 0, focusParameter = -1;
    std::vector<std::vector<int>> disconnected;
};

struct RackOnScriptedHost : ::testing::Test
{
    RackOnScriptedHost() { AcceptAgreement(); }
    ~RackOnScriptedHost() override
    {
        driver.main.CollectClosedViews();
        driver.main.ReleaseStackedViews();
    }

    // The rack becomes the stack's base at once, without the first page of the stack's own.
    Rack& Start (bool standalone = true)
    {
        rack = new Rack (host, driver.main, MainComponent::productName, standalone);
        driver.main.OpenView (rack);
        driver.main.CollectClosedViews();
        return *rack;
    }
    // One frame; the position moves by advance before it (audio ran, or not).
    void Frame (int advance = 1)
    {
        host.position += advance;
        driver.Frame();
    }
    View* Overlay() const { return driver.main.GetView (1); }
    template <typename Page>
    Page* OverlayAs() const { return dynamic_cast<Page*> (Overlay()); }
    // The rack's own sprites of the last frame.
    const std::vector<Sprite>* RackSprites() const
    {
        for (const auto& page : driver.pages)
            if (page.view == rack)
                return &page.sprites;
        return nullptr;
    }

    FrameDriver driver;
    ScriptedRackHost host { driver.main.GetHostAPI() };
    Rack* rack = nullptr;
    std::vector<std::string> pageLog;
};
