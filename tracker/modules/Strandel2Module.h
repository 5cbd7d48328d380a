#pragma once
// The guitar tracker: the first module of a guitar rack. It gains the input, keeps the mono sum
// in an 8192-sample FIFO and analyses every 256-sample hop with a spectral front end and a
// primary and (in the polyphonic modes) a secondary recognizer, returning the hop's note frame.
//
// Threaded, the module's own thread analyses the hops and hands results back through a queue;
// single-threaded, the audio thread analyses each hop itself. In both, everything that
// allocates or plans (front-end engine, recognizers) is built on the loading thread or on the
// module's thread, never on the audio thread: a hop that finds its set built for another rate or
// configuration asks for a new set and returns empty frames until it is in place.
//
// In "POLYPHONIC EXPRESSIVE" the expressive stage, built once with the module, follows the
// polyphonic recognizer's notes with continuous pitch on the front end's spectra and its frame is
// the hop's result.
#include "engine/AudioHandOver.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirModule.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/HighwayTrackerModule.h"
#include "tracker/frontend/RecognitionProcessor.h"
#include "tracker/modules/TrackingResultQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class Strandel2Module : public VoderirModule, private juce::Thread
{
public:
    static constexpr int kHop = 256;
    static constexpr int kFifoSize = 8192;
    enum Parameter { kPolyphony = 1, kInputGain = 2, kLowestNote = 3, kGate = 6, kNoiseFloor = 8, kButton = 9 };
    // Help topics of the panel: the logo, the knob under the pointer, the excess warning.
    enum HelpTopic { kLogoTopic = 0, kGainTopic = 2, kGateTopic = 6, kExcessTopic = 20 };
    static constexpr const char* kLowestNoteNotice = "Sorry, this BETA version doesn't go any lower. Check back later!";

    // The panel's selectors: the tracking mode (parameter 1) and the lowest note.
    class PolyphonySelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit PolyphonySelector(Strandel2Module* owner) : module(owner) {}
        int GetNumItems() override { return 3; }
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override;

    private:
        Strandel2Module* module;
    };
    class LowestNoteSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit LowestNoteSelector(Strandel2Module* owner) : module(owner) {}
        void DrawBackground(Texture* tex, const Canvas2::Style& style) override;
        int GetNumItems() override;
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override;

    private:
        Strandel2Module* module;
    };
    enum Configuration { kNone = 0, kMonophonic = 1, kNoBends = 2, kExpressive = 3 };

    Strandel2Module(ModuleAPI& api, int kind, bool threaded);
    ~Strandel2Module() override;

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // Paints the help texture for the topic (the excess warning wins) when it differs from the one
    // painted last.
    void ShowHelp(int topic);
    int GetHelpTopic() const noexcept { return helpTopic; }
    Texture* GetHelpTexture() const noexcept { return helpTexture; }
    int GetLowestSelectableNote() const noexcept { return lowestSelectableNote; }
    int GetSelectedLowestNote() const noexcept { return selectedLowestNote; }

    // Analyses one mono hop; null when the count is not 256, the set is being rebuilt or the
    // primary recognizer reported nothing. The frame belongs to the module until the next hop.
    const VoderirFrame* TrackHop(SignalBuffer& hop, VoderirFrame* dftFrame);
    const VoderirFrame* TrackHop(const float* mono, int count);

    // The configuration parameter 1 asks for: floor(v * 2 + 0.5) mapped to 1, 2, 3.
    static int ConfigurationFor(float polyphonyValue) noexcept;
    // Whether a block of this many samples expected a result given the previous calls' counts
    // (newest first).
    static bool IsUnderrun(int blockSize, int results, const int (&previous)[3]) noexcept;

    bool IsThreaded() const noexcept { return threaded; }
    int GetConfiguration() const noexcept { return builtConfiguration.load(); }
    int GetBuiltRate() const noexcept { return builtRate.load(); }
    int GetSampleRateHz() const noexcept { return sampleRate.load(); }
    bool IsSetReady() const noexcept { return setReady.load(); }
    float GetInputLevel() const noexcept { return inputLevel.load(std::memory_order_relaxed); }
    bool HasExcessSamples() const noexcept { return excess.load(std::memory_order_relaxed); }
    int GetShownVoiceCount() const noexcept { return shownCount.load(std::memory_order_relaxed); }
    int SamplesWaiting() const noexcept { return fifo.getNumReady(); }
    std::shared_ptr<RecognitionProcessor> GetPrimary() const { return primary.Get(); }
    std::shared_ptr<RecognitionProcessor> GetSecondary() const { return secondary.Get(); }
    DFTModule& GetDFT() noexcept { return *dft; }
    HighwayTrackerModule& GetExpressiveStage() noexcept { return *expressive; }
    TrackingResultQueue& GetResultQueue() noexcept { return results; }
    // Read only between calls of the thread that runs the hops.
    const VoderirFrame& OutputFrame() const noexcept { return outputFrame; }
    const VoderirFrame& AnalysisFrame() const noexcept { return analysisFrame; }
    const HopReport& PrimaryReport() const noexcept { return report; }
    // Waits (off the audio thread) until the module's thread has put the wanted set in place.
    bool WaitUntilSetReady(int timeoutMs) const;

private:
    void run() override;
    // Builds the front end and recognizers for the wanted rate and configuration (not on the
    // audio thread) and marks the set ready.
    void BuildSet();
    // At a hop start: true when the installed set matches what is wanted; else asks for a build.
    bool SelectRecognizers();
    void WriteInput(SignalBuffer& audio);
    void AnalyseWaitingHops();
    void TakeResults(int blockSize);

    const int moduleKind;
    const bool threaded;
    std::atomic<int> sampleRate { 44100 };
    std::atomic<bool> prepared { false };

    juce::AbstractFifo fifo { kFifoSize };
    float fifoSamples[kFifoSize] = {};
    TrackingResultQueue results;
    int droppedPartOfHop = 0; // the writer's own: samples of a hop dropped with a full FIFO

    VoderirFrame dftFrame;
    VoderirFrame outputFrame;
    int resultHistory[3] = {};
    std::atomic<bool> excess { false };
    VoderirFrame analysisFrame;
    VoderirFrame hopResult;
    VoderirFrame secondaryFrame;
    HopReport report;
    HopReport secondaryReport;

    std::unique_ptr<DFTModule> dft;
    // Reads dft's spectra, so it is declared after it and released before it.
    std::shared_ptr<HighwayTrackerModule> expressive;
    SignalBuffer noSamples; // the stage reads only the hop's count from its buffer
    AudioHandOver<RecognitionProcessor> primary;
    AudioHandOver<RecognitionProcessor> secondary;
    // What the hops use: the slots' objects, read with one load. Only the builder replaces them,
    // and never while a hop runs, so the slots keep them alive for every hop.
    std::atomic<RecognitionProcessor*> hopPrimary { nullptr };
    std::atomic<RecognitionProcessor*> hopSecondary { nullptr };
    // Set for the whole of a hop. A rebuild asked for from another thread (a rate change) waits
    // for the running hop to end before it touches the set, so the set changes only between hops.
    std::atomic<bool> hopInFlight { false };
    // The set in place and what the hops want; setReady hands the set between the hop side and
    // the builder (release after a build, acquire before a hop).
    std::atomic<int> builtConfiguration { kNone };
    std::atomic<int> builtRate { 0 };
    std::atomic<int> wantedConfiguration { kNone };
    std::atomic<int> wantedRate { 0 };
    std::atomic<bool> setReady { false };
    // The polyphony and gate parameters as the audio side last read them from its processing
    // table, for the tracking thread's hops and builds (the table is the audio thread's alone).
    std::atomic<float> polyphonyValue { 1.0f };
    std::atomic<float> gateValue { 0.0f };

    // The panel's own state, render thread only.
    const int lowestSelectableNote = 40;
    const int highestSelectableNote = 40;
    int selectedLowestNote = 40;
    Texture* helpTexture = nullptr;
    int helpTopic = -1;
    int drawnConfiguration = kNone; // the polyphony selector redraws when the built set changes
    PolyphonySelector polyphonySelector { this };
    LowestNoteSelector lowestNoteSelector { this };
    float inBeam[64] = {};
    float noteBeams[6][8] = {};
    float noteBeams2[6][4] = {};

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<int> shownCount { 0 };
    std::atomic<float> shownPitches[8];
    std::atomic<float> shownLevels[8];
    std::atomic<int> shownAges[8];

    // Per-hop working blocks, reused so that a hop allocates nothing.
    float blockMono[kHop] = {};
    float hopSamples[kHop] = {};
    float scaled[kHop] = {};
};
