/*
 * Keeps its own copies of the held input notes and shifts them by the row chosen for the current
 * step. In each frame the copies follow their sources, new notes join, the pitches are transposed,
 * and the result is re-triggered into the output frame. The state frame thus carries the shifted
 * pitches, while the output carries the separate notes made from them.
 */
#include "modules/notes/ShredderModule.h"

#include "modules/notes/ChooseChordScale.h"
#include "modules/notes/FollowVoicesById.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/TriggerInsteadOfBending.h"

#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;
}

ShredderModule::ShredderModule(ModuleAPI& moduleApi, const LoadData& data)
    : AbstractGridModule(moduleApi, kMaximumCellValue)
{
    output.controllers.reserve(notes::controllerCapacity);
    // Pattern 0 starts with the no-change row set at every step. This comes before RestoreState so
    // that a loaded grid can override it.
    for (int k = 0; k < numSteps; ++k)
        SetCell(0, kUnchangedRow, k, 1);
    RestoreState(data);
    HandOverGrid();
}

int ShredderModule::Transposed(int n, int r, int root, int mode)
{
    // The offset splits into a scale index of 0 to 6 and whole octaves rounded down. For r = -1
    // the index is 6 and the octave -1, so with steps[6] at 11 the note falls by one semitone.
    const int index = ((r % 7) + 7) % 7;
    const int octaves = int(std::floor(double(r) / 7.0));
    return n + 12 * octaves + ChooseChordScale(n, root, notes::KeyScaleOfMode(mode)).steps[index];
}

void ShredderModule::Admit(const VoderirFrame& input)
{
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        // When the limit is reached, new notes are ignored rather than displacing held ones, and
        // they are not taken up later, as their age has then passed 1.
        if (in.age != 1 || !notes::IsPlayable(in.note) || state.voices.LiveCount() >= kMaxHeld
            || state.voices.FindVoice(in.id) != nullptr)
            continue;
        const float level = notes::LevelAtLeastOne(in.Level());
        Voice* v = state.voices.AddVoice(Voice(in.id, in.note, level, float(in.note), in.staccato != 0, 0));
        if (v == nullptr)
            continue;
        v->age = 0;
        v->Update(in.Pitch(), level, in.Brightness(), input.durationInMs);
        v->SetHarmonics(in.harmonics);
    }
}

const VoderirFrame* ShredderModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &output;
    BeginFrame(*input);
    // Following comes before transposing because the pitches set below overwrite those of the
    // copies; without fresh source pitches, the shift would build up from frame to frame.
    FollowVoicesById(state, *input);
    Admit(*input);
    const Transport t = ReadTransport();
    if (t.step == 0 && t.moved)
    {
        StartBar();
        // The first row stands for offset -7, so row 7 is 0 and row 14 is +7.
        ChooseRows(-kUnchangedRow, 0.0f);
    }
    const int r = int(std::floor(RowChoice(t.step) + 0.5f));
    const int root = GetRoot(), mode = GetMode();
    for (int i = 0; i < state.voices.LiveCount(); ++i)
    {
        Voice& v = state.voices.voices[i];
        const int n = notes::RoundedNote(v.Pitch());
        // A pitch that gives no usable note is left as it is.
        if (n != notes::noNote)
            v.SetPitch(float(Transposed(n, r, root, mode)));
    }
    EndFrame(t);
    // The held notes are kept up to date even while the module is off, so they are ready when it
    // is switched on.
    if (!SwitchedOn())
        return input;
    TriggerInsteadOfBending(state, output, 0, voiceMap, false);
    return &output;
}

void ShredderModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    AbstractGridModule::DrawControls(parent, mouse, page);
    DrawSelectors(parent, mouse);
    const int step = DisplayStep();
    if (step < 0)
        return;
    // Adding 7 turns the offset back into a grid row: -7 becomes 0. The marker is drawn only if
    // that cell is still set.
    const int row = int(std::floor(RowChoice(step) + 0.5f)) + kUnchangedRow;
    if (row >= 0 && row < numRows && Cell(CurrentPattern(), row, step) != 0)
        DrawMarker(GridArea(parent), row, step, false);
}
