#pragma once
// The All Notes player: loads every raw stereo sample file (".stereo") of a folder and auditions
// the set. While its WALK switch is on it plays its own notes, 36 to 86 one a period, each the
// recording of that note with the strike level nearest 81; those notes replace the incoming frame
// for the modules after it. With WALK off the frame and the audio pass through untouched.
//
// Threads: a folder is loaded whole on the loading thread into a new sample set, handed to the
// audio thread through a lock-free hand-over; the audio step holds its set for the block, and a
// replaced set is released by a later load or the module's end, never by the audio thread. The
// panel's WALK clicks reach the audio step as atomics.

#include "engine/AudioHandOver.h"
#include "engine/SignalBlocks.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/samplers/StereoSampleFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

class AllNotesModule : public VoderirModule
{
public:
    static constexpr int kEnable = 0;
    static constexpr int32_t kPeriod = 1324;     // frames per walked note, its silence included
    static constexpr int32_t kSilence = 200;     // frames of silence at each period's end
    static constexpr int32_t kFirstNote = 36, kLastNote = 86, kStrike = 81;
    static constexpr int kMaxFiles = 10000;      // a folder walk stops there

    // The strike levels the loaded files hold. It only shows them: choosing changes nothing.
    class VelocitySelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit VelocitySelector(AllNotesModule& owner) : module(owner) { numVisibleItems = 3; }
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        bool OnClicked() override { return false; }
        void DoAction(int) override {}
        int SelectedIndex() override { return 0; }

    private:
        AllNotesModule& module;
    };

    // What one folder load gives; never changed once published.
    struct SampleSet
    {
        std::string folder;
        std::vector<StereoSample> samples; // in ascending order of path
        std::set<int32_t> strikes;         // every level loaded so far, by any load
    };

    AllNotesModule(ModuleAPI& api, const LoadData& data);
    ~AllNotesModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    std::string LoadResource(const std::string& path) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;

    // Loads every ".stereo" file below folder (an absolute path) in place of the loaded set; an
    // empty text. Loading thread.
    std::string LoadFolder(const juce::String& folder);

    // The panel's WALK click: toggles the walk and restarts it at its first note.
    void ToggleWalk();
    bool IsWalking() const { return walk.load(); }
    bool IsLoading() const { return loading.load(); }
    // Any thread but the audio thread.
    std::shared_ptr<const SampleSet> Samples() const { return sampleSet.Get(); }
    std::string Folder() const;
    // Audio thread, or a test between blocks.
    const VoderirFrame& OwnFrame() const { return own; }
    int32_t CurrentNote() const { return currentNote; }
    int32_t Counter() const { return counter; }
    VelocitySelector& Selector() { return selector; }

    // Adds each voice's recording (the nearest strike level of its note) at its age to the block.
    // Audio thread.
    void Mix(StereoBlock& block, const VoderirFrame::VoiceVector& voices) const;

    // The note and strike a file name gives ("60_81" gives 60 and 81; no "_": 0 for the second).
    static void NameNumbers(const std::string& nameWithoutExtension, int32_t& first, int32_t& second);

private:
    void Walk(const VoderirFrame* input);

    Texture* walkTexture = nullptr;
    Texture* selectorTexture = nullptr;
    VelocitySelector selector;
    AudioHandOver<const SampleSet> sampleSet;
    std::atomic<bool> walk { false };
    std::atomic<int32_t> restarts { 0 }; // clicks not yet seen by the audio step restart the walk
    std::atomic<bool> loading { false };
    std::atomic<bool> selectorStale { false };

    // The audio thread's own.
    VoderirFrame own;
    int32_t restartsSeen = 0;
    int32_t counter = 1;
    int32_t currentNote = 0; // 0: the walk has not started
};
