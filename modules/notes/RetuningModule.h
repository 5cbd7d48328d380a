#pragma once
// Retunes the notes of the frame: by default a ring of n equal steps of the octave (6 to 18) from a
// key centre, each step with its own fine offset of up to one step either way and its own on
// switch (notes on a switched-off step are dropped). Once a Scala scale or keyboard mapping is
// loaded, or a patch holds one, the embedded MicrotonalModule takes over processing, panel and
// state for good.

#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/MicrotonalModule.h"
#include "modules/notes/VoiceIdMap.h"

#include <array>
#include <atomic>
#include <cmath>
#include <string>

class RetuningModule : public VoderirModule
{
public:
    static constexpr int kDegrees = 20;
    static constexpr int kFewestNotes = 6, kMostNotes = 18;
    static constexpr int kLowestCentre = 28, kHighestCentre = 92;
    static constexpr float kSpan = 12.0f;
    static constexpr int kOldestTakenAge = 9;
    static constexpr int kBrowseCommand = 8;
    static constexpr const char* kBrowsePattern = "*.scl,*.kbm";

    struct RootSelector : SlotMachineSelector
    {
        explicit RootSelector(RetuningModule& m) : module(m) {}
        int GetNumItems() override { return kHighestCentre - kLowestCentre + 1; }
        std::string GetItemName(int i) override;
        void DoAction(int i) override;
        int SelectedIndex() override { return module.GetKeyCentre() - kLowestCentre; }
        RetuningModule& module;
    };
    struct NumNotesInScaleSelector : SlotMachineSelector
    {
        explicit NumNotesInScaleSelector(RetuningModule& m) : module(m) {}
        int GetNumItems() override { return kMostNotes - kFewestNotes + 1; }
        std::string GetItemName(int i) override { return std::to_string(i + kFewestNotes); }
        void DoAction(int i) override;
        int SelectedIndex() override { return module.GetNotesInScale() - kFewestNotes; }
        RetuningModule& module;
    };

    // The retuning map of n steps from key centre k, with the degrees' values and on flags as a
    // table held them when the map was made (once per frame: evaluating a descriptor is not free).
    struct RingMap
    {
        RingMap(const ModulationDesc* degrees, int notesInScale, int keyCentre);
        double values[kDegrees] = {};
        bool on[kDegrees] = {};
        int n;
        int k;
        double T(double p) const;       // p a whole pitch
        double Retune(double x) const;  // NaN for a pitch that is no usable number
        int Degree(double x) const;     // -1 for a pitch that is no usable number
        bool On(int d) const { return d >= 0 && d < kDegrees && on[d]; }
        // For the re-voicing scheme.
        double Note(int note) const { return std::floor(Retune(note) + 0.5); }
        float Pitch(float p) const { return float(Retune(p)); }
        bool Sounds(const VoderirFrame::Voice& in) const { return On(Degree(in.Pitch())); }
    };

    // The value and on flag a drag of degree i's marker to (x, y), fractions of the ring area, gives.
    static void RingDrag(float x, float y, int i, int n, double& value, bool& on);

    RetuningModule(ModuleAPI& api, const LoadData& data);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    std::string LoadResource(const std::string& path) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    bool IsMicrotonal() const { return microtonal.IsActive(); }
    MicrotonalModule& Microtonal() { return microtonal; }
    int GetNotesInScale() const { return notesInScale.load(std::memory_order_relaxed); }
    int GetKeyCentre() const { return keyCentre.load(std::memory_order_relaxed); }
    bool DegreeSounds(int d) const { return d >= 0 && d < kDegrees && sounding[size_t(d)].load(std::memory_order_relaxed); }
    // The label of degree i's marker: "x" off, the pitch class with 12 steps, else its cents.
    std::string DegreeLabel(int i) const;
    RootSelector& Root() { return rootSelector; }
    NumNotesInScaleSelector& NotesInScale() { return countSelector; }
    const VoderirFrame& StateFrame() const { return state; }

private:
    void ResetDegrees(bool on);
    void SetDegree(int i, double value, bool on);
    void RedrawDegrees();
    void DrawRing(const Sprite& parent, MouseState& mouse);

    VoderirFrame state;
    FrameVoiceIdMap voiceMap; // state id -> input id
    MicrotonalModule microtonal;
    std::atomic<int> notesInScale { 12 };
    std::atomic<int> keyCentre { 40 };
    int selected = -1;
    std::array<std::atomic<bool>, kDegrees> sounding {};
    Texture* buttonTexture = nullptr;
    Texture* rootTexture = nullptr;
    Texture* countTexture = nullptr;
    RootSelector rootSelector { *this };
    NumNotesInScaleSelector countSelector { *this };
};
