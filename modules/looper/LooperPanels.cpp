// The panels of the looper family. The looper shows its loop as a clock (one turn per four beats,
// each phrase an arc at its diatonic height in its pitch class's colour); the live track shows a
// scrolling timeline on which the pointer marks regions, each with a tempo selector. Both carry
// the playback, record and clear switches, a knob and beat lamps, and read the recording state
// without a lock.
#include "modules/looper/LooperModules.h"

#include "app/StrandelInterface.h"
#include "engine/PlayHeadInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/SharedFloat.h"
#include "render/DrawCommandList.h"
#include "render/MouseState.h"
#include "render/PlatformKeys.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <algorithm>
#include <cmath>

namespace LiveTracks
{
// Resets the counters but not the floats: old points stay in the buffers, unreachable because no
// run refers to them. Each redraw calls this first, so the points of the previous drawing survive
// until then.
void LoopStrokes::Clear()
{
    std::fill(std::begin(used), std::end(used), 0);
    highlightUsed = 0;
    runCount = 0;
}

// All or nothing: a refused polyline changes neither the buffers nor the run list. A pitch bucket
// holds 256 points, so two arcs of 101 points fit and a third is turned down, while the highlight
// buffer holds 512.
bool LoopStrokes::Add(int bucket, const float* xy, int points)
{
    if (points < 2 || runCount >= kMaxRuns || bucket < 0 || bucket > 12)
        return false;
    float* target = bucket == 12 ? highlight : buckets[bucket];
    int& filled = bucket == 12 ? highlightUsed : used[bucket];
    const int capacity = bucket == 12 ? kHighlightFloats : kBucketFloats;
    if (filled + 2 * points > capacity)
        return false;
    std::copy_n(xy, 2 * points, target + filled);
    // The run takes the fill level as its first index, so it must be stored before the level
    // advances.
    runs[runCount++] = { bucket, filled, points };
    filled += 2 * points;
    return true;
}

// Converts the play head and the loop's state into steps and lamps. At 44100 Hz, 128 samples per
// step and 120 BPM, fpb is 44100 x 60 / (128 x 120) = 172.27 steps per beat.
LoopBeats CountBeats(const LiveTracksModule& module, const PlayHeadInfo& head, double rate, int samplesPerStep)
{
    LoopBeats b;
    const double bpm = std::max(head.tempo, 1);
    b.fpb = rate * 60.0 / (double(samplesPerStep) * bpm);
    const double beat = double(module.CurrentBeat());
    const double elapsed = std::nearbyint(b.fpb * (beat - double(module.RecordStartBeat())));
    // The range is cut before the cast because converting an out-of-range or non-finite double to
    // int is undefined.
    b.elapsed = std::isfinite(elapsed) ? int(std::clamp(elapsed, -1e9, 1e9)) : 0;
    // While recording, the lamps grow with the take: step 200 at 172.27 steps per beat is in the
    // second beat, so two show. Before the start beat elapsed is negative and none show.
    if (module.IsRecording())
        b.beats = b.elapsed >= 0 ? int(std::floor(double(b.elapsed) / b.fpb)) + 1 : 0;
    else
    {
        const double recordedBpm = std::max(module.RecordedBpm(), 1.0);
        const double fpbRecorded = rate * 60.0 / (double(samplesPerStep) * recordedBpm);
        // A finished loop is measured at the tempo it was recorded at, not the current one.
        // Rounding absorbs the partial step: 689 steps / 172.27 = 3.9996 gives 4 lamps.
        const double beats = std::nearbyint(double(module.LoopLength()) / fpbRecorded);
        b.beats = std::isfinite(beats) ? int(std::clamp(beats, 0.0, 4096.0)) : 0;
    }
    b.beats = std::min(b.beats, 4096);
    b.beatFraction = float(beat - std::floor(beat));
    return b;
}

namespace
{
constexpr float kTwoPi = 6.28318530718f;
constexpr uint32_t kRecordRed = 0xFFAF4040;

// Rounds to the nearest semitone and folds it into 0..11, so the result can index a bucket
// directly. The second modulo handles negative pitches: -1 % 12 is -1, which becomes 11. A
// non-finite pitch lands in bucket 0.
int PitchClass(float pitch)
{
    const float r = std::nearbyint(pitch);
    if (!std::isfinite(r))
        return 0;
    const int n = int(std::clamp(r, -1000.0f, 1000.0f));
    return ((n % 12) + 12) % 12;
}

// A consistent copy of a phrase slot's fields, or false while it is being written.
bool ReadPhrase(const Phrase& p, int32_t& start, int32_t& count, const float*& pitch)
{
    // An odd sequence counts as a write in progress, and the copy is dropped when the second load
    // finds a different number. Success also means count > 0 and a non-null pitch, which is what
    // lets callers read pitch[0] and pitch[c / 2] without checking again.
    const uint32_t before = p.sequence.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    start = p.start, count = p.count, pitch = p.pitch;
    return p.sequence.load(std::memory_order_acquire) == before && count > 0 && pitch != nullptr;
}

void PaintTexturesImpl(Texture* const* textures, int count)
{
    // Greys and lights of rising levels; the last one a 20-step gradient.
    const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
    for (int i = 0; i < count; ++i)
    {
        Texture* t = textures[i];
        if (t == nullptr)
            continue;
        t->Clear();
        // The gradient falls on the last index, which for the live track's 16 textures is 15, the
        // one it passes as its beat lamp. Its steps run from 0.1 to 0.48.
        if (i == count - 1)
        {
            for (int s = 0; s < 20; ++s)
                t->DrawRectangle(Bounds { float(s) / 20.0f, 0.0f, 1.0f / 20.0f, 1.0f }, 0.0f, 0.0f, 0.1f + 0.02f * float(s));
            continue;
        }
        // Five levels repeat through i % 5: textures 0, 5 and 10 get 0.08 with a light of 0.1,
        // while 4 and 9 get 0.16 with a light of 0.5.
        t->DrawRectangle(whole, 0.0f, 0.0f, 0.08f + 0.02f * float(i % 5));
        t->DrawLightRectangle(whole, 0.1f + 0.1f * float(i % 5));
    }
}
} // namespace

void PaintLooperTextures(Texture* const* textures, int count) { PaintTexturesImpl(textures, count); }
} // namespace LiveTracks

using namespace LiveTracks;

// Draws the controls common to both panels at the places the caller gives and returns the beat
// figures it worked out, so the caller's own drawing uses the same fpb and elapsed steps. The
// colour set for the record switch is not put back here; both callers choose a grey afterwards
// when nothing is being recorded.
LiveTracksModule::ControlsDrawn LiveTracksModule::DrawLoopControls(const Sprite& parent, MouseState& mouse,
                                                                   const ControlPlaces& at)
{
    const CanvasColor remembered = api.GetColor();
    const bool recordOn = modulations != nullptr && modulations[kRecord].Value() > 0.5;
    api.SetColor(recordOn ? Color(kRecordRed) : remembered);
    const Sprite record = MakeSprite(parent, at.record, 1.0f);
    DrawSwitch(record, parameterTextures[kRecord], kRecord, 'O', mouse);
    api.RegisterWidget(api.GetHost(), kRecord, record);

    const LoopBeats b = CountBeats(*this, api.GetPlayHead(), SampleRate(), at.samplesPerStep);
    ControlsDrawn drawn { b.fpb, b.elapsed, std::max(b.beats, 0), 0 };
    if (b.beats > 0)
    {
        const Sprite row = MakeSprite(parent, Bounds { 0.25f, 0.92f, 0.5f, 0.05f });
        // The modulo makes the lamps start over with each pass of the loop: elapsed 1000 at 172.27
        // steps per beat is beat 5, and 5 % 4 = 1 lights the first two of four lamps. The check
        // above keeps the divisor from being zero. During a take the lamp count is one more than
        // the beat index, so the whole row is lit.
        const int now = int(double(b.elapsed) / b.fpb) % b.beats;
        for (int i = 0; i < b.beats; ++i)
        {
            const bool lit = i <= now && b.elapsed > 0;
            drawn.lit += lit ? 1 : 0;
            DrawSprite(row.Column(i, b.beats).Scaled(0.8f), at.lamp, lit ? 1.0f : 0.0f);
        }
    }

    // The clear switch and the knob blink in the first tenth of every beat.
    const float beatLamp = b.beatFraction < 0.1f ? 1.0f : 0.0f;
    const Sprite clear = MakeSprite(parent, at.clear);
    if (mouse.Click() && mouse.Over(clear))
        RequestClear();
    DrawSwitch(clear, parameterTextures[2], 2, beatLamp, 'S', mouse);
    DrawKnob(parent, mouse, 3, at.knob, beatLamp);
    const Sprite playback = MakeSprite(parent, at.playback);
    DrawSwitch(playback, parameterTextures[kPlayback], kPlayback, '>', mouse);
    api.RegisterWidget(api.GetHost(), kPlayback, playback);
    return drawn;
}

// Draws in two passes so that the white highlights lie over the coloured phrases whatever order
// the runs were added in. The line calls receive pointers into strokes, so the caller must pass a
// member, not a local. On return, highlighted tells whether any highlight run existed.
void LiveTracksModule::DrawStrokes(const Sprite& parent, const LoopStrokes& strokes, float thickness, float brighten,
                                   bool& highlighted)
{
    // The cap at 255 matters when brightening: 120 x 2.5 = 300 would otherwise wrap to 44 in a
    // byte.
    auto bright = [brighten](uint8_t v) { return uint8_t(std::min(255, int(float(v) * brighten))); };
    for (int r = 0; r < strokes.runCount; ++r)
    {
        const LoopStrokes::Run& run = strokes.runs[r];
        if (run.bucket == 12)
            continue;
        CanvasColor c = PitchToColor(float(run.bucket), 0.5f, 0.75f);
        c.r = bright(c.r), c.g = bright(c.g), c.b = bright(c.b);
        api.SetColor(c);
        DrawLine(parent, strokes.buckets[run.bucket] + run.first, run.count, thickness);
    }
    api.SetColor(ColorGrey(1.0f));
    highlighted = false;
    for (int r = 0; r < strokes.runCount; ++r)
        if (strokes.runs[r].bucket == 12)
        {
            highlighted = true;
            DrawLine(parent, strokes.highlight + strokes.runs[r].first, strokes.runs[r].count, 0.05f);
        }
}

// ---- The looper -------------------------------------------------------------------------------

PanelAppearance LooperModule::Apperance()
{
    PanelAppearance a;
    // The row count is read from the current patch at each call, so the reported width can change
    // when the patch does.
    a.width = api.GetCurrentPatch().rackRows.load() < 4 ? 4.0f : 100.0f;
    a.variant = 1;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 1;
    return a;
}

PanelAppearance TrackModule::Apperance()
{
    PanelAppearance a;
    a.width = 20.0f;
    a.variant = 1;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 1;
    return a;
}

namespace
{
// Repaints the texture of one parameter. Indices 0 to 2 get switch faces on both modules, 3 is a
// switch face on the live track and a plain knob on the looper, and 10 to 13 get CC labels. Each
// branch clears the texture itself, so an index with no branch keeps its old picture.
void DrawLooperParameter(int i, Texture* tex, bool focused, const Canvas2::Style& style, bool track)
{
    if (tex == nullptr)
        return;
    char label = 0;
    if (i == 0)
        label = '>';
    else if (i == 1)
        label = 'O';
    else if (i == 2)
        label = 'S';
    else if (i == 3 && track)
        label = 's';
    if (label != 0)
    {
        tex->Clear();
        tex->DrawSwitch(label, false, focused, style);
    }
    else if (i >= 10 && i <= 13)
    {
        tex->Clear();
        tex->DrawKnobLabel(focused ? 1 : 0, i >= 12, style, i <= 11 ? "RECORD CC" : "PLAY CC");
    }
    else if (i == 3)
    {
        // The looper's knob: a plain face, so its beat lamp has something to light.
        tex->Clear();
        tex->DrawKnobLabel(focused ? 1 : 0, false, style, nullptr);
    }
}
}

void LooperModule::DrawParameter(int i, Texture* tex, bool focused) { DrawLooperParameter(i, tex, focused, Style(), false); }
void TrackModule::DrawParameter(int i, Texture* tex, bool focused) { DrawLooperParameter(i, tex, focused, Style(), true); }

bool LooperModule::DrawDetail(const Sprite& parent, MouseState& mouse)
{
    // Sideways wheel movement picks the frame: wx 0.25 selects frame 25, and negative movement
    // selects 0. The clamp keeps the value within int range before the cast.
    if (mouse.Over(parent) && mouse.wx != 0.0f)
        api.SetFrameIndex(int(std::max(0.0f, std::nearbyint(std::clamp(mouse.wx * 100.0f, -1e9f, 1e9f)))));
    DrawSprite(parent.SliceX(0.05f, 0.95f), textures[0]);
    DrawSprite(parent.SliceX(0.0f, 0.05f), textures[0]);
    return true;
}

// The base class draws first and the panel's backdrop covers all but the top 11 percent of it, so
// the controls and the clock have to follow. The clock comes last because it needs the elapsed
// steps returned by the controls.
void LooperModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawSprite(MakeSprite(parent, Bounds { 0.0f, 0.11f, 1.0f, 0.89f }), textures[0]);
    const ControlsDrawn drawn = DrawLoopControls(parent, mouse,
                                                 { Bounds { 0.75f, 0.77f, 0.25f, 0.22f }, Bounds { 0.33f, 0.445f, 0.33f, 0.22f },
                                                   Bounds { 0.0f, 0.11f, 0.25f, 0.22f }, Bounds { 0.0f, 0.77f, 0.25f, 0.22f },
                                                   textures[1], kPanelStepSamples });
    lampsShown = drawn.lamps;
    lampsLit = drawn.lit;

    const bool recordingNow = IsRecording();
    if (!recordingNow)
        api.SetColor(ColorGrey(0.25f));
    const Sprite clock = parent.ScaledHeightBottom(0.89f).FitAspect(1.0f);
    if (!recordingNow)
    {
        const double recordedBpm = RecordedBpm();
        const double fpbRecorded = SampleRate() * 60.0 / (double(kPanelStepSamples) * std::max(recordedBpm, 1.0));
        const double loopBeats = double(LoopLength()) / fpbRecorded;
        // Phase counts passes of the loop since its start beat; the clock uses the fraction. With
        // a 4-beat loop, 6 beats after the start give 1.5, so half the loop. Without a recorded
        // tempo or length, 1000.0 stands in, a whole number whose fraction is 0.
        const double phase = recordedBpm == 0.0 || loopBeats <= 0.0
                                 ? 1000.0
                                 : (double(CurrentBeat()) - double(RecordStartBeat())) / loopBeats;
        DrawClock(clock, float(std::isfinite(phase) ? phase : 0.0), LoopLength());
    }
    else
        DrawClock(clock, 1.0f, drawn.elapsed);
}

// Draws the two hands, then the phrases and live tracks as arcs, with n steps making one full
// turn. While recording, n is the elapsed step count, so existing arcs shrink as the take grows.
void LooperModule::DrawClock(const Sprite& clock, float phase, int n)
{
    strokes.Clear();
    const float start = RecordStartBeat(), beat = CurrentBeat();
    auto point = [](float angle, float r, float* xy) {
        xy[0] = 0.5f + r * std::cos(kTwoPi * angle);
        xy[1] = 0.5f + r * std::sin(kTwoPi * angle);
    };
    // Hands: the loop start and the beat, from the rim to radius 0.1.
    float hands[2][4];
    const float f = beat - std::floor(beat);
    // Angles are in turns and negative, so the hands go round against the direction of growing
    // angle. Beat 0 gives -0.25 and a rim point of (0.5, 0); beat 1 gives -0.5 and (0.04, 0.5).
    const float startAngle = -(start / 4.0f + 0.25f), beatAngle = -(beat / 4.0f + 0.25f);
    hands[0][0] = 0.5f + 0.46f * std::cos(kTwoPi * startAngle);
    hands[0][1] = 0.5f + 0.5f * std::sin(kTwoPi * startAngle);
    point(startAngle, 0.1f, hands[0] + 2);
    hands[1][0] = 0.5f + 0.46f * std::cos(kTwoPi * beatAngle);
    hands[1][1] = 0.5f + 0.5f * std::sin(kTwoPi * beatAngle);
    point(beatAngle, 0.1f, hands[1] + 2);
    // The hands are copied to members because the drawing reads the points after this method has
    // returned.
    std::copy_n(hands[0], 4, handPoints[0]);
    std::copy_n(hands[1], 4, handPoints[1]);
    // The start hand pulses on the beat: its width begins at 0.0375, falls towards 0.025 over the
    // first tenth, then drops to 0.0075.
    DrawLine(clock, handPoints[0], 2, f < 0.1f ? (0.015f / (f + 0.2f)) * 0.5f : 0.0075f);
    DrawLine(clock, handPoints[1], 2, 0.015f);

    // Both the arcs and the window test divide by n, so an empty loop shows hands alone.
    if (n > 0)
    {
        const float p = phase - std::floor(phase);
        // Turns the loop so that the step now playing meets the start hand. With start 4 and p 0.5
        // the rotation is 1 + 0.5 + 0.25 = 1.75, which puts the middle of the loop at 0.5 - 1.75 =
        // -1.25, the angle of the start hand.
        const float rotation = std::nearbyint(start) * 0.25f + p + 0.25f;
        float xy[2 * 102];
        auto arc = [&](int bucket, float from, float turns, float piece, float radius) {
            // An eighth of a turn in pieces of 0.01 gives ceil(12.5) = 13 pieces and 14 points.
            // The limit of 100 pieces means 101 points or 202 floats, which xy can hold.
            const int pieces = std::clamp(int(std::ceil(turns / piece)), 1, 100);
            for (int k = 0; k <= pieces; ++k)
                point(from + turns * float(k) / float(pieces), radius, xy + 2 * k);
            strokes.Add(bucket, xy, pieces + 1);
        };
        const int count = PhraseCount();
        for (int i = 0; i < count; ++i)
        {
            int32_t s = 0, c = 0;
            const float* pitch = nullptr;
            if (!ReadPhrase(PhraseAt(i), s, c, pitch))
                continue;
            const int bucket = PitchClass(pitch[0]);
            if (strokes.used[bucket] >= LoopStrokes::kBucketFloats)
                continue;
            // Scale positions 10 to 50 map to radii 0 to 0.5, so 30 sits at 0.25. The height comes
            // from the middle pitch of the phrase, whereas its colour comes from the first.
            const float radius = 0.5f * (ScalePosition(Scale(), pitch[c / 2]) - 10.0f) / 40.0f;
            if (!std::isfinite(radius))
                continue;
            const float from = float(double(s) / n) - rotation, turns = float(double(c) / n);
            arc(bucket, from, turns, 0.01f, radius);
            float t = 0.0f;
            if (PhraseWindow(PhraseAt(i), n, p, t))
            {
                // Only the part already played is highlighted: with t at 0.6 and a phrase starting
                // at 0.5 of the loop, the overlay covers 0.1 of a turn, capped at the phrase's own
                // length.
                const float played = t - float(double(s) / n);
                if (played > 0.0f)
                    arc(12, from, std::min(played, turns), 0.01f, radius);
            }
        }
        for (int k = 0; k < kTracks; ++k)
        {
            const RecordingTrack& track = Track(k);
            // The acquire load takes one step count for the whole iteration. It may exceed the
            // stored positions, so the middle index is capped at the last of them. These tracks go
            // straight to the highlight buffer.
            const int steps = track.stepCount.load(std::memory_order_acquire);
            if (track.voiceId == 0 || steps <= 0)
                continue;
            const float radius = 0.5f * (shared_float::Load(track.scalePosition + std::min(steps / 2, RecordingTrack::kSteps - 1)) - 10.0f) / 40.0f;
            if (std::isfinite(radius))
                arc(12, float(double(track.startStep) / n) - rotation, float(double(steps) / n), 0.02f, radius);
        }
    }
    bool highlighted = false;
    DrawStrokes(clock, strokes, 0.015f, 1.0f, highlighted);
}

// ---- The live track ---------------------------------------------------------------------------

bool TrackModule::BPMSelector::OnClicked()
{
    // The click arrives without a page to open, so it leaves its region's index for the end of
    // DrawFrame, which has one.
    module.openRequest = index;
    return true;
}

void TrackModule::BPMSelector::DoAction(int i)
{
    // Item numbers are the tempi themselves: item 120 means 120 BPM, and the range is 0 to 300.
    tempo = std::clamp(i, 0, kTempoItems - 1);
}

// Zoom is the panel width taken by one beat. It is settled first so that the timeline, the pointer
// mapping and the regions of one frame agree, and its lower limit of 0.01 keeps the pointer
// mapping from dividing by zero.
void TrackModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page)
{
    // 1. The wheel zooms.
    if (mouse.mute == 0 && std::fabs(mouse.wy) > std::fabs(mouse.wx) && std::isfinite(mouse.wy))
        zoom = std::clamp(zoom + double(mouse.wy) / 100.0, 0.01, 1.0);
    // 2. Background.
    DrawSprite(parent, textures[0], mouse.Over(parent) ? 1.0f : 0.0f);
    // 3. The arrows move the loop start by a beat.
    const PlatformKeys& platform = GetPlatformKeys();
    for (int i = 0; i < keys.count && keys.keys != nullptr; ++i)
        if (keys.keys[i].modifiers == 0)
        {
            if (keys.keys[i].keyCode == platform.left)
                MoveRecordStart(-1.0f);
            else if (keys.keys[i].keyCode == platform.right)
                MoveRecordStart(1.0f);
        }

    // 4 to 6. Record, beat lamps, clear, knob, playback.
    const ControlsDrawn drawn = DrawLoopControls(parent, mouse,
                                                 { Bounds { 0.0f, 0.55f, 0.05f, 0.22f }, Bounds { 0.0f, 0.0f, 0.05f, 0.22f },
                                                   Bounds { 0.0f, 0.77f, 0.05f, 0.22f }, Bounds { 0.0f, 0.22f, 0.05f, 0.22f },
                                                   textures[15], kPanelStepSamples });
    lampsShown = drawn.lamps;
    if (!IsRecording())
        api.SetColor(ColorGrey(0.25f));

    // 7. Timeline.
    const double fpbRecorded = SampleRate() * 60.0 / (double(kPanelStepSamples) * std::max(RecordedBpm(), 1.0));
    // A loop's steps become beats at the tempo of its recording, while a running take uses the
    // current tempo. Swapping them would stretch the bars against the beat grid.
    DrawTimeline(parent, IsRecording() ? drawn.fpb : fpbRecorded, fpbRecorded);

    // 8. A region under the pointer, or a new one drawn by a drag.
    const FloatPoint at = parent.MouseRelative(mouse, false), to = parent.MouseRelative(mouse, true);
    const double beat = double(CurrentBeat());
    // Inverse of the mapping in DrawRegion, from panel x to a quarter-beat index. At zoom 0.03 and
    // beat 8, x 0.40 lies 2.33 beats after the now line, and 10.33 x 4 truncates to quarter 41.
    auto quarter = [&](float x) { return (int) std::clamp(((double(x) - 0.33) / zoom + beat) * 4.0, -1e9, 1e9); };
    auto row = [](float y) { return (int) std::clamp((double(y) - 1.0 / 30.0) * 15.0, -1e9, 1e9); };
    const int q0 = quarter(at.x), q1 = quarter(to.x), r0 = row(at.y), r1 = row(to.y);
    bool inside = false;
    // Only time counts here, not rows: a region claims its span over the full panel height, the
    // same area in which DrawRegion shows its selector.
    for (const Region& r : regions)
        inside = inside || (q0 >= r.firstQuarter && q0 < r.firstQuarter + r.quarters);
    if (!inside && mouse.Over(parent) && r0 >= 0 && r1 - r0 >= 0 && q1 - q0 >= 0)
    {
        // Both end cells belong to the region, hence the + 1: quarters 41 to 44 make 4, one beat.
        // Until the drag is released the candidate borrows a shared texture and has no selector,
        // so it is redrawn each frame as a plain outline.
        Region candidate { q0, r0, q1 - q0 + 1, r1 - r0 + 1, textures[2], nullptr };
        DrawRegion(parent, candidate, mouse);
        if (mouse.dragRelease != 0)
        {
            // A region needs a texture of its own: the pool is finite.
            if (Texture* t = api.CreateTexture(1))
            {
                t->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.6f);
                candidate.texture = t;
                // The size before push_back is the index the new region will have. The selector
                // lives on the heap, so its address stays the same when the vector grows and moves
                // its elements.
                candidate.selector = std::make_unique<BPMSelector>(*this, int(regions.size()), std::clamp(api.GetPlayHead().tempo, 0, kTempoItems - 1));
                regions.push_back(std::move(candidate));
            }
        }
    }

    // 9. Regions and the selector of the one under the pointer.
    for (const Region& r : regions)
        DrawRegion(parent, r, mouse);

    // 10. A selector's list page.
    if (openRequest >= 0 && openRequest < int(regions.size()))
        page.OpenView(new SlotMachineSelectorView(api, *regions[size_t(openRequest)].selector, true));
    // Cleared after one look, or the list page would open again on each following frame.
    openRequest = -1;
}

void TrackModule::DrawRegion(const Sprite& parent, const Region& r, MouseState& mouse)
{
    const double beat = double(CurrentBeat());
    const float x0 = float(zoom * (double(r.firstQuarter) / 4.0 - beat) + 0.33);
    const float x1 = float(zoom * (double(r.firstQuarter + r.quarters) / 4.0 - beat) + 0.33);
    const float y0 = float(r.firstRow) / 15.0f, y1 = float(r.firstRow + r.rows) / 15.0f;
    if (!(std::isfinite(x0) && std::isfinite(x1)))
        return;
    const float thin = 0.004f;
    DrawSprite(MakeSprite(parent, Bounds { x0, y0, x1 - x0, thin }), r.texture);
    DrawSprite(MakeSprite(parent, Bounds { x0, y1, x1 - x0, thin }), r.texture);
    // A vertical edge is drawn only while its x is inside the panel, so a region that is partly
    // scrolled out loses that side.
    if (x0 > 0.0f && x0 < 1.0f)
        DrawSprite(MakeSprite(parent, Bounds { x0, y0, thin, y1 - y0 }), r.texture);
    if (x1 > 0.0f && x1 < 1.0f)
        DrawSprite(MakeSprite(parent, Bounds { x1, y0, thin, y1 - y0 }), r.texture);
    const Sprite area = MakeSprite(parent, Bounds { x0, 0.0f, x1 - x0, 1.0f });
    if (r.selector != nullptr && mouse.Over(area))
        r.selector->DrawSelector(api, area, textures[3], mouse, Style(), -1);
}

// Draws the grid, then phrases and live tracks as flat bars, then the now line. Unlike regions,
// everything here is placed in beats since the loop start.
void TrackModule::DrawTimeline(const Sprite& parent, double fpb, double)
{
    strokes.Clear();
    const double offset = double(CurrentBeat()) - double(RecordStartBeat());
    // The current position maps to 0.33, where the now line stands. At zoom 0.03 and offset 4,
    // loop beat 6 lands at 0.39.
    auto x = [&](double b) { return float((b - offset) * zoom + 0.33); };
    // Row lines and quarter-beat lines.
    for (int i = 0; i <= 15; ++i)
        DrawSprite(MakeSprite(parent, Bounds { 0.0f, float(i) / 15.0f, 1.0f, 1.0f / 128.0f }), textures[1]);
    for (int i = 0; i <= 200; ++i)
    {
        const float at = x(double(i) / 4.0);
        if (at > 0.0f && at < 1.0f)
            DrawSprite(MakeSprite(parent, Bounds { at, 0.0f, float(zoom * 0.01), 1.0f }), textures[1]);
    }
    // The bars divide steps by fpb, so without a usable value the grid stays and the bars are left
    // out.
    if (fpb <= 0.0 || !std::isfinite(fpb))
        return;
    float xy[4];
    auto bar = [&](int bucket, double from, double beats, float y) {
        float a = x(from), e = x(from + beats);
        if (e <= 0.0f || a >= 1.0f)
            return;
        // A bar reaching past an edge is trimmed to the panel, so a long phrase still shows its
        // visible part.
        a = std::max(a, 0.0f), e = std::min(e, 1.0f);
        xy[0] = a, xy[1] = y, xy[2] = e, xy[3] = y;
        strokes.Add(bucket, xy, 2);
    };
    const double now = offset;
    const int count = PhraseCount();
    for (int i = 0; i < count; ++i)
    {
        int32_t s = 0, c = 0;
        const float* pitch = nullptr;
        if (!ReadPhrase(PhraseAt(i), s, c, pitch))
            continue;
        const float y = 1.0f - (ScalePosition(Scale(), pitch[c / 2]) - 10.0f) / 40.0f;
        if (!std::isfinite(y))
            continue;
        const double from = double(s) / fpb, beats = double(c) / fpb;
        bar(PitchClass(pitch[0]), from, beats, y);
        // A phrase under the now line gets a second bar over its played part: one running from
        // beat 4 to 6, seen at 5, is highlighted for one beat.
        if (from < now && now < from + beats)
            bar(12, from, now - from, y);
    }
    for (int k = 0; k < kTracks; ++k)
    {
        const RecordingTrack& track = Track(k);
        const int steps = track.stepCount.load(std::memory_order_acquire);
        if (track.voiceId == 0 || steps <= 0)
            continue;
        const float y = 1.0f - (shared_float::Load(track.scalePosition + std::min(steps / 2, RecordingTrack::kSteps - 1)) - 10.0f) / 40.0f;
        if (std::isfinite(y))
            bar(12, double(track.startStep) / fpb, double(steps) / fpb, y);
    }
    bool highlighted = false;
    DrawStrokes(parent, strokes, 0.085f, 2.5f, highlighted);
    nowLine[0] = 0.33f, nowLine[1] = 0.0f, nowLine[2] = 0.33f, nowLine[3] = 1.0f;
    // The now line doubles in width while any highlight bar is on the timeline.
    DrawLine(parent, nowLine, 2, highlighted ? 0.025f : 0.0125f);
}
