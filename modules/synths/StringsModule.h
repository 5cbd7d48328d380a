#pragma once
// The Test synth: plays every note as a pad from looping wavetables through a saturating ladder
// filter, following pressure (level), brightness (cutoff) and glide (pitch) in the plainest way,
// so that a player can check how instruments respond to the four expression dimensions.

#include "modules/synths/BaseMOD.h"
#include "modules/synths/Decimator.h"
#include "modules/synths/VALadderFilter.h"

#include <memory>
#include <string>

class StringsModule : public BaseMOD
{
public:
    static constexpr int kLowestTableNote = 28, kHighestTableNote = 91;
    static constexpr int kNumTables = kHighestTableNote - kLowestTableNote + 1;
    static constexpr int kTableSize = 1 << 18;
    static constexpr int kOversampling = 4;
    static constexpr int kRightOffset = 100000; // the right channel reads this far ahead
    static constexpr double kStartPhase = 1330.0;
    static constexpr double kFallbackRate = 44100.0; // the engine has not been prepared yet

    static const char* const kHeading;
    static const char* const kSentences[4];

    class PadVoice : public GeneratorVoice
    {
    public:
        PadVoice(const StringsModule& owner, const VoderirFrame::Voice& voice);

        void UpdateExpression(const VoderirFrame::Voice& voice, float strike, float pressure, float brightness,
                              float glide) override;
        StereoSample TickSample(double frequency, double amplitude) override;
        void Render(const VoderirFrame::Voice* voice, const StereoBlock& input, StereoBlock& output,
                    const float* level, const float* cutoff, int n) override;

        int GetTableNote() const { return tableNote; }
        double GetRate() const { return rate; }
        const VALadderFilter& GetLadder(int channel) const { return ladders[channel]; }

    private:
        void FilterChannel(int channel, const float* in, float* out, double hz, const float* cutoff, int n);
        // The note-start fade, carried on into the following frames until it is complete.
        void Fade(StereoBlock& output, int count);

        const StringsModule& module;
        Decimator decimators[2];
        VALadderFilter ladders[2];
        double phase = kStartPhase;
        int tableNote;
        double rate = 1.0;
        int fadeLength = 0;   // samples of the note-start fade
        int fadePosition = 0; // samples of it already applied
    };

    explicit StringsModule(ModuleAPI& api);
    ~StringsModule() override;

    void PaintBackground(const std::string& title) override;
    GeneratorVoice* CreateVoice(const VoderirFrame::Voice& voice, void* storage) override;

    // The table of a note (clamped to the tables' notes) and the rate the tables were built for.
    const double* Table(int note) const;
    double GetTableRate() const { return tableRate; }

private:
    std::unique_ptr<double[]> tables; // kNumTables x kTableSize
    double tableRate;
};
