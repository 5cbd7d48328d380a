// The instrument models compiled into the program: all eight parse into the slots they were
// made with, every key sounds at a note of its range, the Bassoon plays its one layer at every
// pressure, and the kept data is the model tool's: a Clarinet note rendered again and measured
// the same way gives the stored slot within one code per byte (skipped without fluidsynth).
#include "modules/synths/ModelRecordsFixture.h"
#include "modules/synths/SynthHostAPI.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/LoadData.h"
#include "modules/synths/BuiltInInstrumentModels.h"
#include "modules/synths/ROAM2Module.h"
#include "modules/synths/RecordingGeneratorVoice.h"
#include "resources/tools/InstrumentModelAnalysis.h"
#include "support/FluidsynthRender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace built_in_models
{
struct KeyModel
{
    const char* key;
    int slots;
    int firstNote, lastNote;
    std::vector<int> banks;
};
const KeyModel kKeyModels[] = {
    { "Sax", 102, 36, 69, { 0, 1, 2 } },       { "Trombone", 111, 34, 70, { 0, 1, 2 } },
    { "French Horn", 129, 35, 77, { 0, 1, 2 } }, { "Clarinet", 135, 50, 94, { 0, 1, 2 } },
    { "Bassoon", 44, 34, 77, { 1 } },           { "Cello", 123, 36, 76, { 0, 1, 2 } },
    { "E-Piano", 207, 28, 96, { 0, 1, 2 } },    { "Piano", 207, 28, 96, { 0, 1, 2 } },
};

// The peak of one channel over frames 20..60 of a note at a pressure.
float Peak(const std::string& key, int note, double pressure)
{
    SynthHostAPI api;
    ROAM2Module module(api, key, LoadData {});
    ModulationDesc d;
    d.SetValue(pressure);
    api.edit[BaseMOD::kPressure] = d;
    Publish(api);
    module.SetSampleRate(false, 44100, 128);
    FrameSource source;
    source.Start(1, float(note));
    float peak = 0.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        SignalBuffer buffer(128);
        module.ProcessAudio(buffer, &source.frame);
        source.Age();
        if (frame >= 20)
            for (int i = 0; i < 128; ++i)
                peak = std::max(peak, std::abs(buffer.AsStereo()->left[i]));
    }
    return peak;
}

TEST(BuiltInModels, EveryKeysModelParsesIntoItsSlotsAndSoundsInItsRange)
{
    for (const KeyModel& k : kKeyModels)
    {
        SCOPED_TRACE(k.key);
        const auto model = BuiltInInstrumentModel(ROAM2Module::ModelResourceFor(k.key));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->FilledSlots(), k.slots);
        for (int bank = 0; bank < 3; ++bank)
            for (int note = 0; note < 128; ++note)
            {
                const bool stored = note >= k.firstNote && note <= k.lastNote
                                    && std::find(k.banks.begin(), k.banks.end(), bank) != k.banks.end();
                ASSERT_EQ(model->Find(bank, note) != nullptr, stored) << bank << " " << note;
            }
        EXPECT_GT(Peak(k.key, (k.firstNote + k.lastNote) / 2, 0.6), 0.002f);
    }
    // The one Bassoon layer is read at every pressure.
    for (double pressure : { 0.0, 0.3, 0.5, 1.0 })
    {
        SynthHostAPI api;
        ROAM2Module bassoon(api, "Bassoon", LoadData {});
        ModulationDesc d;
        d.SetValue(pressure);
        api.edit[BaseMOD::kPressure] = d;
        Publish(api);
        bassoon.SetSampleRate(false, 44100, 128);
        VoderirFrame::Voice v(1, 50, 100.0f, 50.0f, false, 0);
        v.age = 40;
        ROAM2Module::ROAMVoice voice(bassoon, v);
        StereoBlock out {};
        out.count = 128;
        float level[128], cutoff[128] = {};
        std::fill(std::begin(level), std::end(level), 1.0f);
        voice.Render(&v, out, out, level, cutoff, 128);
        const InstrumentModel::Slot* slot = bassoon.GetModel().Find(1, 50);
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(std::equal(voice.GetLayerRow(), voice.GetLayerRow() + 128, slot->amplitude.data() + 21 * 128))
            << pressure;
    }
    EXPECT_EQ(BuiltInInstrumentModel("clarinetsustain.roam").get(), BuiltInInstrumentModel("clarinetsustain.roam").get())
        << "one parse while a module holds it";
    EXPECT_EQ(BuiltInInstrumentModel("nothing.roam")->FilledSlots(), 0);
}

TEST(BuiltInModels, AClarinetNoteRenderedAgainMatchesItsStoredSlot)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is missing";
    namespace im = instrument_models;
    // The tool's run of the Clarinet's middle layer, rendered again; its note 62 measured.
    constexpr int kNote = 62, kBank = 1;
    const im::ModelSpec& clarinet = im::kModels[3];
    ASSERT_STREQ(clarinet.name, "clarinetsustain");
    const std::vector<float> mono = RenderWithFluidsynth(
        im::RunNotes(clarinet.firstNote, clarinet.lastNote, im::kVelocities[kBank]), clarinet.program, im::kRate);
    ASSERT_FALSE(mono.empty());
    const int index = kNote - clarinet.firstNote;
    const std::vector<uint8_t> plane = im::MeasureNote(mono, im::SoundingOnset(mono, index), kNote);
    // Read back as a record, so that its silent partials are filled as the stored ones were.
    ModelRecordWriter record;
    record.StoredRecord(kNote, kBank, im::kRows, [&](int k, int r) { return plane[size_t(r) * im::kColumns + size_t(k)]; });
    InstrumentModel again;
    ASSERT_EQ(ParseModelRecords(record.bytes.data(), record.bytes.size(), again), 1);
    const auto& measured = again.Find(kBank, kNote)->amplitude;
    const auto model = BuiltInInstrumentModel("clarinetsustain.roam");
    const InstrumentModel::Slot* slot = model->Find(kBank, kNote);
    ASSERT_NE(slot, nullptr);
    int worst = 0, sounding = 0;
    for (int r = 0; r < im::kRows; ++r)
        for (int k = 0; k < im::kColumns; ++k)
        {
            const int stored = slot->amplitude[size_t(r) * im::kColumns + size_t(k)];
            worst = std::max(worst, std::abs(stored - int(measured[size_t(r) * im::kColumns + size_t(k)])));
            sounding += stored > 100 ? 1 : 0;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(sounding, 600 * 5) << "the note sounds in the stored rows";
}
}
