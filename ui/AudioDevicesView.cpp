/*
 * Runs the audio page across two threads. The constructor posts a request to the message thread,
 * which reads the device's setup into a shared answer; each Update on the render thread looks for
 * that answer and fills the selectors from it. APPLY works the same way in the other direction:
 * the choices are copied into a posted call, and a later Update picks up the resulting error text.
 * The shared answers are guarded by their own mutex and owned by both sides, so a posted call can
 * outlive the page.
 */
#include "ui/AudioDevicesView.h"

#include "app/StrandelInterface.h"
#include "engine/AudioSystemManager.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "ui/MainComponent.h"
#include "ui/SettingsPageParts.h"

#include <juce_events/juce_events.h>

namespace
{
    // A bit mask like the input's: bits 0 and 1 stand for the first two outputs.
    constexpr int stereoOutputs = 3;
}

AudioDevicesView::DeviceSetup AudioDevicesView::DeviceSetup::Read (AudioSystemManager* system)
{
    DeviceSetup setup;
    setup.system = system;
    // The defaults stay: empty lists, no input channels and a buffer size of 0.
    if (system == nullptr)
        return setup;
    system->GetDeviceNames (true, setup.inputs);
    system->GetDeviceNames (false, setup.outputs);
    setup.input = system->GetCurrentDeviceName (true);
    setup.output = system->GetCurrentDeviceName (false);
    setup.inputChannels = system->GetActiveInputChannels();
    setup.bufferSize = system->GetBufferSize();
    return setup;
}

AudioDevicesView::DeviceSelector::DeviceSelector (bool wantInputs) : inputs (wantInputs)
{
    numVisibleItems = 3;
}

void AudioDevicesView::DeviceSelector::Show (const DeviceSetup& setup)
{
    names.clear();
    selected = -1;
    if (setup.system == nullptr)
        return;  // nothing to list, not even "no device"
    // The empty name takes item 0, so the device at position k of the list becomes item k + 1.
    names.add ({});
    names.addArray (inputs ? setup.inputs : setup.outputs);
    chosen = inputs ? setup.input : setup.output;
    // Gives -1 when the current device is not listed; chosen still holds its name, and APPLY
    // passes that on.
    selected = names.indexOf (chosen);
}

std::string AudioDevicesView::DeviceSelector::GetItemName (int i) { return names[i].toStdString(); }

void AudioDevicesView::DeviceSelector::DoAction (int index)
{
    selected = index;
    chosen = names[index];
}

AudioDevicesView::InputChannelSelector::InputChannelSelector()
{
    numVisibleItems = 3;
}

int AudioDevicesView::InputChannelSelector::IndexOfChannels (const juce::BigInteger& channels)
{
    // With only bit 4 set the result is item 5. A single channel beyond the sixteenth has no item
    // and falls through to 0.
    if (channels.countNumberOfSetBits() == 1 && channels.getHighestBit() < 16)
        return channels.getHighestBit() + 1;
    // Only channels 1 and 2 together count as a pair; two other channels give 0, "No Input!".
    if (channels.countNumberOfSetBits() == 2 && channels[0] && channels[1])
        return pairItem;
    return 0;
}

int AudioDevicesView::InputChannelSelector::MaskOfIndex (int index)
{
    if (index == pairItem)
        return 3;
    // The reverse of IndexOfChannels: item 5 gives 1 << 4 = 16. Item 0 and anything out of range
    // give an empty mask.
    return index >= 1 && index <= 16 ? 1 << (index - 1) : 0;
}

std::string AudioDevicesView::InputChannelSelector::GetItemName (int i)
{
    if (i == 0)
        return "No Input!";
    if (i == 1)
        return "Channel 1 (default)";
    if (i == pairItem)
        return "Channel 1+2";
    return i > 1 && i < pairItem ? "Channel " + std::to_string (i) : "?";
}

AudioDevicesView::BufferSizeSelector::BufferSizeSelector()
{
    numVisibleItems = 3;
}

void AudioDevicesView::BufferSizeSelector::Show (const DeviceSetup& setup)
{
    const int size = setup.bufferSize;
    // A size of 512 has no item: shown becomes -1 so that none is marked, while chosen falls back
    // to 2 and APPLY would ask for 256.
    shown = size == 64 ? 0 : size == 128 ? 1 : size == 256 ? 2 : -1;
    chosen = shown >= 0 ? shown : 2;
}

std::string AudioDevicesView::BufferSizeSelector::GetItemName (int i)
{
    static const char* const items[] = { "64 buffer size", "128 buffer size (RECOMMENDED)", "256 buffer size (SLOWER)" };
    return i >= 0 && i < 3 ? items[i] : "?";
}

AudioDevicesView::ThreadingSelector::ThreadingSelector (StrandelInterface& itf) : owner (itf)
{
    // Any value other than "multithreading", an unset one included, shows as single-threaded.
    // WantsThread tests for the same word, so the spelling must match there.
    chosen = owner.GetSetting ("threading") == "multithreading" ? 0 : 1;
}

void AudioDevicesView::ThreadingSelector::DoAction (int index)
{
    chosen = index;
    owner.SetSetting ("threading", index == 1 ? "singlethreaded" : "multithreading");
}

AudioDevicesView::AudioDevicesView (MainComponent& stack, StrandelInterface& itf, AudioSystemManager* system)
    : AudioDevicesView (stack, itf, [system] { return system; })
{
}

AudioDevicesView::AudioDevicesView (MainComponent& stack, StrandelInterface& itf,
                                    std::function<AudioSystemManager*()> findAudio)
    : View (stack.GetHostAPI(), 1), pages (stack), audio (nullptr), threading (itf),
      pendingSetup (std::make_shared<SetupAnswer>())
{
    // Device names, choices and the device itself are the message thread's; the page is made
    // and drawn on the render thread.
    juce::MessageManager::callAsync ([answer = pendingSetup, find = std::move (findAudio)] {
        // Held while reading: a page that goes meanwhile waits, so its device is not asked after.
        const std::lock_guard<std::mutex> hold (answer->lock);
        if (answer->abandoned)
            return;
        answer->answer = DeviceSetup::Read (find());
        answer->answered = true;
    });
    ModuleAPI& canvas = *GetCanvas();
    // The first four belong to the device grid in Update, the fifth to the threading selector.
    for (Texture*& t : selectorTextures)
        t = canvas.CreateTexture (1);
    background = MakeSettingsVeil (canvas);
    applyButton = canvas.CreateButton ("APPLY", nullptr);
    moreButton = canvas.CreateButton ("MORE OPTIONS", nullptr);
    message = canvas.CreateTexture (1);
    ShowMessage (hint);
}

AudioDevicesView::~AudioDevicesView()
{
    // Null once TakeSetup has taken the answer, and then there is nothing to call off. A pending
    // APPLY is not cancelled: its call holds everything it needs and still opens the device.
    if (pendingSetup != nullptr)
    {
        const std::lock_guard<std::mutex> hold (pendingSetup->lock);
        pendingSetup->abandoned = true;
    }
}

void AudioDevicesView::ShowMessage (const juce::String& text)
{
    if (message == nullptr)
        return;
    message->Clear();
    // Three lines, not two: the hint, at the page's width, needs them to show whole.
    message->DrawText (text.toStdString(), { 0.0f, 0.0f, 1.0f, 1.0f }, 0.8f, messageLines, 1);
}

void AudioDevicesView::Apply()
{
    if (pendingApply != nullptr)
        return;  // one setup at a time
    auto answer = std::make_shared<ApplyAnswer>();
    pendingApply = answer;
    AudioSystemManager* system = audio;
    // Copied here on the render thread, so the posted call touches no selector and later choices
    // do not change a setup already under way.
    const juce::String in = inputs.chosen, out = outputs.chosen;
    const int inMask = InputChannelSelector::MaskOfIndex (channel.chosen);
    const int size = BufferSizeSelector::SizeOfIndex (bufferSize.chosen);
    juce::MessageManager::callAsync ([answer, system, in, inMask, out, size] {
        // Opened before the lock is taken; otherwise TakeAnswer would block the drawing for as
        // long as the device takes to open.
        const juce::String error = system->OpenDevices (in, inMask, out, stereoOutputs, size);
        const std::lock_guard<std::mutex> hold (answer->lock);
        answer->answer = error;
        answer->answered = true;
    });
}

bool AudioDevicesView::TakeAnswer (juce::String& error)
{
    if (pendingApply == nullptr)
        return false;
    {
        const std::lock_guard<std::mutex> hold (pendingApply->lock);
        if (! pendingApply->answered)
            return false;
        error = pendingApply->answer;
    }
    // Must come after the lock's scope ends: this may be the last reference, and the mutex is
    // destroyed with the answer.
    pendingApply.reset();
    return true;
}

void AudioDevicesView::TakeSetup()
{
    if (pendingSetup == nullptr)
        return;
    DeviceSetup setup;
    {
        const std::lock_guard<std::mutex> hold (pendingSetup->lock);
        if (! pendingSetup->answered)
            return;
        // Copied out under the lock, so the selectors can be filled after it is released.
        setup = pendingSetup->answer;
    }
    // From here on HasSetup is true and later calls return at once, so the user's choices are not
    // overwritten by the device's.
    pendingSetup.reset();
    audio = setup.system;
    inputs.Show (setup);
    outputs.Show (setup);
    channel.Show (setup);
    bufferSize.Show (setup);
}

bool AudioDevicesView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    // Taken before drawing, so an answer that has arrived shows in this same frame.
    TakeSetup();
    ModuleAPI& canvas = *GetCanvas();
    DrawWindowLight (canvas, 0.5f, 0.1f, 0.5f, 0.5f);
    SetColor (Color (pageColour));
    DrawSettingsButton (canvas, window, background, { 0.0f, 0.0f, 1.0f, 1.0f });

    const Sprite area = MakePlainSprite (window, 0.1f, 0.3f, 0.8f, 0.3f);
    const Canvas2::Style& style = canvas.GetStyle();
    VoderirModule::SlotMachineSelector* grid[] = { &inputs, &outputs, &channel, &bufferSize };
    // Items 0 and 1 form the upper row, 2 and 3 the lower; even ones stand left, odd ones right.
    // Cells of 0.45 starting at 0 and 0.55 leave a gap of 0.1. The device lists have no items
    // until the setup arrives and are skipped, while the channel and buffer size lists have a
    // fixed count and are drawn from the start.
    for (int i = 0; i < 4; ++i)
        if (grid[i]->GetNumItems() > 0)
            grid[i]->DrawSelector (canvas, MakePlainSprite (area, i % 2 == 0 ? 0.0f : 0.55f, i < 2 ? 0.0f : 0.55f, 0.45f, 0.45f),
                                   selectorTextures[i], pointer, style, -1);
    const Sprite band = MakePlainSprite (window, 0.1f, 0.625f, 0.8f, 0.05f);
    threading.DrawSelector (canvas, MakePlainSprite (band, 0.55f, 0.0f, 0.45f, 1.0f), selectorTextures[4], pointer, style, -1);

    DrawSettingsButton (canvas, window, message, { 0.05f, 0.1f, 0.9f, 0.12f });
    const Sprite apply = DrawSettingsButton (canvas, window, applyButton, { 0.4f, 0.8f, 0.2f, 0.1f });
    // audio stays null until TakeSetup has run, and for good where there is no device. Apply
    // relies on this test, since its posted call uses the pointer without checking it.
    if (audio != nullptr && ClickedOn (pointer, apply))
        Apply();
    juce::String error;
    // Asked on each frame, as the answer may come many frames after the click. An empty error
    // means the device opened, and Update returns false; otherwise the error replaces the hint and
    // the page stays usable for another try.
    if (TakeAnswer (error))
    {
        if (error.isEmpty())
        {
            if (message != nullptr)
                message->Clear();
            return false;
        }
        ShowMessage (error);
    }
    const Sprite more = DrawSettingsButton (canvas, window, moreButton, { 0.7f, 0.8f, 0.2f, 0.1f });
    if (ClickedOn (pointer, more))
    {
        pages.OpenAudioSettings();
        return false;
    }
    return true;
}
