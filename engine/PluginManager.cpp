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
    // The exchange hands back exactly the processor this install replaced, even when two threads
    // install at once; the local reference keeps it alive until the retired list holds it, so the
    // audio thread can never hold the last one.
    auto old = processor.Exchange(std::move(next));
    if (old != nullptr && old != installed && engine != nullptr)
        engine->RetireProcessor(std::move(old));
    return installed;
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
    const auto p = processor.Get();
    if (p == nullptr)
        return frame;
    Hold(p);
    Prepare(*p, sampleRate, blockSize);
    return p->ProcessFrame(frame);
}

const VoderirFrame* PluginManager::ProcessAudio(SignalBuffer& buffer, int sampleRate, const VoderirFrame* frame)
{
    const auto p = processor.Get();
    if (p == nullptr)
        return nullptr;
    Hold(p);
    Prepare(*p, sampleRate, buffer.count);
    return p->ProcessAudio(buffer, frame);
}

void PluginManager::Hold(const std::shared_ptr<VSTHostProcessor>& p) noexcept
{
    for (int i = 0; i < numBlockHolds; ++i)
        if (blockHolds[i] == p)
            return;
    if (numBlockHolds < kBlockHolds)
        blockHolds[numBlockHolds++] = p;
    else
        blockHolds[kBlockHolds - 1] = p;
}

// Never the last reference: a replaced processor waits in the engine's retired list until
// nothing else holds it.
void PluginManager::ReleaseBlockHolds() noexcept
{
    for (int i = 0; i < numBlockHolds; ++i)
        blockHolds[i].reset();
    numBlockHolds = 0;
}

bool PluginManager::GetToneSettings(ToneSettings* out)
{
    const auto p = processor.Get();
    return p != nullptr && out != nullptr && p->GetToneSettings(*out);
}

bool PluginManager::AcceptsSpectralInput()
{
    const auto p = processor.Get();
    return p == nullptr || p->AcceptsSpectralInput();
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
