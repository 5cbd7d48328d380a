/*
 * Hands players from a worker thread to the audio thread and takes the replaced ones back on the
 * message thread. OpenFile builds a player in a job and publishes it, ProcessAudio reads the
 * current one for each block, and the timer frees what has been retired. The drawing code learns
 * the place and the length only through two atomics, so it needs no player.
 */
#include "modules/effects/MediaModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/PlayHeadInfo.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/MediaModulePlayer.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/Paths.h"
#include "platform/SafeText.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace media_module
{
constexpr int kEnableFlags = 3;

std::string ValueText(const TreeTextNode& node)
{
    return node.GetNumChildren() > 0 ? node.GetChild(0)->GetText(false) : std::string {};
}
}

// The switch starts on; an "enable" entry read later by Load replaces that value.
MediaModule::MediaModule(ModuleAPI& moduleApi, VoderirEngine*) : VoderirModule(moduleApi, kCategory)
{
    if (modulations != nullptr)
        modulations[kEnable].SetValue(1.0);
    api.SetParameterFlags(0, kEnable, media_module::kEnableFlags);
    progressTexture = api.CreateTexture(1);
}

MediaModule::~MediaModule()
{
    // The Timer base is destroyed after this class's members, so the callback has to be off before
    // they go.
    stopTimer();
}

void MediaModule::SetSurfaceMaker(SurfaceMaker maker)
{
    surfaceMaker = std::move(maker);
}

uint64_t MediaModule::OpenFile(const juce::File& file)
{
    int rate = 0, blockSize = 128;
    api.GetSampleRate(rate, blockSize);
    // Ticket 0 makes WaitForOpen return at once.
    if (rate < 1)
        return 0;
    // The job uses the bare this pointer. That holds because opener is the last member: its
    // destructor joins the thread before players, format and length are destroyed.
    return opener.Post([this, file, rate](const MediaFileOpener::Cancelled& cancelled) {
        auto next = std::make_shared<Player>(api, file, double(rate), format, cancelled);
        if (!next->IsComplete())
            return; // a newer file is waiting, or the module is going
        // Read before the move, which leaves next empty.
        const double seconds = next->GetLength();
        players.Publish(std::move(next), [this](std::shared_ptr<Player> old) { Retire(std::move(old)); });
        length.store(seconds);
    });
}

void MediaModule::WaitForOpen(uint64_t ticket)
{
    // Blocks the caller until the worker is done, so it must not be called from inside a job.
    // Afterwards the current player may belong to a newer file, since a dropped ticket counts as
    // done.
    if (ticket != 0)
        opener.WaitFor(ticket);
}

std::shared_ptr<MediaModule::Player> MediaModule::CurrentPlayer() const
{
    return players.Get();
}

void MediaModule::Retire(std::shared_ptr<Player> player)
{
    // Runs from the worker's Publish call, so it only stores the player; destroying it may close a
    // window.
    const std::lock_guard<std::mutex> held(retiredLock);
    retired.push_back(std::move(player));
}

void MediaModule::ReleaseRetired()
{
    players.ReleaseUnseen([](std::shared_ptr<Player>) {});
    // The list is swapped out under the lock and destroyed after it is released, so freeing large
    // buffers or closing windows does not hold up Retire.
    std::vector<std::shared_ptr<Player>> going;
    {
        const std::lock_guard<std::mutex> held(retiredLock);
        going.swap(retired);
    }
}

void MediaModule::timerCallback()
{
    // Comes before SyncVideo so that replaced players, with their windows, can go before a new
    // window opens.
    ReleaseRetired();
    if (const std::shared_ptr<Player> player = CurrentPlayer())
        player->SyncVideo(api, surfaceMaker);
}

bool MediaModule::IsSwitchedOff()
{
    return modulations != nullptr && modulations[kEnable].Value() < 0.5;
}

const VoderirFrame* MediaModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    StereoBlock* block = audio.AsStereo();
    const bool on = processModulations != nullptr && processModulations[kEnable].Value() > 0.5;
    if (on)
    {
        // Clears the full block first, so a missing player or a stopped transport gives silence
        // without further code.
        std::fill(block->left, block->left + kMaxSignalSamples, 0.0f);
        std::fill(block->right, block->right + kMaxSignalSamples, 0.0f);
    }
    const auto player = players.Read();
    if (!player)
    {
        position.store(0.0);
        return frame;
    }
    if (!on)
    {
        // Rewinding while off makes the file start from a beat when it is switched on again.
        if (player->GetPosition() > 0)
            player->Rewind();
    }
    else
    {
        const PlayHeadInfo playHead = api.GetPlayHead();
        if (playHead.playing != 0)
            player->Render(*block, block->count, playHead);
        else
            player->Rewind();
    }
    // Samples to seconds at the player's own rate: 96000 at 48000 Hz gives 2.0.
    position.store(double(player->GetPosition()) / player->GetSampleRate());
    return frame;
}

bool MediaModule::Load(const LoadData& data)
{
    // Entries are handled in their order in the tree and other names are skipped. A "file" entry
    // is waited for, so loading lasts as long as the decode, and a later entry's player replaces
    // an earlier one's.
    if (!data.HasTree())
        return false;
    for (int k = 0; k < data.tree->GetNumChildren(); ++k)
    {
        const TreeTextNode& child = *data.tree->GetChild(k);
        if (child.name == "file")
        {
            std::string path = media_module::ValueText(child);
            int rate = 0, blockSize = 128;
            api.GetSampleRate(rate, blockSize);
            // Only a quoted path that names a file of this machine; anything else opens nothing.
            if (StripQuotesInPlace(path) && !path.empty() && rate > 0 && strandel::paths::IsLocalAbsolutePath(path))
                WaitForOpen(OpenFile(juce::File(strandel::TextFromBytes(path))));
        }
        else if (child.name == "enable")
            ReadParameter(child, kEnable, ModulationDesc(0));
    }
    return true;
}

void MediaModule::WriteEnable(ByteBuffer& writer)
{
    WriteParameter(writer, "enable", kEnable);
}

void MediaModule::WriteFile(ByteBuffer& writer)
{
    // A file that could not be decoded is still written, because its silent player keeps the path.
    // The path is quoted, as Load requires.
    const auto player = CurrentPlayer();
    if (player != nullptr && player->GetFile() != juce::File())
        writer.AppendKeyQuoted("file : ", player->GetFile().getFullPathName().toStdString(), true);
}

void MediaModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (progressTexture == nullptr)
        return;
    progressTexture->Clear();
    const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
    progressTexture->DrawRectangle(whole, 0.0f, 0.0f, 0.5f);
    progressTexture->DrawLightRectangle(whole, 1.0f);
}

void MediaModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const double seconds = length.load();
    if (seconds > 0.0 && progressTexture != nullptr)
    {
        // The position goes on counting after the file's end until the next start, so the share is
        // held at 1.
        const double share = std::clamp(position.load() / seconds, 0.0, 1.0);
        const double b = api.GetPlayHead().beats;
        // Lit within 0.05 of a beat on either side: 7.97 is 0.03 from beat 8 and gives 1, 7.90
        // gives 0.
        const float meter = std::abs(b - std::floor(b + 0.5)) < 0.05 ? 1.0f : 0.0f;
        api.DrawSprite(parent, *progressTexture, Bounds { 0.05f, 0.7f, float(0.9 * share), 0.025f }, 0.0f, meter);
    }
    DrawMainSwitch(parent, mouse);
}
