/*
 * Lists the audio files of one folder and lets a selector pick which of them to open. SetFolder
 * scans the folder and publishes a complete, read-only list; the selector's methods each take
 * their own snapshot of it through Files. Two atomic flags carry requests to DrawControls: one
 * resets the selector after a new list, the other opens the full list page after a click.
 */
#include "modules/effects/BackingMediaModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/effects/MediaModulePlayer.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/Paths.h"
#include "platform/SafeText.h"
#include "render/RenderComponent.h"
#include "ui/patches/SlotMachineSelectorView.h"

BackingMediaModule::BackingMediaModule(ModuleAPI& moduleApi, VoderirEngine* engine, const LoadData& data)
    : MediaModule(moduleApi, engine)
{
    selectorTexture = api.CreateTexture(1);
    RestoreState(data);
    startTimer(1000);
}

BackingMediaModule::~BackingMediaModule() = default;

std::shared_ptr<const BackingMediaModule::FileList> BackingMediaModule::Files() const
{
    // Pairs with the atomic_store in SetFolder. The returned pointer keeps its list alive even if
    // another folder is published meanwhile.
    return std::atomic_load(&files);
}

juce::File BackingMediaModule::GetFolder() const
{
    const std::lock_guard<std::mutex> held(folderLock);
    return folder;
}

void BackingMediaModule::SetFolder(const std::string& path)
{
    const juce::String text = strandel::TextFromBytes(path);
    // A path that is not local and absolute becomes the empty File, which clears the folder and
    // publishes an empty list.
    const juce::File chosen = strandel::paths::IsLocalAbsolutePath(path) ? juce::File(text) : juce::File();
    {
        // Held for the assignment alone, so GetFolder never waits for the directory scan below.
        const std::lock_guard<std::mutex> held(folderLock);
        folder = chosen;
    }
    auto list = std::make_shared<FileList>();
    if (chosen != juce::File())
        for (const auto& entry : juce::RangedDirectoryIterator(chosen, false, "*", juce::File::findFiles))
        {
            const juce::File f = entry.getFile();
            // The test ignores case, so "SONG.WAV" is listed too. Entries keep the order in which
            // the directory yields them.
            if (f.hasFileExtension(".wav;.mp3;.caf"))
                list->push_back(f);
        }
    std::atomic_store(&files, std::shared_ptr<const FileList>(std::move(list)));
    // Raised after the list is published: the other way round, a draw could clear the flag and
    // reset the selector against the old list.
    listChanged = true;
}

bool BackingMediaModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteEnable(writer);
    writer.AppendKeyQuoted("folder : ", GetFolder().getFullPathName().toStdString(), true);
    WriteFile(writer);
    return true;
}

bool BackingMediaModule::Load(const LoadData& data)
{
    MediaModule::Load(data);
    if (!data.HasTree())
        return false;
    for (int k = 0; k < data.tree->GetNumChildren(); ++k)
    {
        const TreeTextNode& child = *data.tree->GetChild(k);
        if (child.name != "folder" || child.GetNumChildren() == 0)
            continue;
        std::string path = child.GetChild(0)->GetText(false);
        // An empty path leaves the current folder alone.
        if (StripQuotesInPlace(path) && !path.empty())
            SetFolder(path);
    }
    return true;
}

void BackingMediaModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    MediaModule::DrawControls(parent, mouse, page);
    // exchange reads and clears in one step, so a change published between the two cannot be lost.
    if (listChanged.exchange(false))
        selector.initialised = false;
    const Sprite area = MakeSprite(parent, Bounds { 0.05f, 0.11f, 0.9f, 0.55f });
    selector.DrawSelector(api, area, selectorTexture, mouse, Style(), -1);
    if (openList.exchange(false))
        page.OpenView(new SlotMachineSelectorView(api, selector, true));
}

int BackingMediaModule::FileSelector::GetNumItems()
{
    return int(module.Files()->size());
}

std::string BackingMediaModule::FileSelector::GetItemName(int i)
{
    const auto list = module.Files();
    return i >= 0 && i < int(list->size()) ? (*list)[size_t(i)].getFileName().toStdString() : std::string();
}

bool BackingMediaModule::FileSelector::OnClicked()
{
    // No page is passed in here, so the request waits for DrawControls, which has one.
    module.openList = true;
    return true;
}

void BackingMediaModule::FileSelector::DoAction(int i)
{
    // The index may come from an older, longer list, hence the range check on this snapshot; an
    // index outside it opens the empty File.
    const auto list = module.Files();
    // Queued: the render thread never waits for the decode.
    module.OpenFile(i >= 0 && i < int(list->size()) ? (*list)[size_t(i)] : juce::File());
}

int BackingMediaModule::FileSelector::SelectedIndex()
{
    const auto player = module.CurrentPlayer();
    if (player == nullptr)
        return 0;
    const std::string playing = player->GetFile().getFileName().toStdString();
    const auto list = module.Files();
    // Compares names without their folder, so a file of the same name from elsewhere also matches.
    // 0 is also the answer when there is no player or no match.
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].getFileName().toStdString() == playing)
            return int(i);
    return 0;
}
