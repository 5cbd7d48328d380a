#include "render/EditorFileDrops.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleAPI.h"

namespace
{
    constexpr int chainSlot = 5;
    constexpr int chainPosition = 4;

    bool IsPatchExactly (const juce::String& path)
    {
        const juce::String extension = juce::File (path).getFileExtension();
        return extension == ".patch" || extension == ".opatch";
    }

    // The fifth place of the chain that holds slot 5's module, made when the chain is shorter
    // (through the player's publishing path, like every change of the live tree).
    RackLayoutNode* DropTarget (StrandelInterface& itf)
    {
        VoderirPlayer* player = itf.GetEngine().GetPlayer (0);
        const SlotInfo* info = player != nullptr ? player->GetSlotInfo (chainSlot) : nullptr;
        const int32_t id = info != nullptr ? info->hostId.load() : 0;
        if (id == 0)
            return nullptr;
        RackLayoutNode* target = nullptr;
        player->ChangeLayout ([&] (RackLayoutNode& live)
        {
            RackLayoutNode* chain = RackLayoutNode::FindParentOf (&live, id);
            if (chain == nullptr)
                return;
            if (chain->GetNumChildren() <= chainPosition)
                chain->EnsureChild (chainPosition);
            target = chain->GetChild (chainPosition);
        });
        return target;
    }

    void Queue (StrandelInterface& itf, StrandelInterface::Command* command)
    {
        command->itf = &itf;
        itf.PushCommand (StrandelInterface::Queue::B, command);
    }
}

bool EditorFileDrops::IsInterested (ModuleAPI& host, const juce::StringArray& files)
{
    for (const juce::String& f : files)
        if (IsPatchExactly (f) || host.CanImport (f.toStdString()))
            return true;
    return false;
}

void EditorFileDrops::Drop (StrandelInterface& itf, const juce::StringArray& files)
{
    for (const juce::String& f : files)
    {
        const juce::File file (f);
        if (file.hasFileExtension (".patch;.opatch"))
        {
            Queue (itf, new LoadPatchCommand (file.getFullPathName().toStdString()));
            continue;
        }
        // The place is found again when the load runs: a patch dropped with the file rebuilds the rack.
        if (DropTarget (itf) != nullptr)
            Queue (itf, new LoadPluginCommand (LayoutPlace::OfSlotChain (chainSlot, chainPosition), file.getFullPathName(), true));
    }
}
