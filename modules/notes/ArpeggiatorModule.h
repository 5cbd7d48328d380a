#pragma once
// A monophonic arpeggiator: the five rows stand for the held notes sorted by pitch (with octave
// doublings when fewer than five are held), and every sixteenth step plays the held note of the
// row chosen for it. A column with several set cells has its row chosen at random at every bar
// start. While the module is on its note replaces the input notes.

#include "modules/notes/AbstractGridModule.h"

class ArpeggiatorModule : public AbstractGridModule<4, 5, 16>
{
public:
    static constexpr const char* kName = "Arpeggiator";
    static constexpr int kMaximumCellValue = 1;
    static constexpr int kNoRow = -1;
    // The rising and falling line of pattern 0 in a new module: the set row of each step.
    static constexpr int kDefaultRows[16] = { 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1 };

    // Which held note a row plays and how many octaves above it.
    struct Pick
    {
        int index;   // into the held notes sorted by pitch; -1 for no note
        int octaves;
    };
    // The pick of row (0..4) with `held` notes; none, or 7 and more, give no note.
    static Pick PickForRow(int row, int held);

    ArpeggiatorModule(ModuleAPI& api, const LoadData& data);

    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

private:
    // True when a note change was handled (the sounding note ended, perhaps a new one started).
    bool Step(const Transport& t, const VoderirFrame& input);
    void Start(int row, const VoderirFrame& input);
};
