#pragma once
// A step-sequenced diatonic transposer: the 15 rows stand for -7 to +7 scale steps (row 7 is no
// change), and at every sixteenth each held note moves by the row chosen for that step, within a
// seven-note scale that fits the note in the key. The moved notes are re-triggered on whole
// semitones, so a held note becomes a fast run of separate notes.

#include "modules/notes/AbstractGridModule.h"
#include "modules/notes/VoiceIdMap.h"

class ShredderModule : public AbstractGridModule<4, 15, 16>
{
public:
    static constexpr const char* kName = "Shredder";
    static constexpr int kMaximumCellValue = 1;
    static constexpr int kUnchangedRow = 7;
    static constexpr int kMaxHeld = 8;

    ShredderModule(ModuleAPI& api, const LoadData& data);

    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    // The pitch a note n sounds at with row offset r (-7..7) in the key of root and mode.
    static int Transposed(int n, int r, int root, int mode);

    const VoderirFrame& HeldFrame() const { return state; }
    const VoderirFrame& OutputFrame() const { return output; }

private:
    void Admit(const VoderirFrame& input);

    VoderirFrame output;
    VoiceIdMap voiceMap;
};
