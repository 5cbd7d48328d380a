#pragma once
// A 15-row step sequencer: while the transport plays and the module is on, every sixteenth step
// starts and ends notes from the current pattern, the rows standing for two octaves of a major or
// minor scale above the root, 15 chromatic notes, or 15 drum sounds. Otherwise the input passes.

#include "modules/notes/AbstractGridModule.h"

class SequencerModule : public AbstractGridModule<4, 15, 16>
{
public:
    static constexpr const char* kName = "Sequencer";
    static constexpr int kMaximumCellValue = 2;
    // General MIDI percussion keys, one per row: bass drum, snare, six toms, closed, pedal and
    // open hi-hat, crash, ride, Chinese and splash cymbal.
    static constexpr int kDrumNotes[15] = { 35, 38, 41, 43, 45, 47, 48, 50, 42, 44, 46, 49, 51, 52, 55 };

    SequencerModule(ModuleAPI& api, const LoadData& data);

    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;

    // The note of a row for a root (0..11) and a mode.
    static int NoteOfRow(int row, int root, int mode);
    // The strike of a cell value: 1 gives 42, 2 gives 84, higher values 127.
    static float StrikeOfCell(int value);

private:
    void Step(const Transport& t);
};
