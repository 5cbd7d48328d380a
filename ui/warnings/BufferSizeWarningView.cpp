/*
 * Shows the audio-health sentence as a page and rewrites its text only when the wording changes.
 * The constructor stores the readings and clears the lines; each Update derives the message from
 * them, compares it with the text on show, draws, then tests the click against the sprite the
 * drawing returned.
 */
#include "ui/warnings/BufferSizeWarningView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "ui/MainComponent.h"
#include "ui/warnings/WarningPageDrawing.h"

namespace
{
    constexpr int audioDevicesPage = 4;
    constexpr WarningPageShape shape { 1.6666666f, 0.7f, 0.5f, { 0.8f, 0.15f, 0.2f, 0.1f }, true };

    // A text's first min(length - 1, 20) characters: a number late in a long message does not count.
    std::string Head (const std::string& text)
    {
        // Twenty characters still tell the messages apart: "Your DAW runs an uns" against "Your
        // DAW runs at a v".
        return text.substr (0, text.empty() ? 0 : std::min<size_t> (text.size() - 1, 20));
    }
}

BufferSizeWarningView::BufferSizeWarningView (ModuleAPI& canvas, MainComponent& component, bool isStandalone,
                                              int sampleRate, int blockSize, int hostBlockSize, int bufferedExcess,
                                              int stallSpread)
    : WarningView (canvas, &component, {}),
      health { sampleRate, blockSize, hostBlockSize, bufferedExcess, stallSpread },
      pages (component),
      standalone (isStandalone)
{
    // The base's OK label gives way: this page has its settings button or none.
    button = standalone ? GetCanvas()->CreateLabel (settingsLabel, nullptr) : nullptr;
    SetText ({}, {}, {});
}

BufferSizeWarningView::~BufferSizeWarningView() = default;

bool BufferSizeWarningView::Update (const Sprite& frame, MouseState& pointer, std::vector<KeyEvent>&)
{
    const std::string message = AudioHealthMessage (health, standalone);
    // When only the number moves, say an excess from 64 to 80, the heads match and both page and
    // shownText keep 64.
    if (Head (message) != Head (shownText))
    {
        SetText (message, {}, {});
        shownText = message;
    }

    const Sprite settings = DrawWarningPage (*this, frame, pointer, shape);
    // The drawing returns a sprite for the button's area even without a button, hence the null
    // test.
    if (button != nullptr && pointer.Click() && pointer.Over (settings))
        if (View* devices = pages.OpenViewOfKind (audioDevicesPage, 0))
            pages.OpenView (devices);
    return true;
}
