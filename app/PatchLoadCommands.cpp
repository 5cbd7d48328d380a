// The commands that replace the rack as loads the host's state follows, and the reload of the
// rack for a new sample rate or block size.
#include "app/InterfaceCommand.h"

#include "platform/SafeText.h"

PatchLoadCommand::~PatchLoadCommand()
{
    StopJob();
    if (itf != nullptr)
        itf->GetHostState().Ended(GetTicket());
}

juce::String PatchLoadCommand::RunLoad(const std::function<juce::String()>& job)
{
    itf->GetHostState().Started(ticket);
    auto message = job();
    itf->GetHostState().Ended(ticket);
    itf->Log("Patch load finished: " + strandel::TextFromBytes(itf->currentPatch.currentPatchPath));
    return message;
}

void PatchLoadCommand::StartLoad(std::function<juce::String()> job)
{
    // A load that holds no bytes of its own: a host asking for its state meanwhile gets the rack
    // as it was before (try-lock, here on the message thread where hosted plug-ins give theirs).
    if (!itf->GetHostState().Holds(ticket))
    {
        ByteBuffer bytes;
        if (itf->TrySavePatchToState(bytes))
            itf->GetHostState().Remember(juce::MemoryBlock(bytes.GetData(), size_t(bytes.GetLength())));
    }
    StartJob([this, job = std::move(job)] { return RunLoad(job); });
}

ReloadRackCommand::ReloadRackCommand(std::string startUp)
    : PatchLoadCommand("loadpatchthread", true), startUpPatch(std::move(startUp))
{
}

ReloadRackCommand::~ReloadRackCommand()
{
    if (counted && itf != nullptr)
        itf->GetHostState().ReloadDone();
}

void ReloadRackCommand::CountAsPending()
{
    if (itf == nullptr || counted)
        return;
    counted = true;
    itf->GetHostState().ReloadQueued();
}

juce::String ReloadRackCommand::Invoke()
{
    started = TryStart();
    return {};
}

bool ReloadRackCommand::IsFinished(juce::String& message)
{
    if (!started)
        started = TryStart();
    return started && PatchLoadCommand::IsFinished(message);
}

bool ReloadRackCommand::TryStart()
{
    if (!itf->HasRack())
    {
        StartLoad([target = itf, name = startUpPatch] {
            std::string error;
            target->LoadPatch(name, error);
            return strandel::TextFromBytes(error);
        });
        return true;
    }
    // Saved here, on the message thread, where hosted plug-ins give their state.
    auto bytes = std::make_shared<ByteBuffer>();
    CurrentPatch saved;
    if (!itf->TrySavePatchToState(*bytes, &saved))
        return false;
    // Until the rebuild is over the host's state is the rack as it was saved here.
    itf->GetHostState().Hold(GetTicket(), bytes->GetData(), size_t(bytes->GetLength()));
    StartLoad([target = itf, bytes, saved] {
        std::string error;
        target->LoadDAWPatch(bytes->GetData(), size_t(bytes->GetLength()), error, &saved);
        return strandel::TextFromBytes(error);
    });
    return true;
}
