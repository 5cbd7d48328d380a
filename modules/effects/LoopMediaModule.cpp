/*
 * Opens a loop file, or restores a patch's state, through MediaModule and then starts a one-second
 * timer. Each tick lets MediaModule release replaced players and open or correct a video window.
 * Painting adds the current player's tempos to the body texture.
 */
#include "modules/effects/LoopMediaModule.h"

#include "modules/effects/MediaModulePlayer.h"
#include "render/Texture.h"

LoopMediaModule::LoopMediaModule(ModuleAPI& moduleApi, VoderirEngine* engine, const juce::File& file)
    : MediaModule(moduleApi, engine)
{
    // Waits for the decode, so a readable file has its player and tempos before the constructor
    // returns.
    WaitForOpen(OpenFile(file));
    startTimer(1000);
}

LoopMediaModule::LoopMediaModule(ModuleAPI& moduleApi, VoderirEngine* engine, const LoadData& data)
    : MediaModule(moduleApi, engine)
{
    RestoreState(data);
    startTimer(1000);
}

LoopMediaModule::~LoopMediaModule() = default;

std::string LoopMediaModule::TempoCaption() const
{
    std::string caption = "BPM: ";
    // The shared pointer keeps this player alive through the loop, even if the worker replaces it
    // meanwhile.
    if (const auto player = CurrentPlayer())
        for (int tempo : player->GetTempos())
            caption += " " + std::to_string(tempo);
    return caption;
}

void LoopMediaModule::PaintBackground(const std::string& title)
{
    MediaModule::PaintBackground(title);
    if (bodyTexture != nullptr && CurrentPlayer() != nullptr)
        bodyTexture->DrawText(TempoCaption(), Bounds { 0.05f, 0.3f, 0.9f, 0.2f }, 1.0f, 1, 1);
}

bool LoopMediaModule::Save(ByteBuffer& writer, FileTree*)
{
    // The file as well as the switch: Load reads both, so a saved loop comes back with its file.
    WriteEnable(writer);
    WriteFile(writer);
    return true;
}
