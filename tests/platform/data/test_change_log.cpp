// The change log: what posts and deletes record, merging and undoing.
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Reads every row through TDisplayRecord, so listing the names does not move the current row.
// Record numbers run from 1 to RecordCount.
QStringList Names(TDataSet& dataSet) {
    QStringList names;
    for (int recNo = 1; recNo <= dataSet.RecordCount(); ++recNo) {
        TDisplayRecord shown(dataSet, recNo);
        names << dataSet.FieldByName("NAME")->AsString();
    }
    return names;
}

TEST(ChangeLog, RecordsInsertsModificationsWithOldValuesAndDeletes) {
    auto items = OpenItems();
    items->Edit();
    items->FieldByName("PRICE")->SetAsFloat(13.0);
    items->Post();
    items->Edit(); // a second change of the same row keeps the values as fetched
    items->FieldByName("NAME")->SetAsString("Mallet");
    items->Post();
    items->Append();
    items->FieldByName("ID")->SetAsInteger(4);
    items->FieldByName("NAME")->SetAsString("Nail");
    items->Post();
    // Record 2 is still Saw, because the new row was appended at the end.
    items->SetRecNo(2);
    items->Delete();

    const std::vector<TDeltaRow> rows = items->ChangeRows();
    // Three posts and one delete give three entries, since the two edits of Hammer share one. That
    // entry pairs the values as fetched with the latest ones, leaving out the state in between.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(items->ChangeCount(), 3);
    EXPECT_EQ(rows[0].UpdateKind, TUpdateKind::ukModify);
    EXPECT_EQ(rows[0].OldValues, (TRowData{1, QString("Hammer"), 12.5}));
    EXPECT_EQ(rows[0].NewValues, (TRowData{1, QString("Mallet"), 13.0}));
    EXPECT_EQ(rows[1].UpdateKind, TUpdateKind::ukInsert);
    // PRICE was not set on the new row and is logged as null.
    EXPECT_EQ(rows[1].NewValues, (TRowData{4, QString("Nail"), QVariant()}));
    EXPECT_EQ(rows[2].UpdateKind, TUpdateKind::ukDelete);
    EXPECT_EQ(rows[2].OldValues, (TRowData{2, QString("Saw"), 30.0}));
}

TEST(ChangeLog, AnInsertedRowDeletedAgainLeavesNothing) {
    auto items = OpenItems();
    items->Append();
    items->FieldByName("NAME")->SetAsString("Nail");
    items->Post();
    // The posted row is still the current one, so this deletes Nail. Its insert leaves the log and
    // no delete takes its place, since there is no stored row to remove.
    items->Delete();
    EXPECT_EQ(items->ChangeCount(), 0);
}

TEST(ChangeLog, ModifiedThenDeletedIsADeleteOfTheFetchedValues) {
    auto items = OpenItems();
    items->Edit();
    items->FieldByName("NAME")->SetAsString("Mallet");
    items->Post();
    items->Delete();
    const auto rows = items->ChangeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].UpdateKind, TUpdateKind::ukDelete);
    // The delete carries "Hammer", the name as fetched, and not "Mallet", which exists only in the
    // change log.
    EXPECT_EQ(rows[0].OldValues[1], QVariant(QString("Hammer")));
}

TEST(ChangeLog, CancelledEditsAndUnmodifiedInsertsAreNotLogged) {
    auto items = OpenItems();
    items->Edit();
    items->FieldByName("NAME")->SetAsString("Mallet");
    items->Cancel();
    items->Insert();
    // Moving off an inserted row in which nothing was set drops it instead of posting it, so no
    // blank row remains.
    items->Next();
    EXPECT_EQ(items->ChangeCount(), 0);
    EXPECT_EQ(Names(*items), QStringList({"Hammer", "Saw", "Drill"}));
}

TEST(ChangeLog, MergeAcceptsTheChanges) {
    auto items = OpenItems();
    items->Delete();
    items->MergeChangeLog();
    EXPECT_EQ(items->ChangeCount(), 0);
    // After the merge there is nothing to undo. Hammer stays deleted because the merged rows are
    // the new starting point.
    items->CancelUpdates();
    EXPECT_EQ(Names(*items), QStringList({"Saw", "Drill"}));
}

// Mixes all kinds of change so that positions shift before the undo. The rows go from Nail,
// Hammer, Saw, Drill to Nail, Hammer, Saw, then to Nail, Saw, and end as Nail, Saw, Glue.
TEST(ChangeLog, CancelUpdatesPutsEveryRowBackInItsPlace) {
    auto items = OpenItems();
    items->Insert(); // before Hammer
    items->FieldByName("NAME")->SetAsString("Nail");
    items->Post();
    items->Last();
    items->Delete(); // Drill
    items->SetRecNo(2);
    items->Edit(); // Hammer
    items->FieldByName("NAME")->SetAsString("Mallet");
    items->Post();
    items->Delete(); // Mallet, was Hammer
    items->Append();
    items->FieldByName("NAME")->SetAsString("Glue");
    items->Post();
    EXPECT_EQ(Names(*items), QStringList({"Nail", "Saw", "Glue"}));
    items->CancelUpdates();
    // Both inserts are gone, and the deleted rows return to their own places rather than to the
    // end. Hammer also regains its fetched name, although it was renamed before it was deleted.
    EXPECT_EQ(Names(*items), QStringList({"Hammer", "Saw", "Drill"}));
    EXPECT_EQ(items->ChangeCount(), 0);
}

TEST(ChangeLog, RefreshIsRefusedWhileChangesArePending) {
    auto items = OpenItems();
    items->Delete();
    // A refresh fetches the rows anew, which would lose the pending delete, so it raises instead.
    EXPECT_THROW(items->Refresh(), EDatabaseError);
}

} // namespace

namespace {

// A row is new until the log that holds its insert is merged: being inserted, posted, edited again.
TEST(ChangeLog, RecordInsertedTellsANewRowFromAStoredOne) {
    auto items = OpenItems();
    EXPECT_FALSE(items->RecordInserted()) << "a fetched row";
    items->Edit();
    items->FieldByName("PRICE")->SetAsFloat(13.0);
    EXPECT_FALSE(items->RecordInserted()) << "a fetched row being edited";
    items->Post();
    EXPECT_FALSE(items->RecordInserted()) << "a fetched row modified";
    items->Append();
    // Already true before the post, when the row is not yet in the log.
    EXPECT_TRUE(items->RecordInserted()) << "being inserted";
    items->FieldByName("ID")->SetAsInteger(4);
    items->Post();
    EXPECT_TRUE(items->RecordInserted()) << "posted, not merged";
    // The row is now in an ordinary edit, so the dataset's state alone could not tell that it is
    // new; the logged insert does.
    items->Edit();
    EXPECT_TRUE(items->RecordInserted()) << "edited again before it was stored";
    // Cancels just the second edit. The posted insert stays in the log until the merge, which
    // turns the row into a stored one.
    items->Cancel();
    items->MergeChangeLog();
    EXPECT_FALSE(items->RecordInserted()) << "stored";
}

} // namespace
