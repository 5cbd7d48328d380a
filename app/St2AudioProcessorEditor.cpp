/*
 * Opens the plug-in window at a size chosen from the stored one and the primary screen, and hands
 * all drawing to one child component that fills it. Every resize is written back to the host
 * interface.
 */
#include "app/St2AudioProcessorEditor.h"

#include "app/EditorSize.h"
#include "app/St2AudioProcessor.h"
#include "render/RenderSwitchComponent.h"

namespace
{
    std::optional<juce::Rectangle<int>> PrimaryUserArea()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;
        return std::nullopt;
    }
}

St2AudioProcessorEditor::St2AudioProcessorEditor(St2AudioProcessor& p)
    : juce::AudioProcessorEditor(p), owner(&p), root(std::make_unique<RenderSwitchComponent>(p.GetInterface()))
{
    addAndMakeVisible(*root);
    root->GetSpriteServer()->Attach(root.get());

    auto& itf = owner->GetInterface();
    const auto size = ChooseEditorSize(itf.windowWidth, itf.windowHeight, owner->wrapperType == juce::AudioProcessor::wrapperType_Standalone, PrimaryUserArea());
    // Stored before setSize, whose synchronous resized() call then writes the same two fields from
    // the real component size.
    itf.windowWidth = size.x;
    itf.windowHeight = size.y;
    setSize(size.x, size.y);
    setResizable(true, true);
}

St2AudioProcessorEditor::~St2AudioProcessorEditor()
{
    root.reset();
}

void St2AudioProcessorEditor::resized()
{
    auto& itf = owner->GetInterface();
    itf.windowWidth = getWidth();
    itf.windowHeight = getHeight();
    // The size above is recorded even when root is already gone.
    if (root != nullptr)
        root->setBounds(0, 0, getWidth(), getHeight());
}
