// The packed rows of a record store: every value comes out exactly as it went in (type included),
// whatever column it is in and however the rows are inserted, changed, removed or narrowed.
#include "data/PackedRows.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Equal and of the same type: what a dataset gave its fields before the rows were packed.
void ExpectSame(const TRowData& actual, const TRowData& expected, const std::string& where) {
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(actual[c].typeId(), expected[c].typeId()) << where << " column " << c;
        EXPECT_EQ(actual[c].isValid(), expected[c].isValid()) << where << " column " << c;
        EXPECT_EQ(actual[c], expected[c]) << where << " column " << c;
        if (expected[c].typeId() == QMetaType::QString) {
            EXPECT_EQ(actual[c].toString().isNull(), expected[c].toString().isNull())
                << where << " column " << c;
        }
        if (expected[c].typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(actual[c].toDateTime().timeSpec(), expected[c].toDateTime().timeSpec()) << where;
        }
    }
}

void ExpectRows(const TPackedRows& packed, const std::vector<TRowData>& rows, const std::string& where) {
    ASSERT_EQ(packed.size(), rows.size()) << where;
    for (size_t r = 0; r < rows.size(); ++r)
        ExpectSame(packed.Row(r), rows[r], where + " row " + std::to_string(r));
}

// Columns: integers with a null, numbers, local and UTC date-times, texts (null, empty, repeated),
// a column of nulls only, one that mixes types, and one of other types (bool, bytes, qint64).
std::vector<TRowData> Rows() {
    const QDateTime local(QDate(2024, 3, 31), QTime(1, 59, 59, 999));
    const QDateTime utc(QDate(1999, 12, 31), QTime(23, 0), Qt::UTC);
    return {
        {1, 2.5, local, QString("GENDATA"), QVariant(), 7, true},
        {QVariant(), -0.0, utc, QString(), QVariant(), QString("seven"), QByteArray("\0x", 2)},
        {-2147483647 - 1, 1e300, QVariant(), QString(""), QVariant(), 7.5, QVariant(qint64(1) << 40)},
        {42, QVariant(), local.addMSecs(1), QString("GENDATA"), QVariant(), QVariant(), QVariant()},
    };
}

TEST(PackedRows, GiveBackEveryValueWithItsType) {
    TPackedRows packed;
    packed.Load(Rows());
    ExpectRows(packed, Rows(), "loaded");
    EXPECT_EQ(packed.Value(2, 1), QVariant(1e300));
    EXPECT_FALSE(packed.Value(3, 4).isValid());
}

TEST(PackedRows, KeepValuesThroughInsertsChangesRemovalsAndNarrowing) {
    TPackedRows packed;
    std::vector<TRowData> rows = Rows();
    packed.Load(Rows());
    // A value of another type than its column's (a text into integers, a date into the nulls-only
    // column) and nulls where there were values.
    const TRowData odd = {QString("x"), QVariant(), QVariant(), 5, QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                          QVariant(),   1};
    packed.Insert(1, odd);
    rows.insert(rows.begin() + 1, odd);
    ExpectRows(packed, rows, "inserted");
    const TRowData changed = {9, 3.25, QVariant(), QString("GENDATA"), QVariant(), QString("eight"), false};
    packed.Set(3, changed);
    rows[3] = changed;
    ExpectRows(packed, rows, "changed");
    packed.Erase(0);
    rows.erase(rows.begin());
    ExpectRows(packed, rows, "removed");
    packed.Keep({true, false, true, true});
    rows.erase(rows.begin() + 1);
    ExpectRows(packed, rows, "narrowed");
    packed.Clear();
    EXPECT_TRUE(packed.empty());
    packed.Insert(0, odd); // an empty store takes the width of its first row
    ExpectRows(packed, {odd}, "into an empty store");
}

} // namespace
