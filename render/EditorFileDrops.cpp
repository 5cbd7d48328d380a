#include "render/EditorFileDrops.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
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
        // The place is found when the load runs, on its worker: a patch dropped with the file
        // rebuilds the rack, and a patch load holds the player lock for its whole build, which
        // the message thread must not wait out.
        Queue (itf, new LoadPluginCommand (LayoutPlace::OfSlotChain (chainSlot, chainPosition), file.getFullPathName(), true));
    }
}
