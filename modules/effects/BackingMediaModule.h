#pragma once
// "Backing Track": plays one file of a folder of audio files (".wav", ".mp3", ".caf"); a selector
// on its panel, or the full list page it opens, picks another file of the folder. Its state keeps
// the switch, the folder and the file.

#include "modules/effects/MediaModule.h"
#include "modules/framework/SlotMachineSelector.h"

#include <memory>
#include <vector>

class BackingMediaModule : public MediaModule
{
public:
    class FileSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        explicit FileSelector(BackingMediaModule& m) : module(m) {}
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        bool OnClicked() override;
        void DoAction(int i) override;
        int SelectedIndex() override;

    private:
        BackingMediaModule& module;
    };

    using FileList = std::vector<juce::File>;

    BackingMediaModule(ModuleAPI& api, VoderirEngine* engine, const LoadData& data);
    ~BackingMediaModule() override;

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void SetFolder(const std::string& path) override;

    // Any thread: the list as SetFolder last published it.
    std::shared_ptr<const FileList> Files() const;
    juce::File GetFolder() const;
    FileSelector& Selector() { return selector; }
    bool ListRequested() const { return openList.load(); }

private:
    mutable std::mutex folderLock; // the folder; the list is published whole
    juce::File folder;
    std::shared_ptr<const FileList> files = std::make_shared<const FileList>();
    std::atomic<bool> listChanged { false }, openList { false };
    FileSelector selector { *this };
    Texture* selectorTexture = nullptr;
};
