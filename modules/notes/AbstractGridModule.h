#pragma once
// The base of the step-grid note modules: four patterns of a grid of rows by 16 sixteenth steps,
// edited on the panel and handed to the audio thread once per frame, the pattern choice through
// parameter 1 (switching at bar starts), the power switch on parameter 0, a root and a mode
// selector, and the state text that stores the grid. Each subclass steps through the grid in its
// own ProcessFrame with the shared frame timing below.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/GridRandom.h"

#include <atomic>
#include <cstdint>
#include <string>

template <int Patterns, int Rows, int Steps>
class AbstractGridModule : public VoderirModule
{
    static_assert(Steps == 16, "a grid step is a sixteenth of a 4/4 bar");

public:
    static constexpr int numPatterns = Patterns, numRows = Rows, numSteps = Steps;
    static constexpr int kSwitch = 0, kPattern = 1;
    static constexpr int numModes = 4;
    enum Mode : int { major = 0, minor = 1, chromatic = 2, drumMap = 3 };
    // Panel places, as fractions of the panel.
    static constexpr Bounds kSwitchBounds { 0.25f, 0.77f, 0.5f, 0.22f };
    static constexpr float kMarkedGrey = 0.23f, kPlainGrey = 0.2f;

    using Grid = uint8_t[Patterns][Rows][Steps];

    class PitchSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        explicit PitchSelector(AbstractGridModule& owner) : module(owner) {}
        int GetNumItems() override { return 12; }
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override { return module.GetRoot(); }

    private:
        AbstractGridModule& module;
    };

    class ModeSelector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        explicit ModeSelector(AbstractGridModule& owner) : module(owner) {}
        int GetNumItems() override { return numModes; }
        std::string GetItemName(int i) override;
        void DoAction(int index) override;
        int SelectedIndex() override { return module.GetMode(); }

    private:
        AbstractGridModule& module;
    };

    AbstractGridModule(ModuleAPI& api, int maximumCellValue);

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool IsSwitchedOff() override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    void PostProcess(const VoderirFrame* result) override;
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;

    // The edited grid, as the panel and the state text change it.
    uint8_t Cell(int pattern, int row, int step) const { return edited[pattern][row][step]; }
    void SetCell(int pattern, int row, int step, uint8_t value) { edited[pattern][row][step] = value; }
    // A click on a cell of the current pattern: the value rises by one up to the maximum, then 0.
    void ClickCell(int row, int step);
    int MaximumCellValue() const { return maximumCellValue; }

    int GetRoot() const { return root.load(std::memory_order_relaxed); }
    int GetMode() const { return mode.load(std::memory_order_relaxed); }
    void SetRoot(int pitchClass);
    void SetMode(int m);
    int CurrentPattern() const { return currentPattern.load(std::memory_order_relaxed); }
    int RequestedPattern() const { return requestedPattern.load(std::memory_order_relaxed); }
    // The pattern parameter 1 asks for: floor(3 x v + 0.5) in 0..3; a value that is no number asks
    // for pattern 0.
    static int PatternOfValue(double v);
    // Step index 0..15 of a position in sixteenths; a position that is no number gives -1.
    static int StepOfSixteenths(double sixteenths);
    // The background face's grey of a step in a display row (row 0 at the top).
    static float FaceGrey(int step, int displayRow);
    // The row chosen for a step at the last bar start (-1 for none in the 5-row grid, row - 7 in
    // the 15-row grid).
    float RowChoice(int step) const { return rowChoice[step].load(std::memory_order_relaxed); }
    GridRandom& Random() { return random; }
    const VoderirFrame& StateFrame() const { return state; }
    double DisplayBeats() const { return beats.load(std::memory_order_relaxed); }
    PitchSelector& GetPitchSelector() { return pitchSelector; }
    ModeSelector& GetModeSelector() { return modeSelector; }

protected:
    // Where the transport stands in this frame.
    struct Transport
    {
        double sixteenth; // whole sixteenths since the song start
        bool playing;
        int step;         // 0..15
        int previousStep; // the step before, 0..15
        bool moved;       // a new sixteenth, or the playing flag changed: a step is taken
    };

    // The end of a subclass constructor: the loaded grid is what the first frame plays. Later
    // edits reach the audio side in PostProcess.
    void HandOverGrid();
    // Frame timing, first part: the state frame's information and frame length; all of its notes
    // are dropped when root or mode changed.
    void BeginFrame(const VoderirFrame& input);
    // Frame timing, second part: the requested pattern from parameter 1 and the play head.
    Transport ReadTransport();
    // The frame's transport becomes the previous one.
    void EndFrame(const Transport& t);
    // At step 0: the requested pattern becomes current (parameter 1 follows in PostProcess).
    void StartBar();
    // The row choice of every step of the current pattern: per column, from the lowest set row up,
    // a set row is taken and kept with probability 0.4; the highest set row takes what remains.
    // Steps without a set cell get `none`; a chosen row r is stored as r + offset.
    void ChooseRows(int offset, float none);

    uint8_t AudioCell(int row, int step) const { return audio[CurrentPattern()][row][step]; }
    bool SwitchedOn() const { return processModulations != nullptr && processModulations[kSwitch].Value() != 0.0; }
    float FrameMs() const { return frameMs; }

    // Panel pieces of the subclasses.
    Sprite GridArea(const Sprite& parent);
    Sprite CellSprite(const Sprite& area, int row, int step);
    // The step the panel shows: int(4 x beat position) modulo 16, or -1 while the position is no
    // number.
    int DisplayStep() const;
    void DrawSelectors(const Sprite& parent, MouseState& mouse);
    void DrawMarker(const Sprite& area, int row, int step, bool bright);

    VoderirFrame state;
    // Written at bar starts, read by the panel's markers.
    std::atomic<float> rowChoice[Steps] = {};

private:
    void DrawPatternButtons(const Sprite& parent, MouseState& mouse);
    void PaintTextures();

    Grid edited = {};
    Grid audio = {};
    const int maximumCellValue;
    std::atomic<int> currentPattern { 0 };
    std::atomic<int> requestedPattern { 0 };
    std::atomic<int> writeBack { -1 }; // the pattern PostProcess posts for parameter 1
    std::atomic<int> root { 0 };
    std::atomic<int> mode { major };
    int previousRoot = 0, previousMode = major;
    std::atomic<double> beats { 0.0 };
    std::atomic<bool> playing { false };
    double previousSixteenth = 0.0;
    bool previousPlaying = false;
    int sampleRate = 0;
    float frameMs = 0.0f;
    GridRandom random;

    PitchSelector pitchSelector { *this };
    ModeSelector modeSelector { *this };
    Texture* pitchTexture = nullptr;
    Texture* modeTexture = nullptr;
    Texture* playLine = nullptr;
    Texture* highlight = nullptr;
    Texture* gridBackground = nullptr;
    Texture* cellOne = nullptr;
    Texture* cellHigher = nullptr;
    Texture* pointerMarker = nullptr;
    Texture* brightMarker = nullptr;
    Texture* buttons[Patterns] = {};
};

extern template class AbstractGridModule<4, 15, 16>;
extern template class AbstractGridModule<4, 5, 16>;
