#pragma once
// The looper family: records the note frames passing through its rack slot while the transport
// runs and replays them as a loop locked to the beat. Everything the audio thread touches is
// reserved at construction (tracks, phrase slots, arena, voice map), so recording and playback
// never allocate. Panels read the shared scalars and the phrase slots without a lock.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/looper/ByteVectorArena.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class FileTree;
class SignalBuffer;

namespace LiveTracks
{
struct HarmonicStep
{
    int32_t unused = 0;
    float amplitude[VoderirFrame::numHarmonics] = {};
};
static_assert(sizeof(HarmonicStep) == 48);

struct DiatonicScale
{
    int32_t unused = 0;
    uint8_t pitchClasses[7] = { 0, 2, 4, 5, 7, 9, 11 };
};

// A continuous diatonic position, 7 per octave: MIDI 60 is 35, 62 is 36 in the default scale.
float ScalePosition(const DiatonicScale& scale, float pitch);

struct RecordingTrack
{
    static constexpr int kSteps = 10000;
    static constexpr int kMaxSteps = 9998;

    // Written by the recording thread, read by the looper panels: the start before the voice.
    std::atomic<int32_t> voiceId { 0 }; // 0 = free
    std::atomic<int32_t> startStep { 0 };
    std::atomic<int32_t> stepCount { 0 }; // stored with release after the step's data
    float pitch[kSteps] = {};
    float scalePosition[kSteps] = {};
    float level[kSteps] = {};
    HarmonicStep harmonics[kSteps];
};

struct Phrase
{
    // Odd while the slot is being written; readers skip such a slot or one that changed under them.
    std::atomic<uint32_t> sequence { 0 };
    int32_t id = 0;
    int32_t start = 0;
    int32_t count = 0;
    float* pitch = nullptr;
    float* level = nullptr;
    HarmonicStep* harmonics = nullptr;
};

struct LoopStrokes;

class LiveTracksModule : public VoderirModule
{
public:
    static constexpr int kPlayback = 0, kRecord = 1, kInputA = 10, kInputB = 11;
    static constexpr int kTracks = 8;
    static constexpr int kMaxPhrases = 20000;
    static constexpr int kCurveLength = 20000;
    static constexpr int kArenaBytes = 10000000;
    static constexpr int kBytesPerStep = 56;
    static constexpr int kMapPairs = 16;
    static constexpr int kStepSamples = 128;

    LiveTracksModule(ModuleAPI& api, int maxRecordSeconds, const LoadData& data);
    ~LiveTracksModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    std::string LoadResource(const std::string& path) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;

    // Recording steps, also driven by the audio-file transcription. Tracks whose voice has ended
    // close in turn, at most mostClosed of them per call (a close copies the track into the
    // arena); the others wait, taking no steps, for the next calls.
    static constexpr int kClosesPerBlock = 2;
    void RecordFrame(const VoderirFrame* in, bool recordingNow, int step, int mostClosed = kTracks);
    void AppendStep(RecordingTrack& track, const VoderirFrame::Voice& voice, DiatonicScale& scale);
    void CloseTrack(int track);

    // Reads a stored phrase resource into the list; false only for a foreign version word.
    bool ReadPhraseResource(const uint8_t* bytes, int size);

    // Turns an audio file into a loop (the patch loading thread, while the module is built).
    void LoadAudioFile(const std::string& path);

    // Read by panels and tests.
    int PhraseCount() const { return phraseCount.load(std::memory_order_acquire); }
    const Phrase& PhraseAt(int i) const { return phrases[size_t(i)]; }
    const RecordingTrack& Track(int k) const { return tracks[size_t(k)]; }
    int LoopLength() const { return loopLength.load(std::memory_order_acquire); }
    float CurrentBeat() const { return currentBeat.load(std::memory_order_relaxed); }
    float RecordStartBeat() const { return recordStartBeat.load(std::memory_order_relaxed); }
    double RecordedBpm() const { return recordedBpm.load(std::memory_order_relaxed); }
    int RecordedRate() const { return recordedRate.load(std::memory_order_relaxed); }
    bool IsRecording() const { return recording.load(std::memory_order_relaxed); }
    bool IsPlaying() const { return playing.load(std::memory_order_relaxed); }
    bool IsBusy() const { return busy.load(std::memory_order_relaxed); }
    void RequestClear() { clearRequested.store(true, std::memory_order_release); }
    bool ClearPending() const { return clearRequested.load(std::memory_order_acquire); }
    // The loop start moved by the panel's arrow keys; the audio thread reads it every frame.
    void MoveRecordStart(float beats)
    {
        float start = recordStartBeat.load();
        while (!recordStartBeat.compare_exchange_weak(start, start + beats))
        {
        }
    }
    const DiatonicScale& Scale() const { return scale; }
    // Whether a phrase of an n-step loop sounds at phase (or phase + 1); t is that time.
    bool PhraseWindow(const Phrase& p, int n, float phase, float& t) const;
    const ByteVector::StackAllocator& Arena() const { return arena; }
    double SampleRate() const { return sampleRate; }
    float MsPerBlock() const { return msPerBlockF; }
    float* LevelCurveA() { return levelCurveA.get(); }
    float* LevelCurveB() { return levelCurveB.get(); }

protected:
    // The panels' shared parts (defined with the panels): where each control sits, drawn with the
    // record colour, the beat lamps and the clear request; and a loop drawing's strokes.
    struct ControlPlaces
    {
        Bounds record, clear, knob, playback;
        Texture* lamp;
        int samplesPerStep;
    };
    struct ControlsDrawn
    {
        double fpb;   // frames per beat at the current tempo
        int elapsed;  // steps since the loop start
        int lamps, lit;
    };
    ControlsDrawn DrawLoopControls(const Sprite& parent, MouseState& mouse, const ControlPlaces& places);
    void DrawStrokes(const Sprite& parent, const LoopStrokes& strokes, float thickness, float brighten,
                     bool& highlighted);

    // Appends a finished phrase whose arrays the arena already holds; false when the list is full.
    bool PublishPhrase(int32_t id, int32_t start, int32_t count, float* pitch, float* level, HarmonicStep* harmonics);
    void SetLoopLength(int steps) { loopLength.store(steps, std::memory_order_release); }
    void ResetControls();
    bool LoadPhraseResource(FileTree& folder, const std::string& name);

    double sampleRate = 44100.0;
    double msPerBlock = 2.6;
    float msPerBlockF = 128.0f * 1000.0f / 44100.0f;

private:
    struct VoicePair
    {
        int32_t voiceId;
        int32_t phrase;
    };

    float ControlValue(int i) const;
    void EmptyLoop();
    void ApplyPlaybackControl(float playback);
    void StopRecording(double framesPerBeat, bool wrapStarts);
    int FindMapped(int voiceId) const;
    bool PhraseMapped(int phrase) const;
    void EraseMapped(int voiceId);
    void ContinueVoices(int n, float phase, float ms, bool touched[VoderirFrame::maxVoices]);
    void RemoveUntouchedVoices(const bool touched[VoderirFrame::maxVoices]);
    void StartVoices(int n, float phase, float ms);

    std::unique_ptr<RecordingTrack[]> tracks;
    std::unique_ptr<Phrase[]> phrases;
    std::atomic<int32_t> phraseCount { 0 };
    std::unique_ptr<float[]> levelCurveA, levelCurveB;
    VoderirFrame outputFrame;
    DiatonicScale scale;
    std::atomic<int32_t> loopLength { 0 };
    VoicePair voiceMap[kMapPairs] = {};
    int voiceMapCount = 0;
    uint8_t closingTracks = 0; // the recording thread's: tracks waiting to close, one bit each
    // ProcessFrame's: the record switch is to go off (a take reached the longest time) and its
    // post found no room yet.
    bool recordOffPending = false;
    std::atomic<float> currentBeat { -1.0f };
    const int32_t maxRecordSeconds;
    std::atomic<bool> playing { false }, recording { false }, busy { false }, clearRequested { false };
    std::atomic<int32_t> recordedRate { 44100 };
    std::atomic<double> recordedBpm { 120.0 };
    std::atomic<float> recordStartBeat { 0.0f };
    double lastRecordedBeat = 0.0;
    ByteVector::StackAllocator arena { kArenaBytes };
};
} // namespace LiveTracks
