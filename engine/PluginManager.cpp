#include "engine/PluginManager.h"
#include "engine/HexaphonicName.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/VSTHostProcessor.h"

#include <cmath>

namespace
{
PluginManager::ProcessorFactory& factoryFunction()
{
    static PluginManager::ProcessorFactory factory;
    return factory;
}

// Clears the loading flag on every way out of a load.
struct LoadingFlag
{
    explicit LoadingFlag(std::atomic<uint8_t>& f) : flag(f) { flag.exchange(1); }
    ~LoadingFlag() { flag.exchange(0); }
    std::atomic<uint8_t>& flag;
};
}

void PluginManager::SetProcessorFactory(ProcessorFactory factory) { factoryFunction() = std::move(factory); }

PluginManager::~PluginManager()
{
    // A window left open would point back at a slot holder that no longer exists; hosts end
    // their plug-ins on the message thread, where this closes it at once.
    if (juce::MessageManager::existsAndIsCurrentThread() || window == nullptr)
        CloseWindow();
    else
        delete window;
}

std::string PluginManager::Load(ModuleAPI* api, VoderirEngine& e, const juce::PluginDescription& description,
                                const LoadData* loadData, int hostId)
{
    const LoadingFlag flag(loading);
    std::string error;
    std::shared_ptr<VSTHostProcessor> created;
    if (const auto& factory = factoryFunction())
        created.reset(factory(api, e, description, loadData, hostId, error));

    if (!error.empty())
        return error; // the slot keeps its previous processor
    if (created != nullptr)
    {
        Install(std::move(created));
        return {};
    }
    if (description.fileOrIdentifier.isNotEmpty())
        return "Plugin " + description.fileOrIdentifier.toStdString() + " could not be loaded";
    if (description.name.isNotEmpty())
        return "Plugin " + description.name.toStdString() + " could not be loaded";
    return "Plugin could not be loaded";
}

std::shared_ptr<VSTHostProcessor> PluginManager::Install(std::shared_ptr<VSTHostProcessor> next)
{
    // Prepared here, before the audio thread can see it: preparing plans and allocates.
    if (next != nullptr)
        PrepareForEngine(*next);
    auto installed = next;
    stringLanes.store(next != nullptr && IsHexaphonicName(next->GetDisplayName()), std::memory_order_relaxed);
    // The replaced processor stays with the slot until no block can reach it, then waits in the
    // engine's retired list: the audio thread never holds a reference, let alone the last one.
    processor.Publish(std::move(next), [this](std::shared_ptr<VSTHostProcessor> old) { Retire(std::move(old)); });
    return installed;
}

void PluginManager::ReleaseRetired()
{
    processor.ReleaseUnseen([this](std::shared_ptr<VSTHostProcessor> old) { Retire(std::move(old)); });
}

void PluginManager::Retire(std::shared_ptr<VSTHostProcessor> old)
{
    // One installed again meanwhile stays with the slot.
    if (engine != nullptr && old != processor.Get())
        engine->RetireProcessor(std::move(old));
}

std::string PluginManager::LoadState(const LoadData& loadData)
{
    const auto p = processor.Get();
    if (p == nullptr)
        return "No plugin for loading state";
    return p->LoadState(loadData) ? std::string() : std::string("Could not load plugin state");
}

std::string PluginManager::LoadResource(const std::string& path)
{
    const auto p = processor.Get();
    if (p == nullptr)
        return "Loading resource to noone";
    return p->LoadResource(path);
}

void PluginManager::PrepareForEngine(VSTHostProcessor& p)
{
    if (p.prepared || engine == nullptr)
        return;
    const int rate = engine->GetFrameRate();
    const int length = engine->GetFrameLength();
    if (rate <= 0 || length <= 0)
        return; // not known yet: the engine's Prepare or, failing that, the first call prepares it
    p.SetSampleRate(double(rate), length);
    p.prepared = true;
}

void PluginManager::PrepareInstalled()
{
    if (const auto p = processor.Get())
        PrepareForEngine(*p);
}

void PluginManager::Prepare(VSTHostProcessor& p, int sampleRate, int blockSize)
{
    if (p.prepared)
        return;
    // The fallback for a processor installed while the rate was unknown: it runs here, on the
    // audio thread, so it is counted and reported.
    if (engine != nullptr)
        engine->CountPreparedWhilePlaying();
    p.SetSampleRate(double(sampleRate), blockSize);
    p.prepared = true;
}

const VoderirFrame* PluginManager::ProcessFrame(int sampleRate, int blockSize, const VoderirFrame* frame)
{
    auto* p = ReadForBlock();
    if (p == nullptr)
        return frame;
    Prepare(*p, sampleRate, blockSize);
    return p->ProcessFrame(frame);
}

const VoderirFrame* PluginManager::ProcessAudio(SignalBuffer& buffer, int sampleRate, const VoderirFrame* frame)
{
    auto* p = ReadForBlock();
    if (p == nullptr)
        return nullptr;
    Prepare(*p, sampleRate, buffer.count);
    return p->ProcessAudio(buffer, frame);
}

// The block's one reading of the slot begins with its first call; later calls in the block load
// the pointer again inside it.
VSTHostProcessor* PluginManager::ReadForBlock() noexcept
{
    auto* p = processor.Enter();
    if (readingForBlock)
        processor.Leave();
    readingForBlock = true;
    return p;
}

void PluginManager::ReleaseBlockHolds() noexcept
{
    if (readingForBlock)
        processor.Leave();
    readingForBlock = false;
}

bool PluginManager::GetToneSettings(ToneSettings* out)
{
    const auto p = processor.Read();
    return p && out != nullptr && p->GetToneSettings(*out);
}

bool PluginManager::AcceptsSpectralInput()
{
    const auto p = processor.Read();
    return !p || p->AcceptsSpectralInput();
}

juce::Rectangle<int> PluginManager::FittedWindowBounds(int width, int height, float ratio, bool large, bool larger)
{
    const float fraction = larger ? 0.87f : (large ? 0.915f : 0.5f);
    const int h = int(fraction * float(height));
    const float w = float(h) * ratio;
    int outW = 0, outH = 0;
    if (float(width) > w)
    {
        outW = int(w);
        outH = h;
    }
    else
    {
        outW = width;
        outH = int(float(width) / ratio);
    }
    return { (width - outW) / 2, height - outH, outW, outH };
}

void PluginManager::ShowWindow(float newAspect, bool large, bool larger, ShowWindowFactory* factory)
{
    const auto p = processor.Get();
    if (p == nullptr)
        return;
    if (window != nullptr)
    {
        if (window->isShowing())
            window->toFront(true);
        return;
    }

    if (factory != nullptr)
        window = factory->MakeWindow(*this);
    else
    {
        aspect = newAspect;
        if (aspect > 0.0f)
        {
            auto* w = new VSTPluginWindow(*this, 0);
            window = w;
            w->setUsingNativeTitleBar(false);
            w->setTitleBarHeight(0);
            w->addToDesktop();
            int userW = 400, userH = 300;
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            {
                userW = display->userArea.getWidth();
                userH = display->userArea.getHeight();
            }
            w->setBounds(FittedWindowBounds(userW, userH, aspect, large, larger));
            if (auto* editor = p->CreateEditor())
                w->setContentOwned(editor, false);
        }
        else
        {
            auto* w = new VSTPluginWindow(*this, juce::DocumentWindow::closeButton);
            window = w;
            w->addToDesktop();
            if (auto* editor = p->CreateEditor())
            {
                w->setResizable(true, true);
                w->setUsingNativeTitleBar(true);
                w->setContentOwned(editor, true);
                w->setTopLeftPosition(windowX, windowY);
                w->setVisible(true);
            }
        }
    }

    if (aspect > 0.0f && window != nullptr)
    {
        window->setVisible(true);
        window->setAlwaysOnTop(true);
    }
}

void PluginManager::CloseWindow()
{
    // Components, a hosted plug-in's editor among them, live and die on the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        closeRequested.store(1);
        return;
    }
    closeRequested.store(0);
    delete window; // the window clears the pointer and remembers its position
    window = nullptr;
}

void PluginManager::CloseRequestedWindow()
{
    if (closeRequested.load() != 0)
        CloseWindow();
}

PluginManager::VSTPluginWindow::VSTPluginWindow(PluginManager& o, int buttons)
    : juce::DocumentWindow({}, juce::Colours::white, buttons, false), owner(o)
{
}

PluginManager::VSTPluginWindow::~VSTPluginWindow()
{
    owner.windowX = getX();
    owner.windowY = getY();
    clearContentComponent();
    if (owner.window == this)
        owner.window = nullptr;
}
