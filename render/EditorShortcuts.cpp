/*
 * Maps a key press to a queued patch command, a recording as audio input or, in the standalone
 * program, the end of the message loop. Run tests the control combinations first, then the
 * function keys, and its answer tells the caller whether the key was used up.
 */
#include "render/EditorShortcuts.h"

#include "app/InterfaceCommand.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    void Queue (StrandelInterface& itf, StrandelInterface::Command* command)
    {
        // The interface is set before the push, because the command may be taken up once it is in
        // the queue.
        command->itf = &itf;
        itf.PushCommand (StrandelInterface::Queue::B, command);
    }

    bool PlayRecording (StrandelInterface& itf, int index)
    {
        // The folder is listed again at each press, so F3 plays whatever is third at that moment;
        // with two files it starts nothing.
        const auto recordings =
            EditorShortcuts::ListRecordings (juce::File (juce::String (GetUserDataFolder ("Recordings"))));
        if (index < (int) recordings.size())
        {
            itf.GetAudioSystem().SetInputFile (recordings[(size_t) index].getFullPathName().toStdString());
            itf.GetEngine().Start();
        }
        return true;
    }
}

std::vector<juce::File> EditorShortcuts::ListRecordings (const juce::File& folder)
{
    std::vector<juce::File> files;
    for (const char* pattern : { "*.wav", "*.mp3", "*.aif" })
        for (const juce::File& f : folder.findChildFiles (juce::File::findFiles, false, pattern))
            files.push_back (f);
    return files;
}

bool EditorShortcuts::Run (StrandelInterface& itf, const KeyEvent& key)
{
    if (key.modifiers == commandModifier)
    {
        switch (key.keyCode)
        {
            case 'L': Queue (itf, new LoadPatchCommand ("")); return true;
            case 'N': Queue (itf, new ClearPatchCommand()); return true;
            case 'S': Queue (itf, new SavePatchCommand()); return true;
            case 'Q':
                // A plug-in runs in the host's message loop, which is not ours to stop.
                if (itf.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                return true;
            default: break;
        }
    }
    // Modifiers are not tested here: control with F1 leaves the switch by its default case and
    // plays the first recording too.
    if (key.keyCode >= juce::KeyPress::F1Key && key.keyCode <= juce::KeyPress::F12Key)
        return PlayRecording (itf, key.keyCode - juce::KeyPress::F1Key);
    return false;
}
