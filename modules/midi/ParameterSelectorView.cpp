/*
 * Binds one knob slot of a hosted plug-in to a plug-in parameter or a MIDI controller, picked from
 * three panes or by touching a control in the plug-in's editor. Update takes the player lock and
 * then the learning lock before it hands over to ListView, so whatever the list calls back runs
 * while both are held. Choices leave through AssignParameter and AssignCC. Gestures arrive as an
 * index in learned, which UpdatePane polls. Update returns false once the patch has changed or the
 * learning hold is gone or closed.
 */
#include "modules/midi/ParameterSelectorView.h"

#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/midi/ParameterLearning.h"
#include "modules/midi/PluginText.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"

ExternalVSTModule::ParameterSelectorView::ParameterSelectorView(ExternalVSTModule& owner, int knobSlot,
                                                                const juce::AudioProcessorParameterGroup* tree,
                                                                RenderComponent& stack,
                                                                std::shared_ptr<ParameterLearning> hold)
    : ListView(owner.GetAPI(), 3, false), module(owner), slot(knobSlot), page(stack), learning(std::move(hold)),
      patchPath(owner.GetAPI().GetCurrentPatch().currentPatchPath),
      patchSerial(owner.GetAPI().GetCurrentPatch().patchSerial)
{
    // Without a tree the three arrays stay empty: pane 0 then holds just the learn item and pane 1
    // nothing.
    if (tree != nullptr)
    {
        groups = tree->getSubgroups(false);
        // The list starts with the parameters directly under the root, while all also descends
        // into the subgroups, so that a learned index can be found wherever it sits.
        current = tree->getParameters(false);
        all = tree->getParameters(true);
    }
}

ExternalVSTModule::ParameterSelectorView::~ParameterSelectorView()
{
    // The listeners go even if another owner still shares the hold. A second Close finds the list
    // empty and removes nothing more.
    if (learning != nullptr)
        learning->Close();
}

std::string ExternalVSTModule::ParameterSelectorView::Cut(const juce::String& text, int length)
{
    return plugin_text::Displayable(text, length);
}

int ExternalVSTModule::ParameterSelectorView::NumItems(int pane)
{
    switch (pane)
    {
        // One row more than there are groups, for the learn item at index 0; row 3 therefore shows
        // groups[2].
        case 0: return groups.size() + 1;
        case 1: return current.size();
        case 2: return 128;
        default: return 0;
    }
}

bool ExternalVSTModule::ParameterSelectorView::DrawItem(Texture* row, int index, int pane)
{
    if (row == nullptr)
        return false;
    const Bounds whole { 0.0f, 0.1f, 1.0f, 0.8f };
    if (pane == 0)
    {
        if (index == 0)
            row->DrawText(kLearnItem, whole, 1.0f, 1, 0);
        else if (index - 1 < groups.size())
        {
            const std::string name = Cut(groups[index - 1]->getName(), kRowNameLength);
            if (!name.empty())
                row->DrawText(name, whole, 1.0f, 1, 0);
        }
    }
    else if (pane == 1 && index >= 0 && index < current.size())
    {
        juce::AudioProcessorParameter& p = *current[index];
        row->DrawText(Cut(p.getName(kRowNameLength), kRowNameLength), Bounds { 0.0f, 0.1f, 0.6f, 0.8f }, 1.0f, 1, 0);
        row->DrawRectangle(Bounds { 0.6f, 0.05f, 0.4f, 0.9f }, 0.1f, 0.02f, 0.5f);
        row->DrawText(Cut(p.getCurrentValueAsText(), kRowNameLength), Bounds { 0.62f, 0.1f, 0.36f, 0.8f }, 1.0f, 1,
                      0);
    }
    else if (pane == 2)
        row->DrawText(index == 0 ? std::string("-") : "CC " + std::to_string(index), Bounds { 0.4f, 0.1f, 0.6f, 0.8f },
                      1.0f, 1, 0);
    return true;
}

bool ExternalVSTModule::ParameterSelectorView::ItemChosen(int index, int pane)
{
    if (pane == 0)
    {
        if (index == 0)
            module.GetAPI().RunCommand(module.GetAPI().GetHost(), 0, "");
        else if (index - 1 < groups.size())
        {
            current = groups[index - 1]->getParameters(false);
            ResetPanes();
        }
        return true;
    }
    if (pane == 1 && index >= 0 && index < current.size())
    {
        juce::AudioProcessorParameter& p = *current[index];
        // The index handed on is the parameter's own within the plug-in, not the row, because a
        // row number means something only within the chosen group.
        module.AssignParameter(slot, p.getParameterIndex(), Cut(p.getName(kLabelLength), kLabelLength).c_str(),
                               p.getValue());
    }
    else if (pane == 2 && index >= 1 && index <= 127)
        module.AssignCC(slot, index);
    return false;
}

bool ExternalVSTModule::ParameterSelectorView::UpdatePane(const Sprite& paneSprite, MouseState& pointer,
                                                          ListPane& pane, int p)
{
    // The test for pane 0 keeps the check to a single pane; with a period of 100 it falls on frame
    // counts 99, 199, 299 and so on.
    if (p == 0 && page.GetFrameCount() % kLearnPeriod == kLearnPeriod - 1)
    {
        // The exchange takes the index and puts -1 back in one step, so a gesture is handled once,
        // and one that arrives just afterwards waits for the next check.
        const int learned = learning != nullptr ? learning->learned.exchange(-1) : -1;
        if (learned >= 0)
        {
            // The gesture names a parameter by its index in the plug-in, wherever its group puts it.
            for (juce::AudioProcessorParameter* candidate : all)
                if (candidate->getParameterIndex() == learned)
                {
                    module.AssignParameter(module.AssigningSlot(), learned,
                                           Cut(candidate->getName(kLabelLength), kLabelLength).c_str(),
                                           candidate->getValue());
                    break;
                }
            return false;
        }
        ResetPanes();
    }
    const bool stays = ListView::UpdatePane(paneSprite, pointer, pane, p);
    // A click over pane 1 or 2 gives false whatever the base class answered; pane 0 is left out
    // because choosing a group there is only the first step.
    if ((p == 1 || p == 2) && pointer.Click() && pointer.Over(paneSprite))
        return false;
    (void) stays;
    return true;
}

bool ExternalVSTModule::ParameterSelectorView::Update(const Sprite& window, MouseState& pointer,
                                                      std::vector<KeyEvent>& keys)
{
    ModuleAPI& canvas = *GetCanvas();
    // As the selector pages: the player lock keeps the module alive for this frame, and a patch
    // that is no longer the rack's may have taken the module with it.
    juce::CriticalSection* playerLock = canvas.GetPlayerLock();
    std::unique_ptr<juce::CriticalSection::ScopedTryLockType> hold;
    if (playerLock != nullptr)
    {
        hold = std::make_unique<juce::CriticalSection::ScopedTryLockType>(*playerLock);
        // A try-lock never waits for the lock's holder: when it is taken, this frame is skipped
        // and true keeps the page going.
        if (!hold->isLocked())
            return true;
        const CurrentPatch& patch = canvas.GetCurrentPatch();
        if (patch.patchSerial != patchSerial || patch.currentPatchPath != patchPath)
            return false;
    }
    if (learning == nullptr)
        return false;
    // Taken after the player lock and held through ListView::Update. Close takes the same
    // non-recursive mutex, so the page must not be destroyed from inside that call.
    const std::lock_guard<std::mutex> parameters(learning->Lock());
    if (learning->IsClosed())
        return false; // the plug-in or the module is on its way out
    return ListView::Update(window, pointer, keys);
}
