#pragma once
// Puts every note on whole semitones (a bend to another semitone starts a new note) and passes
// only the notes whose pitch class lies in a major or minor scale on a root, or every note in the
// chromatic mode; the others are held in the rejected frame.

#include "modules/notes/RoutingFilterModule.h"
#include "modules/notes/SettingSelector.h"
#include "modules/notes/VoiceIdMap.h"

class ScaleFilterModule : public RoutingFilterModule
{
public:
    static constexpr const char* kName = "Scale Filter";
    enum Mode { chromatic = 0, major = 1, minor = 2 };
    static constexpr int kModes = 3;

    struct RootSelector : SettingSelector
    {
        explicit RootSelector(ScaleFilterModule& m);
    };
    struct KeySelector : SettingSelector
    {
        explicit KeySelector(ScaleFilterModule& m);
        std::string GetItemName(int i) override; // empty beyond the three modes
    };

    ScaleFilterModule(ModuleAPI& api, const LoadData& data);

    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;

    // Whether a note belongs to the scale of a mode on a root (any int: the root counts mod 12).
    static bool InScale(int note, int root, int mode);

    int GetRoot() const { return root.load(std::memory_order_relaxed); }
    int GetMode() const { return mode.load(std::memory_order_relaxed); }
    RootSelector& Root() { return rootSelector; }
    KeySelector& Key() { return keySelector; }

private:
    std::atomic<int> root { 0 };
    std::atomic<int> mode { major };
    RootSelector rootSelector { *this };
    KeySelector keySelector { *this };
    Texture* rootTexture = nullptr;
    Texture* keyTexture = nullptr;
    VoderirFrame semitones; // the re-triggered notes, on whole semitones
    VoiceIdMap semitoneIds;
};
