/*
 * Turns the held input notes into a single stepped line. ProcessFrame sets up the shared timing
 * and, when the transport has moved, lets Step decide whether the sounding note goes on or is
 * replaced through Start. Rows are drawn at step 0 and kept for the bar, so the audio steps and
 * the panel marker read the same choice. EndFrame comes last because it stores the transport the
 * next frame compares with.
 */
#include "modules/notes/ArpeggiatorModule.h"

#include "modules/notes/NoteAdmission.h"

#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

// Pitch order with ties by id; a pitch that is no number sorts last.
bool Lower(const Voice& a, const Voice& b)
{
    // Infinity replaces NaN because NaN compares false both ways, which would leave the insertion
    // in Start without a consistent order.
    const float pa = std::isnan(a.Pitch()) ? INFINITY : a.Pitch();
    const float pb = std::isnan(b.Pitch()) ? INFINITY : b.Pitch();
    return pa < pb || (pa == pb && a.id < b.id);
}
}

ArpeggiatorModule::Pick ArpeggiatorModule::PickForRow(int row, int held)
{
    // Indexed by held - 1, then row. With notes 60 and 64 held, row 4 reads { 0, 2 } and plays 60
    // + 24 = 84. With six held, the highest is never picked.
    static constexpr Pick kTable[6][5] = {
        { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, // 1
        { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 0, 2 } }, // 2
        { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 1, 1 }, { 2, 1 } }, // 3
        { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 2, 1 } }, // 4
        { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } }, // 5
        { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } }, // 6
    };
    if (held < 1 || held > 6 || row < 0 || row >= numRows)
        return { -1, 0 };
    return kTable[held - 1][row];
}

ArpeggiatorModule::ArpeggiatorModule(ModuleAPI& moduleApi, const LoadData& data)
    : AbstractGridModule(moduleApi, kMaximumCellValue)
{
    // The default line is set before RestoreState, so a stored grid can replace it, and
    // HandOverGrid then passes on the outcome.
    for (int k = 0; k < numSteps; ++k)
        SetCell(0, kDefaultRows[k], k, 1);
    RestoreState(data);
    HandOverGrid();
}

void ArpeggiatorModule::Start(int row, const VoderirFrame& input)
{
    const Voice* sorted[VoderirFrame::maxVoices];
    const int held = input.voices.LiveCount();
    for (int i = 0; i < held; ++i)
    {
        // Insertion in pitch order: at most 16 notes.
        int j = i;
        const Voice* v = &input.voices.voices[i];
        while (j > 0 && Lower(*v, *sorted[j - 1]))
        {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = v;
    }
    const Pick pick = PickForRow(row, held);
    if (pick.index < 0)
        return;
    const Voice& from = *sorted[pick.index];
    const int id = NextVoiceId++;
    const int rounded = notes::RoundedNote(from.Pitch());
    if (rounded == notes::noNote)
        return;
    const int note = rounded + 12 * pick.octaves;
    if (!notes::IsPlayable(note))
        return;
    const float level = notes::LevelAtLeastOne(from.Level());
    Voice* v = state.voices.AddVoice(Voice(id, note, level, float(note), from.staccato != 0, 0));
    if (v == nullptr)
        return;
    v->age = 0;
    v->Update(from.Pitch() + 12.0f * float(pick.octaves), level, from.Brightness(), input.durationInMs);
    v->SetHarmonics(from.harmonics);
}

bool ArpeggiatorModule::Step(const Transport& t, const VoderirFrame& input)
{
    if (t.step == 0)
    {
        StartBar();
        ChooseRows(0, float(kNoRow));
    }
    const int c = int(RowChoice(t.step));
    // Testing for kNoRow first keeps -1 from indexing the grid. Both cells are read in this step's
    // column: going from row 0 to row 1 in the default line compares 1 with 0 and starts a note,
    // while a repeated row compares equal and holds it.
    const int p = int(RowChoice(t.previousStep));
    // A step without a chosen row is a rest; the step after a rest starts a note.
    const bool change = c == kNoRow || p == kNoRow || AudioCell(c, t.step) != AudioCell(p, t.step);
    if (!change)
        return false;
    state.voices.Clear();
    if (c != kNoRow)
        Start(c, input);
    return true;
}

const VoderirFrame* ArpeggiatorModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &state;
    BeginFrame(*input);
    const Transport t = ReadTransport();
    // Start already updates a new voice with this frame's duration, so this loop runs only when
    // Step handled no change.
    if (!(t.moved && Step(t, *input)))
        for (int i = 0; i < state.voices.LiveCount(); ++i)
        {
            Voice& v = state.voices.voices[i];
            v.Update(v.Pitch(), notes::LevelAtLeastOne(v.Level()), v.Brightness(), input->durationInMs);
        }
    if (input->voices.LiveCount() == 0)
        state.voices.Clear();
    EndFrame(t);
    return SwitchedOn() ? &state : input;
}

void ArpeggiatorModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    AbstractGridModule::DrawControls(parent, mouse, page);
    const int step = DisplayStep();
    if (step < 0)
        return;
    const int row = int(RowChoice(step));
    // The choice dates from the bar start, so a cell cleared on the panel since then gets no
    // marker.
    if (row != kNoRow && Cell(CurrentPattern(), row, step) != 0)
        DrawMarker(GridArea(parent), row, step, false);
}
