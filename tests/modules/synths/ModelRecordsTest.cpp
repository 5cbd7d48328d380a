// The model record reader on hand-made records: planes raw and keyframed, each type's body, the
// slots records fill, the empty-partial fill and data cut off at every byte.
#include "modules/synths/ModelRecordsFixture.h"

#include "modules/framework/NoteConversions.h"
#include "modules/synths/InstrumentModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
using Slot = InstrumentModel::Slot;

// Writes record bytes by hand, parses them and checks single cells of the slots they land in. A
// record is a four-byte header and a body whose sequence of planes and tables depends on the type;
// no field gives its total length, so the reader finds the next header only by consuming each body
// exactly. Several tests therefore place another record with known values behind the one they
// study. A body is written column after column, while a slot's plane is stored row after row,
// always 128 columns wide.
std::unique_ptr<InstrumentModel> Parse(const ModelRecordWriter& w, int expectedRecords)
{
    auto model = std::make_unique<InstrumentModel>();
    EXPECT_EQ(ParseModelRecords(w.bytes.data(), w.bytes.size(), *model), expectedRecords);
    return model;
}

// Row 2, column 1 is element 2 * 128 + 1 = 257, however few columns the record had.
int At(const std::array<uint8_t, 1024 * 128>& plane, int row, int column)
{
    return plane[size_t(row) * 128 + size_t(column)];
}

std::vector<int> Column(const std::array<uint8_t, 1024 * 128>& plane, int column, int rows)
{
    std::vector<int> v;
    for (int r = 0; r < rows; ++r)
        v.push_back(At(plane, r, column));
    return v;
}

// 20000 Hz over note 96's frequency: the highest partial the fill reaches.
constexpr int kNote = 96;
// The cast rounds down, so this is the last column k for which k times the note's frequency stays
// within 20 kHz.
const int kHighest = int(20000.0 / PitchToHz(kNote)); // 19
}

// The first plane is two columns and six rows larger than a slot's 128 by 1024. The surplus bytes
// have to be read past without being stored, or everything after them shifts.
TEST(ModelRecords, RawPlanesDropRowsAndColumnsPastTheirSizeAndStayAligned)
{
    ModelRecordWriter w;
    w.Header(kNote, 0, 1, false);
    // 130 columns of 1030 rows: column c row r holds (c + r) % 200 + 1, so nothing is empty.
    w.RawPlane(130, 1030, [](int c, int r) { return (c + r) % 200 + 1; });
    w.Int16Table(2, 3, [](int c, int r) { return c * 10 + r; }); // read and dropped
    w.Header(kNote - 1, 2, 1, false);
    w.RawPlane(1, 2, [](int, int r) { return 7 + r; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    const auto model = Parse(w, 2);

    const Slot* slot = model->Find(0, kNote);
    ASSERT_NE(slot, nullptr);
    // If the six extra rows of a column were not skipped, column 1 row 0 would show column 0's row
    // 1024, which is 1024 % 200 + 1 = 25, instead of 2.
    for (int c : { 0, 1, 64, 127 })
        for (int r : { 0, 599, 1023 })
            EXPECT_EQ(At(slot->amplitude, r, c), (c + r) % 200 + 1) << c << " " << r;
    for (int16_t v : slot->curve)
        ASSERT_EQ(v, 0) << "a type 1 table is dropped";
    const Slot* next = model->Find(2, kNote - 1);
    ASSERT_NE(next, nullptr) << "the second record is read where the first one ends";
    EXPECT_EQ(At(next->amplitude, 0, 0), 7);
    EXPECT_EQ(At(next->amplitude, 1, 0), 8);
    EXPECT_EQ(model->FilledSlots(), 2);
}

TEST(ModelRecords, KeyframedColumnsRampBetweenKeyframesAndEndAtTheLast)
{
    struct Case
    {
        const char* name;
        int rows;
        std::vector<std::pair<int, int>> keys;
        std::vector<int> expected; // the first rows of the column
    };
    // In the first case row 5 is 50 + (20 - 50) / 4 = 42.5 and is expected as 42. In the second,
    // the zero at row 2 is passed over, so the ramp runs from 10 to 30 in steps of 5. In the last
    // two, a keyframe that falls outside draws no ramp towards itself either: the rows after the
    // first stay 0.
    const Case cases[] = {
        { "ramp from v[0], linear between, 0 after the last", 12, { { 0, 10 }, { 4, 50 }, { 8, 20 } },
          { 10, 20, 30, 40, 50, 42, 35, 27, 20, 0, 0, 0 } },
        { "zero keyframes are invisible", 8, { { 0, 10 }, { 2, 0 }, { 4, 30 } }, { 10, 15, 20, 25, 30, 0, 0, 0 } },
        { "a column without a keyframe at 0 ramps up from 0", 6, { { 3, 30 } }, { 0, 10, 20, 30, 0, 0 } },
        { "values are truncated", 4, { { 0, 10 }, { 2, 1 } }, { 10, 5, 1, 0 } },
        { "keyframes from 1024 on are dropped", 4, { { 0, 9 }, { 1024, 50 }, { 60000, 50 } }, { 9, 0, 0, 0 } },
        { "keyframes at or past the row count stop nothing", 4, { { 0, 8 }, { 6, 40 } }, { 8, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModelRecordWriter w;
        w.Header(kNote, 1, 1, true);
        // Column 0 holds a lone 200, so the column under test is column 1 and its keyframe list
        // has to be found behind another one.
        w.KeyframedPlane(c.rows, { { { 0, 200 } }, c.keys });
        w.Int16Table(0, 0, [](int, int) { return 0; });
        const auto model = Parse(w, 1);
        ASSERT_NE(model->Find(1, kNote), nullptr);
        EXPECT_EQ(Column(model->Find(1, kNote)->amplitude, 1, int(c.expected.size())), c.expected);
    }

    // Rows past 1024 are read and dropped: a keyframe at 1023 counts, the next record follows.
    ModelRecordWriter w;
    w.Header(kNote, 1, 1, true);
    w.KeyframedPlane(1500, { { { 1000, 100 }, { 1023, 40 }, { 1200, 90 } } });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    w.Header(kNote, 2, 1, true);
    w.KeyframedPlane(1, { { { 0, 33 } } });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    const auto model = Parse(w, 2);
    const Slot* slot = model->Find(1, kNote);
    // Halfway up the ramp from 0 at row 0 to 100 at row 1000.
    EXPECT_EQ(At(slot->amplitude, 500, 0), 50);
    EXPECT_EQ(At(slot->amplitude, 1000, 0), 100);
    EXPECT_EQ(At(slot->amplitude, 1023, 0), 40);
    EXPECT_EQ(At(model->Find(2, kNote)->amplitude, 0, 0), 33);
}

TEST(ModelRecords, EachTypeReadsItsBody)
{
    // The inner lambda captures base by value because it outlives the outer call. Values are base
    // + column + row, so base 10 at row 2, column 1 gives 13.
    auto plane = [](int base) { return [base](int c, int r) { return base + c + r; }; };
    ModelRecordWriter w;
    // Type 0: amplitude, a dropped table, second plane.
    w.Header(kNote, 0, 0, false);
    w.RawPlane(2, 3, plane(10));
    w.Int16Table(1, 2, [](int, int r) { return 500 + r; });
    w.RawPlane(2, 3, plane(100));
    // Type 2: amplitude, second plane, a table whose rows fill the curve (the last column wins).
    w.Header(kNote, 1, 2, false);
    w.RawPlane(2, 3, plane(20));
    w.RawPlane(2, 3, plane(120));
    // Column 1 is written after column 0 and overwrites its ones. The negative values travel as
    // 16-bit words (-300 as 65236) and must come back signed; with three rows, curve[3] stays 0.
    w.Int16Table(2, 3, [](int c, int r) { return c == 0 ? 1 : -300 + r; });
    // Type 3: amplitude, a byte table that is skipped, second plane.
    w.Header(kNote, 2, 3, false);
    w.RawPlane(2, 3, plane(30));
    // Were this table taken for the second plane, row 0 of column 1 would read 251 instead of 131.
    w.RawPlane(3, 5, plane(250)); // the skipped table has the same shape as a raw plane
    w.RawPlane(2, 3, plane(130));
    // Type 4 for note 60: band envelopes by Bark band, block b holding b + 1 (second: b + 101).
    w.Header(60, 1, 4, false);
    // This body carries no column or row counts: it is two runs of 26 * 1024 bytes, 53248 in all,
    // each band's 1024 rows together.
    for (int b = 0; b < 26; ++b)
        for (int r = 0; r < 1024; ++r)
            w.Byte(b + 1);
    for (int b = 0; b < 26; ++b)
        for (int r = 0; r < 1024; ++r)
            w.Byte(b + 101);
    // Type 5 has no body: the next record follows its header.
    w.Header(61, 0, 5, false);
    w.Header(62, 0, 1, false);
    w.RawPlane(1, 1, [](int, int) { return 77; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    const auto model = Parse(w, 6);

    const Slot* t0 = model->Find(0, kNote);
    EXPECT_EQ(At(t0->amplitude, 2, 1), 13);
    EXPECT_EQ(At(t0->second, 2, 1), 103);
    EXPECT_EQ(t0->curve[0], 0);
    const Slot* t2 = model->Find(1, kNote);
    EXPECT_EQ(At(t2->amplitude, 1, 1), 22);
    EXPECT_EQ(At(t2->second, 1, 1), 122);
    EXPECT_EQ((std::vector<int> { t2->curve[0], t2->curve[1], t2->curve[2], t2->curve[3] }),
              (std::vector<int> { -300, -299, -298, 0 }));
    const Slot* t3 = model->Find(2, kNote);
    EXPECT_EQ(At(t3->amplitude, 0, 1), 31);
    EXPECT_EQ(At(t3->second, 0, 1), 131);

    const Slot* t4 = model->Find(1, 60);
    const double f = PitchToHz(60);
    int lastBandColumn = 0;
    // Column k stands for the frequency k * f and takes the envelope of the band that frequency
    // falls in, so neighbouring columns can share a band.
    for (int k = 0; k < 128 && HzToBark(float(k * f)) <= 25; ++k)
    {
        lastBandColumn = k;
        for (int r : { 0, 599, 1023 })
        {
            ASSERT_EQ(At(t4->amplitude, r, k), HzToBark(float(k * f)) + 1) << k;
            ASSERT_EQ(At(t4->second, r, k), HzToBark(float(k * f)) + 101) << k;
        }
    }
    EXPECT_GT(lastBandColumn, 80);
    // Keeps lastBandColumn + 1 a column of the same row; at 127 the check below would read column
    // 0 of the next row.
    EXPECT_LT(lastBandColumn, 127);
    EXPECT_EQ(At(t4->second, 0, lastBandColumn + 1), 0) << "the first column above band 25 ends the filling";

    const Slot* t5 = model->Find(0, 61);
    ASSERT_NE(t5, nullptr);
    for (uint8_t b : t5->amplitude)
        ASSERT_EQ(b, 0) << "zeroed storage";
    EXPECT_EQ(At(model->Find(0, 62)->amplitude, 0, 0), 77);
}

TEST(ModelRecords, SlotsFollowBankAndNoteAndTheLaterRecordWins)
{
    ModelRecordWriter w;
    w.Header(kNote, 1, 1, false);
    w.RawPlane(1, 1, [](int, int) { return 11; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    w.Header(kNote, 4, 1, false); // bank 4 is slot 1: replaces the first
    // Column 0 is zero where the replaced record wrote 11, so storage that was reused without
    // clearing would show.
    w.RawPlane(2, 1, [](int c, int) { return c == 0 ? 0 : 22; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    w.Header(128, 0, 1, false); // read as usual and dropped
    w.RawPlane(1, 1, [](int, int) { return 33; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    // A header without a body and with a note past 127: it still counts as one of the five records
    // but fills no slot.
    w.Header(255, 2, 7, false);
    w.Header(30, 2, 1, false);
    w.RawPlane(1, 1, [](int, int) { return 44; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    const auto model = Parse(w, 5);
    EXPECT_EQ(model->FilledSlots(), 2);
    EXPECT_EQ(At(model->Find(1, kNote)->amplitude, 0, 0), 0) << "fresh storage for the later record";
    EXPECT_EQ(At(model->Find(1, kNote)->amplitude, 0, 1), 22);
    EXPECT_EQ(At(model->Find(2, 30)->amplitude, 0, 0), 44);
}

// Silent means zero in all of rows 0 to 599. Such a column receives those 600 rows, and no later
// ones, from the nearest sounding column below it, up to column kHighest.
TEST(ModelRecords, ASilentPartialTakesTheNearestLowerOneThatSounds)
{
    ModelRecordWriter w;
    // Column 0 sounds, 1 and 2 are silent, 3 sounds, 4 sounds only from row 600 on, 5 and up silent.
    w.Header(kNote, 0, 1, false);
    // Columns 0 and 3 use different value ranges, 5 to 7 and 50 to 56, so a copied column shows
    // which one it came from.
    w.RawPlane(5, 700, [](int c, int r) {
        if (c == 0)
            return 5 + r % 3;
        if (c == 3)
            return 50 + r % 7;
        return c == 4 && r >= 600 ? 99 : 0;
    });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    // A record whose column 0 is silent too: the silent partials stay silent.
    w.Header(kNote, 1, 1, false);
    // Columns 0 and 1 have no sounding column below them and stay zero; column 3 takes column 2.
    w.RawPlane(4, 600, [](int c, int r) { return c == 2 ? 9 + r % 2 : 0; });
    w.Int16Table(0, 0, [](int, int) { return 0; });
    const auto model = Parse(w, 2);

    const auto& a = model->Find(0, kNote)->amplitude;
    EXPECT_EQ(Column(a, 1, 600), Column(a, 0, 600));
    EXPECT_EQ(Column(a, 2, 600), Column(a, 0, 600));
    EXPECT_EQ(Column(a, 4, 600), Column(a, 3, 600)) << "rows from 600 on do not count";
    EXPECT_EQ(At(a, 650, 4), 99) << "and are not overwritten";
    EXPECT_EQ(Column(a, kHighest, 600), Column(a, 3, 600));
    EXPECT_EQ(At(a, 0, kHighest + 1), 0) << "partials above 20 kHz stay silent";

    const auto& b = model->Find(1, kNote)->amplitude;
    EXPECT_EQ(At(b, 0, 1), 0);
    EXPECT_EQ(Column(b, 3, 600), Column(b, 2, 600));
}

TEST(ModelRecords, DataCutAtAnyByteEndsTheParseWithWhatWasRead)
{
    ModelRecordWriter w;
    // Byte offsets just past each record: 25, 50 and 53302.
    std::vector<size_t> ends;
    w.Header(40, 0, 0, false);
    w.RawPlane(2, 3, [](int c, int r) { return 1 + c + r; });
    w.Int16Table(1, 2, [](int, int r) { return r; });
    w.RawPlane(1, 2, [](int, int r) { return 3 + r; });
    ends.push_back(w.bytes.size());
    w.Header(41, 1, 1, true);
    w.KeyframedPlane(5, { { { 0, 10 }, { 4, 30 } }, { { 2, 7 } } });
    w.Int16Table(1, 1, [](int, int) { return 5; });
    ends.push_back(w.bytes.size());
    w.Header(42, 2, 4, false);
    // 1024 is not a multiple of 251, so consecutive bands start on different values (0, then 20)
    // and a shifted read would not match.
    for (int i = 0; i < 2 * 26 * 1024; ++i)
        w.Byte(i % 251);
    ends.push_back(w.bytes.size());
    const auto full = Parse(w, 3);

    // Every cut inside the first two records, and a stride through the long third one.
    for (size_t cut = 0; cut < w.bytes.size(); cut += cut < ends[1] + 8 ? 1 : 997)
    {
        SCOPED_TRACE(cut);
        InstrumentModel model;
        // Counts the records that end at or before the cut: 24 bytes give 0, 25 give 1. A record
        // that is cut short must not be counted.
        const int whole = int(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        ASSERT_EQ(ParseModelRecords(w.bytes.data(), cut, model), whole);
        const int notes[3] = { 40, 41, 42 };
        for (int k = 0; k < whole; ++k)
        {
            // The records use banks 0, 1 and 2 in order, so k serves as both record number and
            // bank.
            const Slot* s = model.Find(k, notes[k]);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->amplitude, full->Find(k, notes[k])->amplitude);
            ASSERT_EQ(s->second, full->Find(k, notes[k])->second);
        }
    }
    InstrumentModel none;
    // A null pointer must yield no records even when the size claims 100 bytes.
    EXPECT_EQ(ParseModelRecords(nullptr, 100, none), 0);
    EXPECT_EQ(none.FilledSlots(), 0);
}
