#pragma once
// The page that binds one knob slot of a hosted plug-in module: the plug-in's parameter groups
// (and a learn item that opens the plug-in's editor), the parameters of the chosen group, and the
// 127 MIDI controllers. A control touched in the plug-in's editor is learned at the next check.
// The page reads the module only under the player lock while its patch is the rack's, and the
// plug-in's parameters only while its learning hold is open.

#include "modules/midi/ExternalVSTModule.h"
#include "ui/ListView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

class ParameterLearning;
class RenderComponent;

class ExternalVSTModule::ParameterSelectorView : public ListView
{
public:
    static constexpr const char* kLearnItem = "LEARN PARAMETER FROM PLUGIN EDITOR";
    static constexpr int kRowNameLength = 32, kLabelLength = 10;
    static constexpr int kLearnPeriod = 100;

    // tree: the plug-in's parameters, or none (an empty tree).
    ParameterSelectorView(ExternalVSTModule& module, int slot, const juce::AudioProcessorParameterGroup* tree,
                          RenderComponent& page, std::shared_ptr<ParameterLearning> learning);
    ~ParameterSelectorView() override;

    bool Update(const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;
    bool DrawItem(Texture* row, int index, int pane) override;
    bool ItemChosen(int index, int pane) override;
    bool UpdatePane(const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int p) override;
    int NumItems(int pane) override;

    int Slot() const { return slot; }

private:
    static std::string Cut(const juce::String& text, int length);

    ExternalVSTModule& module;
    const int slot;
    juce::Array<const juce::AudioProcessorParameterGroup*> groups;
    juce::Array<juce::AudioProcessorParameter*> current, all;
    RenderComponent& page;
    std::shared_ptr<ParameterLearning> learning;
    const std::string patchPath;
    const int32_t patchSerial;
};
