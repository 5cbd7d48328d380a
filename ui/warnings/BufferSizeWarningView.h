#pragma once
// The audio-health page the rack shows over itself while the audio path is unhealthy: what is
// wrong, and in the standalone program a button to the audio devices page. It stays open until
// Escape, or until the rack closes the stack because the audio path is healthy again.

#include "render/WarningView.h"
#include "ui/warnings/AudioHealthMessage.h"

#include <string>

class MainComponent;

class BufferSizeWarningView : public WarningView
{
public:
    static constexpr const char* settingsLabel = "Audio Settings";

    BufferSizeWarningView (ModuleAPI& canvas, MainComponent& component, bool standalone, int sampleRate, int blockSize,
                           int hostBlockSize, int bufferedExcess, int stallSpread);
    ~BufferSizeWarningView() override;

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    const std::string& GetShownText() const { return shownText; }

protected:
    AudioHealth health;

private:
    MainComponent& pages;
    const bool standalone;
    std::string shownText;
};
