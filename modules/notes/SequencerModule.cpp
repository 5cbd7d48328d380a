/*
 * Plays the grid by comparing each row's cell at the current step with the one at the previous
 * step. Notes live in the state frame between steps: Step adds and removes them when the transport
 * moves, and ProcessFrame updates them in every frame. The output is either that frame or the
 * untouched input, never a mix of both.
 */
#include "modules/notes/SequencerModule.h"

#include "modules/notes/ChooseChordScale.h"
#include "modules/notes/NoteAdmission.h"

SequencerModule::SequencerModule(ModuleAPI& moduleApi, const LoadData& data)
    : AbstractGridModule(moduleApi, kMaximumCellValue)
{
    RestoreState(data);
    HandOverGrid();
}

// The row must be 0 to 14, as the drum table is indexed unchecked. In a scale mode with root 2,
// row 9 gives 2 + 48 + scale[2], and row 14 is the root two octaves above row 0.
int SequencerModule::NoteOfRow(int row, int root, int mode)
{
    if (mode == chromatic)
        return root + 41 + row;
    if (mode == drumMap)
        return kDrumNotes[row];
    const int* scale = notes::KeyScaleOfMode(mode);
    if (row < 7)
        return root + 36 + scale[row];
    if (row < 14)
        return root + 48 + scale[row - 7];
    return root + 60;
}

float SequencerModule::StrikeOfCell(int value)
{
    return value == 1 ? 42.0f : value == 2 ? 84.0f : 127.0f;
}

void SequencerModule::Step(const Transport& t)
{
    if (t.step == 0)
        StartBar();
    const int root = GetRoot(), mode = GetMode();
    // A row's notes end where its cell changes, and wherever its cell is empty: a note begun in
    // the pattern before a bar start, or in a run the panel has since cleared, would else hang on
    // until the transport stops.
    for (int r = 0; r < numRows; ++r)
    {
        // Equal neighbouring cells tie into one note. Cells 1, 1, 2, 0 start a note at strike 42,
        // hold it, restart it at 84, then end it.
        const uint8_t cell = AudioCell(r, t.step);
        if (cell != 0 && cell == AudioCell(r, t.previousStep))
            continue;
        const int note = NoteOfRow(r, root, mode);
        // Counting down keeps the indices still to be visited valid when a voice is removed.
        for (int i = state.voices.LiveCount() - 1; i >= 0; --i)
            if (state.voices.voices[i].note == note)
                state.voices.RemoveVoiceAt(i);
    }
    // Starts come in a second pass, after all rows have ended their notes, so the freed voices
    // count towards the limit below.
    for (int r = 0; r < numRows; ++r)
    {
        const uint8_t cell = AudioCell(r, t.step);
        if (cell == 0 || cell == AudioCell(r, t.previousStep))
            continue;
        const int id = NextVoiceId++;
        const int note = NoteOfRow(r, root, mode);
        if (!notes::IsPlayable(note) || state.voices.LiveCount() > VoderirFrame::maxVoices - 1)
            continue;
        if (VoderirFrame::Voice* v = state.voices.AddVoice(
                VoderirFrame::Voice(id, note, StrikeOfCell(cell), float(note), false, 0)))
            --v->age;
    }
}

const VoderirFrame* SequencerModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &state;
    BeginFrame(*input);
    const Transport t = ReadTransport();
    if (t.moved)
        Step(t);
    for (int i = 0; i < state.voices.LiveCount(); ++i)
    {
        VoderirFrame::Voice& v = state.voices.voices[i];
        const float level = notes::LevelAtLeastOne(v.Level());
        // The pitch is held, and brightness follows level: a strike of 42 gives about 0.33.
        v.Update(v.Pitch(), level, level / 127.0f, FrameMs());
    }
    EndFrame(t);
    if (t.playing && SwitchedOn())
        return &state;
    // Steps still run while the module is off, but their notes are dropped here. After switching
    // on mid-run, a row sounds only from its next cell change.
    state.voices.Clear();
    return input;
}

void SequencerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    AbstractGridModule::DrawControls(parent, mouse, page);
    DrawSelectors(parent, mouse);
    const int step = DisplayStep();
    if (step < 0)
        return;
    const Sprite area = GridArea(parent);
    const int pattern = CurrentPattern();
    for (int r = 0; r < numRows; ++r)
        if (const uint8_t v = Cell(pattern, r, step); v != 0)
            DrawMarker(area, r, step, v == 2);
}
