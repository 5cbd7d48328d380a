// The keyboard's panel: the keys drawn lit by the output's voices, the pointer turned into key
// events, the position parameter moved towards the played notes, and the type selector.
#include "modules/notes/KeyboardModule.h"

#include "engine/SlotInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "render/DrawCommandList.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

// Semitone of each white key within its octave; a black key is the white key to its left plus 1.
constexpr int kWhiteSemitones[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr float kBlackHeight = 0.63f;
}

void KeyboardModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    const Canvas2::Style& style = Style();
    const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
    for (Texture* t : { blackKey, whiteKey, litBlackKey, litWhiteKey, noteMarker, octaveShading, pitchDot })
        if (t != nullptr)
            t->Clear();
    const float corner = style.flat ? 0.0f : 0.1f;
    if (whiteKey != nullptr)
        whiteKey->DrawRectangle(whole, corner, 0.0f, 0.9f);
    if (litWhiteKey != nullptr)
    {
        litWhiteKey->DrawRectangle(whole, corner, 0.0f, 0.9f);
        litWhiteKey->DrawLightRectangle(whole, 1.0f);
    }
    if (blackKey != nullptr)
        blackKey->DrawRectangle(whole, corner, 0.0f, 0.1f);
    if (litBlackKey != nullptr)
    {
        litBlackKey->DrawRectangle(whole, corner, 0.0f, 0.1f);
        litBlackKey->DrawLightRectangle(whole, 1.0f);
    }
    if (noteMarker != nullptr)
        noteMarker->DrawLightRectangle(whole, 0.5f);
    if (pitchDot != nullptr)
        for (int ring = 0; ring < 19; ++ring)
        {
            // The rings shrink inwards while their value rises from 0.5 at the rim to about 0.97
            // in the middle, which gives the dot a soft edge.
            const float inset = 0.5f * float(ring) / 19.0f;
            pitchDot->DrawEllipse(Bounds { inset, inset, 1.0f - 2.0f * inset, 1.0f - 2.0f * inset }, 0.0f,
                                  0.5f + 0.5f * float(ring) / 19.0f, true);
        }
    if (octaveShading != nullptr)
    {
        if (style.flat)
            octaveShading->GetList(0).KeyboardShading(40, 66, 0.2f, 0.15f);
        else
        {
            octaveShading->DrawRectangle(whole, 0.0f, 0.0f, style.backgroundColor - 0.05f);
            octaveShading->GetList(0).KeyboardShading(40, 66, 0.0f, 0.5f);
        }
    }
    // Stays set until the end of the next DrawControls, which draws some textures once regardless
    // of the notes.
    repaint = true;
    // A panel drawn afresh was closed meanwhile, and no button held on it then is still down.
    if (heldKey != 0)
        Release();
}

void KeyboardModule::Release()
{
    // Level exactly 0 is what TakeKeyEvents reads as a release. heldKey 0 stands for no key, so it
    // must be cleared together with the event.
    PushKeyEvent({ heldKey, float(heldKey), 0.0f, 0.0f });
    heldKey = 0;
}

// Returns true for a mere hover as well, which lets DrawControls keep the white key underneath
// from reacting.
bool KeyboardModule::HandleKey(const Sprite& key, const Sprite& panel, int note, MouseState& mouse, bool takesPress)
{
    if (!mouse.DragOver(key))
        return false;
    if (takesPress && mouse.pressed != 0 && mouse.Over(panel))
    {
        // On a change of key the release goes out first, then the new note. While the pointer
        // stays on one key, each draw sends a fresh level and brightness instead.
        if (heldKey != note)
            PushKeyEvent({ heldKey, float(heldKey), 0.0f, 0.0f });
        if (mouse.mute == 0)
        {
            const float r = mouse.DragRelativeY(key);
            // A relative position of 0.25 gives level 32 and brightness 0.75; a position that is
            // no number counts as 0.
            const float height = std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
            PushKeyEvent({ note, float(note), 128.0f * height, 1.0f - height });
            heldKey = note;
        }
    }
    else if (heldKey != 0 && heldKey != note)
        Release();
    return true;
}

// Works in a fixed order: the displayed voices are read, the position parameter moves, a finished
// note is released, black keys and then white keys take the pointer, and the black keys are drawn
// last so that they lie over the white ones.
void KeyboardModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const int octaves = OctavesFor(parent.ww, parent.hh);
    const int n = 7 * octaves;
    const Sprite board = parent.FitAspect(1.65f * float(octaves));
    const int start = GetStartNote();
    const int t = GetType();

    if (repaint)
        DrawSprite(MakeSprite(board, Bounds { 0.0f, 0.0f, 1.0f / float(n), 1.0f }), pitchDot);

    bool lit[128] = {};
    const int nv = display.voices.LiveCount();
    double sum = 0.0;
    for (int i = 0; i < nv; ++i)
    {
        const Voice& v = display.voices.voices[i];
        // In KEYS mode the sounding pitch decides, so a voice on 60 bent to 60.6 lights 61. The
        // range test below must come before the index is formed.
        const float key = t == mpe ? float(v.note) : std::round(v.Pitch());
        if (std::isfinite(key) && key >= 0.0f && key <= 127.0f)
            lit[int(key)] = true;
        sum += v.Pitch();
    }
    if (nv > 0 && modulations != nullptr)
    {
        // The mean pitch as a fraction of the span shown: mean 60 with start 36 and 4 octaves
        // gives 24 / 48 = 0.5.
        const double target = (sum / nv - start) / (12.0 * octaves);
        // Each draw covers 4 % of the remaining way, so from 0.2 towards 0.5 the first step
        // reaches 0.212. A pitch that is not finite spoils the sum, and the parameter then stays
        // where it is.
        const double moved = modulations[kPosition].Value() * 0.96 + target * 0.04;
        if (std::isfinite(moved))
            modulations[kPosition].SetValue(std::clamp(moved, 0.0, 1.0));
    }
    if (SlotInfo* slot = api.GetSlotInfo(5))
        api.SetColor(slot->GetColour());

    if (t == mpe)
        for (int o = 0; o < octaves; ++o)
            DrawSprite(board.Column(o, octaves), octaveShading);

    // A note ends when the button comes up, wherever the pointer is, or when the pointer leaves.
    if (heldKey != 0 && (mouse.pressed == 0 || !mouse.DragOver(board)))
        Release();

    // Black keys take the pointer before the white keys they overlap.
    bool onBlack = false;
    for (int i = 0; i < n; ++i)
    {
        const int inOctave = i % 7;
        // No black key follows the third and the seventh white key of an octave.
        if (inOctave == 2 || inOctave == 6)
            continue;
        const int note = start + 12 * (i / 7) + kWhiteSemitones[inOctave] + 1;
        // The area that takes the pointer is 0.95 of a white key wide, more than the 0.6 drawn
        // further down, which makes the narrow keys easier to hit.
        const Sprite hit = MakeSprite(board, Bounds { (float(i) + 0.5f) / float(n), 0.0f, 0.95f / float(n), kBlackHeight });
        // HandleKey stands to the left of || so that it still runs for the remaining keys once
        // onBlack is true.
        onBlack = HandleKey(hit, parent, note, mouse, true) || onBlack;
    }
    for (int j = 0; j < n; ++j)
    {
        const int note = start + 12 * (j / 7) + kWhiteSemitones[j % 7];
        const Sprite key = MakeSprite(board, Bounds { float(j) / float(n), 0.0f, 0.95f / float(n), 1.0f });
        // Without this test the white key under a black one would see a different held note and
        // replace or release it.
        if (!onBlack)
            HandleKey(key, parent, note, mouse, mouse.mute == 0);
        if (t == keys)
        {
            // The first draw after a repaint shows two of every three white keys lit, whatever is
            // sounding.
            const bool on = (note >= 0 && note < 128 && lit[note]) || (repaint && j % 3 != 0);
            DrawSprite(key, on ? litWhiteKey : whiteKey, on ? 1.0f : 0.0f);
        }
    }

    if (t == mpe && !repaint)
        for (int i = 0; i < nv; ++i)
        {
            const Voice& v = display.voices.voices[i];
            const float position = KeyPosition(v.note - start);
            DrawSprite(MakeSprite(board, Bounds { (position + 0.1f) / float(n), 0.0f, 0.8f / float(n), 1.0f }), noteMarker);
            // Averages up to the last 8 brightness values; a younger voice uses only as many as
            // its age, and at least one, so the division below is never by 0.
            const int count = std::clamp(v.age, 1, 8);
            float b = 0.0f;
            for (int k = 0; k < count; ++k)
                b += v.brightnessHistory.Ago(k);
            b /= float(count);
            // Brightness 0.5 puts the dot at 0.4 of the board, in line with HandleKey, where a
            // greater height means less brightness.
            const float height = std::clamp(std::isfinite(b) ? (1.0f - b) * 0.8f : 0.0f, 0.0f, 1.0f);
            const float level = std::max(v.Level(), 1.0f);
            // The square root makes the dot's area, not its width, follow the level; level 127
            // gives size 1.5.
            const float size = std::isfinite(level) ? 1.5f * std::sqrt(level / 127.0f) : 1.0f;
            const float meter = std::isfinite(v.strike) ? std::clamp(std::sqrt(std::max(v.strike, 0.0f) / 127.0f), 0.0f, 1.0f) : 0.0f;
            // The width to height ratio of the board in the last bound keeps the dot as tall as it
            // is wide.
            const Sprite dot = MakeSprite(board, Bounds { ExactKeyPosition(v.Pitch() - float(start)) / float(n), height,
                                                          1.0f / float(n), 1.0f / float(n) * board.ww / std::max(board.hh, 1.0f) });
            DrawSprite(dot.Scaled(size), pitchDot, meter);
        }

    if (t == keys)
        for (int i = 0; i < n; ++i)
        {
            const int inOctave = i % 7;
            if (inOctave == 2 || inOctave == 6)
                continue;
            const int note = start + 12 * (i / 7) + kWhiteSemitones[inOctave] + 1;
            // The key under the pointer shows at half strength even before its note has come back
            // through the display frame.
            const float meter = note == heldKey ? 0.5f : (note >= 0 && note < 128 && lit[note] ? 1.0f : 0.0f);
            DrawSprite(MakeSprite(board, Bounds { (float(i) + 0.6f) / float(n), 0.0f, 0.6f / float(n), kBlackHeight }),
                       meter > 0.0f ? litBlackKey : blackKey, meter);
        }

    // Clears the press before the selector is drawn, so that a click on the keys is no longer a
    // new press for what follows.
    if (mouse.Over(board))
        mouse.justPressed = 0;
    typeSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.9f, 0.0f, 0.1f, 0.2f }), selectorFace, mouse, Style(), -1);
    repaint = false;
}
