/*
 * Records incoming voices as phrases and replays them as voices in a frame of its own.
 * ProcessFrame drives it: it reads transport and controls, settles whether a take runs, hands the
 * input to RecordFrame, then updates the replayed voices. Steps gather in a track while a voice
 * lasts; CloseTrack copies them to the arena and PublishPhrase makes them visible through
 * phraseCount. Playback walks the phrases and ties its voices to them through voiceMap. Times are
 * steps of 128 samples, counted from recordStartBeat.
 */
#include "modules/looper/LiveTracksModule.h"

#include "engine/PlayHeadInfo.h"
#include "modules/framework/AudioValueEdit.h"
#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NextVoiceId.h"
#include "platform/SharedFloat.h"

#include <algorithm>
#include <cmath>

namespace LiveTracks
{
namespace
{
constexpr int kControlFlags[][2] = { { 0, 3 }, { 1, 3 }, { 3, 3 }, { 10, 3 }, { 11, 3 }, { 12, 2 }, { 13, 2 } };

// Halves go up on both sides of zero: -2.5 gives -2, where std::round would give -3.
double Nearest(double x) { return std::floor(x + 0.5); }

// A double taken to int within lo..hi; a value that is no number gives lo.
int ClampToInt(double x, int lo, int hi)
{
    if (!(x >= lo))
        return lo;
    return x > hi ? hi : int(x);
}

float FiniteOr(float v, float otherwise) { return std::isfinite(v) ? v : otherwise; }

bool InScale(const DiatonicScale& scale, int x, int& degree)
{
    const int c = x % 12;
    for (int d = 0; d < 7; ++d)
        if (scale.pitchClasses[d] == c)
        {
            degree = d;
            return true;
        }
    degree = -1;
    return false;
}

// Seven positions per octave plus the index in the scale: 71 is 6 + 7 * 5 = 41 and 72 is 0 + 7 * 6
// = 42. x should be a scale note, as a miss puts -1 in d.
float Degree(const DiatonicScale& scale, int x)
{
    int d = -1;
    InScale(scale, x, d);
    return float(d + 7 * (x / 12));
}

bool IsIn(const DiatonicScale& scale, int x)
{
    int d;
    return InScale(scale, x, d);
}
} // namespace

// Finds the scale notes on either side of the pitch and interpolates between their degrees: 61
// lies halfway from 60 to 62 and gives 35.5, 64.25 lies between 64 and 65 and gives 37.25.
// Neighbours are sought at most two semitones away, so the scale must have no wider gap, as the
// default has none.
float ScalePosition(const DiatonicScale& scale, float pitch)
{
    if (!std::isfinite(pitch) || std::fabs(pitch) > 1.0e6f)
        return 0.0f;
    const int n = int(std::round(pitch));
    const float f = pitch - float(n);
    int lo, hi;
    if (f >= 0.0f)
    {
        if (IsIn(scale, n))
        {
            lo = n;
            hi = IsIn(scale, n + 1) ? n + 1 : n + 2;
        }
        else
        {
            lo = IsIn(scale, n - 1) ? n - 1 : n - 2;
            hi = n + 1;
        }
    }
    else if (IsIn(scale, n))
    {
        lo = IsIn(scale, n - 1) ? n - 1 : n - 2;
        hi = n;
    }
    else
    {
        lo = n - 1;
        hi = IsIn(scale, n + 1) ? n + 1 : n + 2;
    }
    const float w = (pitch - float(lo)) / float(hi - lo);
    return Degree(scale, hi) * w + (1.0f - w) * Degree(scale, lo);
}

LiveTracksModule::LiveTracksModule(ModuleAPI& moduleApi, int maxSeconds, const LoadData& data)
    : VoderirModule(moduleApi, 1),
      tracks(new RecordingTrack[kTracks]),
      phrases(new Phrase[kMaxPhrases]),
      levelCurveA(new float[kCurveLength]()),
      levelCurveB(new float[kCurveLength]()),
      maxRecordSeconds(maxSeconds)
{
    outputFrame.controllers.reserve(1024); // as the audio system's frames: copying in never allocates
    ResetControls();
    for (const auto& f : kControlFlags)
        api.SetParameterFlags(PluginHostID(0), f[0], f[1]);
    RestoreState(data);
}

LiveTracksModule::~LiveTracksModule() = default;

void LiveTracksModule::ResetControls()
{
    if (modulations == nullptr)
        return;
    // Pairs of index and value. Playback starts at 1 and record at 0, as ControlValue also answers
    // when there is no table.
    const double defaults[][2] = { { 0, 1.0 }, { 1, 0 }, { 2, 0 }, { 3, 0.5 }, { 10, 0 }, { 11, 0 }, { 12, 0 }, { 13, 0 } };
    for (const auto& d : defaults)
        modulations[int(d[0])].SetValue(d[1]);
}

std::string LiveTracksModule::LoadResource(const std::string&)
{
    return "no resources accepted";
}

void LiveTracksModule::SetSampleRate(bool, int rate, int blockSize)
{
    // Keeps the former rate and block time, since the division below needs a rate above 0.
    if (rate <= 0)
        return;
    sampleRate = rate;
    msPerBlock = double(blockSize) * 1000.0 / rate;
    msPerBlockF = float(msPerBlock);
}

float LiveTracksModule::ControlValue(int i) const
{
    return processModulations != nullptr ? float(processModulations[i].Value()) : (i == kPlayback ? 1.0f : 0.0f);
}

// The count goes to 0 first, so readers stop finding phrases. The arena keeps its contents, since
// a save may still follow pointers into it. Pairs in voiceMap may now name slots past the count;
// ContinueVoices skips them and RemoveUntouchedVoices drops them with their voices.
void LiveTracksModule::EmptyLoop()
{
    phraseCount.store(0, std::memory_order_release);
    for (int k = 0; k < kTracks; ++k)
    {
        tracks[size_t(k)].stepCount.store(0, std::memory_order_release);
        tracks[size_t(k)].voiceId = 0;
        tracks[size_t(k)].startStep = 0;
    }
    SetLoopLength(0);
    // A save may read the curves meanwhile.
    for (float* curve : { levelCurveA.get(), levelCurveB.get() })
        for (int i = 0; i < kCurveLength; ++i)
            shared_float::Store(curve + i, 0.0f);
}

void LiveTracksModule::ApplyPlaybackControl(float playback)
{
    if (playback < 0.5f && playing.load())
        playing.store(false);
    else if (playback > 0.5f && !playing.load())
        playing.store(true);
}

// Fixes the loop length from whole beats: 8 beats at 172.27 steps each give 1378. It measures to
// lastRecordedBeat, since the transport may have stopped or jumped by now. Tracks still open are
// closed later by RecordFrame.
void LiveTracksModule::StopRecording(double framesPerBeat, bool wrapStarts)
{
    const double beats = Nearest(lastRecordedBeat - double(recordStartBeat.load()));
    const int length = ClampToInt(Nearest(beats * framesPerBeat), 0, 1 << 22);
    lastRecordedBeat = 0.0;
    recordedRate.store(ClampToInt(Nearest(sampleRate), 0, 1 << 24));
    recordedBpm.store(double(std::max(api.GetPlayHead().tempo, 10)));
    recording.store(false);
    if (wrapStarts && length > 0)
    {
        const int count = PhraseCount();
        for (int i = 0; i < count; ++i)
        {
            // CloseTrack sets a phrase four steps early, so its start can lie before the loop:
            // with length 1378, start -3 moves to 1375. The sequence is odd during the change, so
            // a save skips the slot.
            Phrase& p = phrases[size_t(i)];
            if (p.start >= 0)
                continue;
            p.sequence.fetch_add(1, std::memory_order_acq_rel);
            // Whole passes at once: the same result as adding the length until the start is 0 or more.
            p.start += int(((int64_t(-p.start) + length - 1) / length) * length);
            p.sequence.fetch_add(1, std::memory_order_release);
        }
    }
    SetLoopLength(length);
}

// Fills the slot past the count, then raises the count with release, so a reader that sees the new
// count sees the fields too. The sequence is needed as well, because after EmptyLoop a slot is
// reused while a reader may be inside it. There must be one writer at a time: the index is read,
// not reserved.
bool LiveTracksModule::PublishPhrase(int32_t id, int32_t start, int32_t count, float* pitch, float* level,
                                     HarmonicStep* harmonics)
{
    const int index = PhraseCount();
    if (index >= kMaxPhrases)
        return false;
    Phrase& p = phrases[size_t(index)];
    p.sequence.fetch_add(1, std::memory_order_acq_rel);
    p.id = id;
    p.start = start;
    p.count = count;
    p.pitch = pitch;
    p.level = level;
    p.harmonics = harmonics;
    p.sequence.fetch_add(1, std::memory_order_release);
    phraseCount.store(index + 1, std::memory_order_release);
    return true;
}

// A voice whose pitch or level is not finite still takes a step, with pitch 0, level 1 and silent
// harmonics, so later steps keep their time.
void LiveTracksModule::AppendStep(RecordingTrack& track, const VoderirFrame::Voice& voice, DiatonicScale& sc)
{
    const int n = track.stepCount.load(std::memory_order_relaxed);
    // The last n let through is 9997, which writes entries 9997 and 9998 below. A longer note
    // keeps the steps it has.
    if (n > RecordingTrack::kMaxSteps - 1 || n < 0)
        return;
    const bool finite = std::isfinite(voice.Pitch()) && std::isfinite(voice.Level());
    const float pitch = finite ? voice.Pitch() : 0.0f;
    const float level = finite ? std::max(voice.Level(), 1.0f) : 1.0f;
    const float position = ScalePosition(sc, pitch);
    for (int i = n; i <= n + 1; ++i)
    {
        track.pitch[i] = pitch;
        shared_float::Store(track.scalePosition + i, position); // the looper panels read it meanwhile
        track.level[i] = level;
    }
    for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
        track.harmonics[n].amplitude[h] = finite ? FiniteOr(voice.harmonics[h].amplitude, 0.0f) : 0.0f;
    track.stepCount.store(n + 1, std::memory_order_release);
}

// Turns a track into a phrase and frees it. With no steps, a start of 0, or too little room in
// arena or list, nothing is published, but the track is freed all the same.
void LiveTracksModule::CloseTrack(int k)
{
    RecordingTrack& track = tracks[size_t(k)];
    const int n = track.stepCount.load(std::memory_order_relaxed);
    // The 56 bytes per step are a pitch, a level and a 48-byte HarmonicStep. Testing the total
    // first avoids spending arena space on a phrase that gets just some of its arrays.
    if (n > 0 && track.startStep > 0 && int64_t(arena.Free()) > int64_t(kBytesPerStep) * n && PhraseCount() < kMaxPhrases)
    {
        float* pitch = arena.AllocateFloats(n);
        float* level = arena.AllocateFloats(n);
        auto* harmonics = reinterpret_cast<HarmonicStep*>(arena.Allocate(int(sizeof(HarmonicStep)) * n));
        if (pitch != nullptr && level != nullptr && harmonics != nullptr)
        {
            std::copy_n(track.pitch, n, pitch);
            std::copy_n(track.level, n, level);
            std::copy_n(track.harmonics, n, harmonics);
            PublishPhrase(track.voiceId, track.startStep - 4, n, pitch, level, harmonics);
        }
    }
    track.stepCount.store(0, std::memory_order_release);
    track.startStep = 0;
    track.voiceId = 0;
}

// Marks the tracks whose voice is still there, closes the others, then appends a step for the
// voices present. Closing comes first so a new voice can take a track freed in the same call. With
// recordingNow false no track is marked, so held tracks run out: at two per call, eight need four
// calls.
void LiveTracksModule::RecordFrame(const VoderirFrame* in, bool recordingNow, int step, int mostClosed)
{
    const int voices = in != nullptr ? in->voices.LiveCount() : 0;
    // A track waiting to close does not count as open, even if its voice id turns up again; that
    // voice needs another track.
    const auto open = [this](int k) { return tracks[size_t(k)].voiceId != 0 && (closingTracks & (1u << k)) == 0; };
    uint8_t followed = 0;
    if (recordingNow)
        for (int v = 0; v < voices; ++v)
            for (int k = 0; k < kTracks; ++k)
                if (open(k) && tracks[size_t(k)].voiceId == in->voices.voices[v].id)
                    followed = uint8_t(followed | (1u << k));
    int closed = 0;
    for (int k = 0; k < kTracks; ++k)
    {
        const auto bit = uint8_t(1u << k);
        if ((followed & bit) != 0)
            continue;
        if (tracks[size_t(k)].voiceId == 0)
            CloseTrack(k); // a free track: nothing to copy
        else if (closed < mostClosed)
        {
            CloseTrack(k);
            closingTracks = uint8_t(closingTracks & ~bit);
            ++closed;
        }
        else
            closingTracks = uint8_t(closingTracks | bit);
    }
    if (!recordingNow)
        return;
    for (int v = 0; v < voices; ++v)
    {
        const VoderirFrame::Voice& voice = in->voices.voices[v];
        if (voice.id == 0)
            continue; // 0 marks a free track
        RecordingTrack* target = nullptr;
        for (int k = 0; k < kTracks && target == nullptr; ++k)
            if (open(k) && tracks[size_t(k)].voiceId == voice.id)
                target = &tracks[size_t(k)];
        // An unfollowed voice takes the first free track, starting at the current step. If none is
        // free it goes unrecorded in this call and can get one later, with a later start.
        for (int k = 0; k < kTracks && target == nullptr; ++k)
            if (tracks[size_t(k)].voiceId == 0)
            {
                target = &tracks[size_t(k)];
                target->stepCount.store(0, std::memory_order_release);
                target->startStep = step;
                target->voiceId = voice.id;
            }
        if (target != nullptr)
            AppendStep(*target, voice, scale);
    }
}

// Times are fractions of the loop. The second test catches a phrase that runs over the loop's end:
// with n 1000, start 900 and count 200 it covers 0.9 to 1.1, so phase 0.05 matches as t 1.05. n
// must be above 0.
bool LiveTracksModule::PhraseWindow(const Phrase& p, int n, float phase, float& t) const
{
    const float s = float(double(p.start) / n);
    const float e = s + float(double(p.count) / n);
    if (s <= phase && phase < e)
        t = phase;
    else if (s <= phase + 1.0f && phase + 1.0f < e)
        t = phase + 1.0f;
    else
        return false;
    return true;
}

int LiveTracksModule::FindMapped(int voiceId) const
{
    for (int i = 0; i < voiceMapCount; ++i)
        if (voiceMap[i].voiceId == voiceId)
            return voiceMap[i].phrase;
    return -1;
}

bool LiveTracksModule::PhraseMapped(int phrase) const
{
    for (int i = 0; i < voiceMapCount; ++i)
        if (voiceMap[i].phrase == phrase)
            return true;
    return false;
}

// The last pair fills the gap, so the order of pairs carries no meaning.
void LiveTracksModule::EraseMapped(int voiceId)
{
    for (int i = 0; i < voiceMapCount; ++i)
        if (voiceMap[i].voiceId == voiceId)
        {
            voiceMap[i] = voiceMap[--voiceMapCount];
            return;
        }
}

namespace
{
void SetRawHarmonics(VoderirFrame::Voice& voice, const HarmonicStep* step)
{
    for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
        voice.harmonics[h].amplitude = step != nullptr ? step->amplitude[h] : 0.0f;
}
} // namespace

// Moves sounding voices to the step for this phase and marks them in touched by position, so the
// voice list must not change until RemoveUntouchedVoices has read the marks.
void LiveTracksModule::ContinueVoices(int n, float phase, float ms, bool touched[VoderirFrame::maxVoices])
{
    const int count = PhraseCount();
    const int voices = std::min(outputFrame.voices.LiveCount(), 8);
    for (int k = 0; k < voices; ++k)
    {
        VoderirFrame::Voice& voice = outputFrame.voices.voices[k];
        const int p = FindMapped(voice.id);
        if (p < 0 || p >= count)
            continue;
        const Phrase& phrase = phrases[size_t(p)];
        float t = 0.0f;
        if (!PhraseWindow(phrase, n, phase, t))
            continue;
        touched[k] = true;
        const float s = float(double(phrase.start) / n);
        const float perStep = float(double(phrase.count) / n);
        // With t 1.05, a start of 0.9 and 200 steps over 0.2 of the loop, this is about step 150.
        // Rounding may land on phrase.count; the voice then gets zeros instead of a read past the
        // arrays.
        const int i = ClampToInt(double(float(phrase.count) * ((t - s) / perStep)), -1, phrase.count);
        const bool inside = i >= 0 && i < phrase.count;
        const HarmonicStep* step = inside ? &phrase.harmonics[i] : nullptr;
        voice.Update(inside ? phrase.pitch[i] : 0.0f, inside ? phrase.level[i] : 0.0f,
                     inside ? BrightnessOfHarmonics(step->amplitude) : 0.0f, ms);
        SetRawHarmonics(voice, step);
    }
}

// Also drops voices past the eight that ContinueVoices looks at. The ids are gathered before the
// first removal, because touched goes by the positions held until then.
void LiveTracksModule::RemoveUntouchedVoices(const bool touched[VoderirFrame::maxVoices])
{
    int ids[VoderirFrame::maxVoices];
    int removed = 0;
    const int voices = outputFrame.voices.LiveCount();
    for (int k = 0; k < voices; ++k)
        if (k >= 8 || !touched[k])
            ids[removed++] = outputFrame.voices.voices[k].id;
    for (int r = 0; r < removed; ++r)
    {
        outputFrame.voices.RemoveVoice(ids[r]);
        EraseMapped(ids[r]);
    }
}

// Starts phrases that sound now and have no voice yet. One entered midway begins with its first
// step; ContinueVoices moves it to the right one on the next frame.
void LiveTracksModule::StartVoices(int n, float phase, float ms)
{
    const int count = PhraseCount();
    for (int p = 0; p < count; ++p)
    {
        const Phrase& phrase = phrases[size_t(p)];
        float t = 0.0f;
        if (!PhraseWindow(phrase, n, phase, t) || PhraseMapped(p))
            continue;
        const bool some = phrase.count >= 1;
        const float pitch0 = some ? phrase.pitch[0] : 0.0f;
        const float level0 = some ? std::max(phrase.level[0], 1.0f) : 1.0f;
        const float brightness0 = some ? BrightnessOfHarmonics(phrase.harmonics[0].amplitude) : 0.0f;
        const int note = ClampToInt(Nearest(double(pitch0)), -1, 1000);
        const int id = NextVoiceId++;
        // The negated comparison also refuses a level that is not a number. A free map pair is
        // required because ContinueVoices could not find a voice without one, and it would be
        // removed on the next frame.
        if (!(level0 > 0.0f) || note < 11 || note > 127 || outputFrame.voices.LiveCount() >= VoderirFrame::maxVoices
            || voiceMapCount >= kMapPairs)
            continue;
        VoderirFrame::Voice voice(id, note, level0, float(note), false, 0);
        voice.age -= 1;
        voice.Update(pitch0, level0, brightness0, ms);
        SetRawHarmonics(voice, some ? &phrase.harmonics[0] : nullptr);
        if (outputFrame.voices.AddVoice(voice) != nullptr)
            voiceMap[voiceMapCount++] = { id, p };
    }
}

// Returns the input during a take or with playback off, otherwise the looper's own frame, which
// the next call overwrites.
const VoderirFrame* LiveTracksModule::ProcessFrame(const VoderirFrame* in)
{
    if (busy.load(std::memory_order_acquire) || in == nullptr)
        return in;
    const PlayHeadInfo head = api.GetPlayHead();
    const bool transport = head.playing != 0;
    const int bpm = std::max(head.tempo, 1); // 0 BPM can be chosen; the timing divides by it
    const double beat = std::isfinite(head.beats) ? head.beats : 0.0;
    currentBeat.store(float(beat), std::memory_order_relaxed);
    // A record switch still to go off counts as off: the take that reached the longest time
    // does not start again.
    if (recordOffPending)
        recordOffPending = !PostValueChange(api, processModulations, kRecord, 0.0);
    const float record = recordOffPending ? 0.0f : ControlValue(kRecord);
    const float playback = ControlValue(kPlayback);

    // The exchange takes a request once. The switches are handled right after, so with record on
    // and the transport running a new take starts in this same call.
    if (clearRequested.exchange(false, std::memory_order_acq_rel))
    {
        EmptyLoop();
        playing.store(false);
        recording.store(false);
    }

    const double secondsPerBeat = 60.0 / bpm;
    // At 44100 Hz and 120 BPM this is about 172.27 steps.
    const double framesPerBeat = sampleRate * 60.0 / (double(kStepSamples) * bpm);
    bool recordingBranch = false;
    if (!recording.load())
    {
        if (transport && record > 0.5f)
        {
            EmptyLoop();
            // Snaps to the nearest multiple of four beats, which may lie ahead: at beat 6.5 the
            // start is 8, and step stays -1 until just before it, so nothing is recorded yet.
            recordStartBeat.store(float(4.0 * std::floor(beat * 0.25 + 0.5)));
            recording.store(true);
            recordingBranch = true;
        }
        else
            ApplyPlaybackControl(playback);
    }
    else
    {
        const double elapsed = secondsPerBeat * (beat - double(recordStartBeat.load()));
        if (elapsed > maxRecordSeconds)
        {
            StopRecording(framesPerBeat, false);
            // The switch goes off through the edit table's owner, never written here.
            recordOffPending = !PostValueChange(api, processModulations, kRecord, 0.0);
        }
        else if (!transport || record < 0.5f)
            StopRecording(framesPerBeat, true);
        else
        {
            ApplyPlaybackControl(playback);
            recordingBranch = true;
        }
    }

    const float beatF = currentBeat.load(std::memory_order_relaxed);
    const float startF = recordStartBeat.load();
    const float rateF = float(sampleRate);
    int n = 0;
    float phase = 0.0f;
    if (recordingBranch)
    {
        // The same steps per beat as framesPerBeat, worked out in float. During a take n is the
        // time gone so far and the phase stays 0.
        const float framesPerBeatF = 1000.0f / ((128.0f / rateF * 1000.0f) / (60.0f / float(bpm)));
        n = ClampToInt(std::floor(double(framesPerBeatF * (beatF - startF) + 0.5f)), 0, 1 << 24);
    }
    else
    {
        n = LoopLength();
        const double rb = recordedBpm.load();
        if (rb != 0.0 && n > 0)
        {
            const float framesPerBeatRec = 1000.0f / ((128.0f / rateF * 1000.0f) / (60.0f / float(std::max(rb, 1.0))));
            // Passes since the loop's start. The length is turned into beats with the take's
            // tempo, so the loop spans the same beats at another tempo: nine beats into an 8-beat
            // loop the phase is 0.125. Before the start it is negative, and PhraseWindow finds the
            // place by testing phase + 1.
            const float t = (beatF - startF) / (float(n) / framesPerBeatRec);
            phase = std::isfinite(t) ? t - std::trunc(t) : 0.0f;
        }
    }
    const double stepValue = Nearest(framesPerBeat * (beat - double(startF)));
    const int step = stepValue < 0.0 ? -1 : ClampToInt(stepValue, 0, 1 << 30);

    if (step >= 0)
    {
        // Also called with no take running, so that tracks left from the last one get closed.
        RecordFrame(in, recordingBranch, step, kClosesPerBlock);
        if (recording.load())
        {
            lastRecordedBeat = beat;
            int longest = 0;
            for (int k = 0; k < kTracks; ++k)
                longest = std::max(longest, int(tracks[size_t(k)].stepCount.load(std::memory_order_relaxed)));
            if (beat > 4.0 && PhraseCount() == 0 && longest == 1)
                recordStartBeat.store(float(4.0 * std::trunc(beat * 0.25)));
        }
    }

    outputFrame.CopyInfo(*in, true);
    outputFrame.durationInMs = in->durationInMs;
    outputFrame.contextInt = in->contextInt;
    outputFrame.contextScale = in->contextScale;
    outputFrame.contextValueA = in->contextValueA;
    outputFrame.contextValueB = in->contextValueB;
    std::copy_n(in->contextReserve, sizeof(in->contextReserve), outputFrame.contextReserve);
    outputFrame.toneSettings = in->toneSettings;
    outputFrame.tailWord = in->tailWord;
    // Removal must come between the other two: it ends untouched voices, which would include ones
    // just started, and it frees map pairs for StartVoices. With n at 0 nothing is touched, so the
    // voices end.
    bool touched[VoderirFrame::maxVoices] = {};
    const float ms = FiniteOr(in->durationInMs, 0.0f);
    if (n > 0)
        ContinueVoices(n, phase, ms, touched);
    RemoveUntouchedVoices(touched);
    if (n > 0)
        StartVoices(n, phase, ms);

    if (recording.load())
        return in;
    return playing.load() ? &outputFrame : in;
}
} // namespace LiveTracks
