// The interface's two command queues and the timer tick that runs them.
#include "app/CommandFifo.h"
#include "app/InterfaceCommand.h"
#include "app/RackTail.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LogCharacterRing.h"

namespace
{
// Every command that changes the live layout publishes it; debug builds check that after each
// finished command the audio thread's copy is the live tree.
void CheckLayoutPublished(StrandelInterface& itf)
{
#ifndef NDEBUG
    if (auto* player = itf.GetEngine().GetPlayer(0))
        jassert(player->IsLayoutPublished());
#else
    juce::ignoreUnused(itf);
#endif
}
} // namespace

void StrandelInterface::PushCommand(Queue queue, Command* command)
{
    if (command == nullptr)
        return;
    command->itf = this;
    (queue == Queue::A ? queueA : queueB)->Push(command); // a full queue drops its oldest
}

bool StrandelInterface::IsCommandQueueIdle()
{
    const juce::ScopedLock sl(queueLock);
    return queueB->GetNumReady() == 0 && pendingB.empty();
}

std::vector<std::unique_ptr<StrandelInterface::Command>> StrandelInterface::TakeQueuedCommands(Queue queue)
{
    const juce::ScopedLock sl(queueLock);
    std::vector<std::unique_ptr<Command>> taken;
    auto& fifo = queue == Queue::A ? *queueA : *queueB;
    while (auto* command = fifo.Pop())
        taken.emplace_back(command);
    return taken;
}

void StrandelInterface::timerCallback() { RunTimerTick(); }

void StrandelInterface::RunTimerTick()
{
    // Racks change, and reverbs load new responses, on several threads; looking every tick keeps
    // the figure current without a hook in each of them.
    rackTailSeconds.store(LongestRackTailSeconds(GetEngine()), std::memory_order_relaxed);
    if (IsScanningPlugins())
        return; // nothing else runs while a scan does
    ServiceRealTimeRequests();
    if (! pluginListsRead)
    {
        // Once at every start, before any scan or state restore: the selector pages and the
        // patch browser hold the built-in rows from the first frame on.
        pluginListsRead = true;
        ScanForPlugins(false, false, {});
    }
    // Frees what patch loads retired (modules and their threads), drains the player's notices.
    GetEngine().Update();
    // What the audio side posted (a learned controller, a grid's pattern) reaches the edit table
    // even while no rack page commits it. A load writing the edit table holds the player lock and
    // commits at its end: this tick then leaves it, and never waits for it.
    if (auto* player = GetEngine().GetPlayer(0))
    {
        const juce::ScopedTryLock loading(player->GetPlayerLock());
        if (loading.isLocked())
            player->CommitModulations();
    }
    RunQueue(Queue::A);
    const juce::ScopedLock sl(queueLock);
    RunQueue(Queue::B);
}

void StrandelInterface::RunQueue(Queue queue)
{
    auto& fifo = queue == Queue::A ? *queueA : *queueB;
    auto& pending = queue == Queue::A ? pendingA : pendingB;
    const auto report = [&](const juce::String& message) {
        if (message.isEmpty())
            return;
        if (queue == Queue::A)
            api.GetLogRing().Push(message.toRawUTF8(), true);
        else
            api.ShowMessage(message.toStdString());
    };

    fifo.TakeDropped(); // commands dropped unrun end here, on the message thread
    if (! pending.empty())
    {
        juce::String message;
        if (pending.back()->IsFinished(message))
        {
            if (message.isNotEmpty())
                api.ShowMessage(message.toStdString());
            pending.pop_back();
            CheckLayoutPublished(*this);
        }
        if (! pending.empty())
            return;
    }
    while (pending.empty())
    {
        std::unique_ptr<Command> command(fifo.Pop());
        if (command == nullptr)
            return;
        report(command->Invoke());
        // A worker can be done before it is asked: its result is shown here then, as a pending
        // command's is above.
        juce::String result;
        if (! command->IsFinished(result))
            pending.push_back(std::move(command));
        else
        {
            if (result.isNotEmpty())
                api.ShowMessage(result.toStdString());
            command.reset();
            CheckLayoutPublished(*this);
        }
    }
}

void StrandelInterface::DestroyAllCommands()
{
    // Every worker is joined here, before the engine it uses ends.
    {
        const juce::ScopedLock sl(queueLock);
        pendingB.clear();
    }
    pendingA.clear();
    TakeQueuedCommands(Queue::A);
    TakeQueuedCommands(Queue::B);
    queueA->TakeDropped();
    queueB->TakeDropped();
}

void StrandelInterface::SetFileChooserSeam(FileChooserSeam seam) { chooserSeam = std::move(seam); }

void StrandelInterface::ChooseFile(const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                   int flags, FileAnswer answer, std::unique_ptr<juce::FileChooser>& holder)
{
    if (chooserSeam != nullptr)
    {
        chooserSeam(title, initial, pattern, flags, std::move(answer), holder);
        return;
    }
    holder = MakeFileChooser(title, initial, pattern);
    holder->launchAsync(flags, [answer = std::move(answer)](const juce::FileChooser& chooser) {
        answer(chooser.getResult());
    });
}

std::unique_ptr<juce::FileChooser> MakeFileChooser(const juce::String& title, const juce::File& initial,
                                                   const juce::String& pattern)
{
    return std::make_unique<juce::FileChooser>(title, initial, pattern, true, false, nullptr);
}

void StrandelInterface::OnEngineMessage(int level, const std::string& text)
{
    static const char* const prefixes[] = { "", "Warning: ", "Error: ", "Notification: ", "Comment: " };
    const int stored = level >= 1 && level <= 4 ? level : 0;
    const auto body = juce::String::fromUTF8(text.c_str());
    Log(juce::String(prefixes[stored]) + body);
    const std::lock_guard<std::mutex> guard(stateLock);
    notifications.push_back({ stored, body });
}

std::vector<StrandelInterface::Notification> StrandelInterface::GetNotifications() const
{
    const std::lock_guard<std::mutex> guard(stateLock);
    return notifications;
}
