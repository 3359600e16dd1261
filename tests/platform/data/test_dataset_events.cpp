// The order of dataset events for each operation, as a table of (set-up, operation, events).
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using TStep = std::function<void(TItemsWithCalc&)>;
using TNames = std::vector<std::string>;

// One row of the table. Expected is compared as a whole, so a missing, extra or misplaced event
// fails the case, and an empty list means that the operation must raise nothing.
struct TEventCase {
    // Also becomes the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* Name;
    TStep Setup; // runs on the open items, current row 1, before the log starts
    TStep Operation;
    TNames Expected;
};

void Nothing(TItemsWithCalc&) {}
// Leaves a changed but unposted edit on row 1, for the cases that post it, cancel it or force it
// out by inserting. The events it raises itself are cleared before the operation runs.
void EditName(TItemsWithCalc& t) {
    t.DataSet->Edit();
    t.Name->SetAsString("Mallet");
}

// A move to another row gives BeforeScroll, OnCalcFields, AfterScroll, while PriorAtBof and
// LocateNotFound stop after BeforeScroll because the row stays. Operations that imply another one
// list its events first: InsertPostsPendingEdit starts with the three of Post, and
// UnmodifiedInsertCancelledByNext has the five of CancelInsert followed by the three of Next.
const TEventCase kCases[] = {
    {"Open",
     [](TItemsWithCalc& t) {
         // The test body has already opened the dataset, so it has to be closed again before an
         // Open can be measured.
         t.DataSet->Close();
         t.DataSet->SetData(ItemColumns(), ItemRows());
     },
     [](TItemsWithCalc& t) { t.DataSet->Open(); },
     {"BeforeOpen", "OnCalcFields", "AfterOpen", "AfterScroll"}},
    {"OpenEmpty",
     [](TItemsWithCalc& t) {
         // With no rows there is nothing to calculate or scroll to, so this case lacks the
         // OnCalcFields and AfterScroll of the case above.
         t.DataSet->Close();
         t.DataSet->SetData(ItemColumns(), {});
     },
     [](TItemsWithCalc& t) { t.DataSet->Open(); },
     {"BeforeOpen", "AfterOpen"}},
    {"Close", Nothing, [](TItemsWithCalc& t) { t.DataSet->Close(); }, {"BeforeClose", "AfterClose"}},
    {"Next",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Next(); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
    {"NextOnLastRowSetsEof",
     [](TItemsWithCalc& t) { t.DataSet->SetRecNo(3); },
     [](TItemsWithCalc& t) { t.DataSet->Next(); },
     {"BeforeScroll", "AfterScroll"}},
    {"NextAtEof",
     [](TItemsWithCalc& t) {
         // Last followed by Next makes sure that Eof is set already, so one more Next changes
         // nothing and stops after BeforeScroll. In NextOnLastRowSetsEof the row stays as well,
         // but Eof changes, and that is enough for AfterScroll.
         t.DataSet->Last();
         t.DataSet->Next();
     },
     [](TItemsWithCalc& t) { t.DataSet->Next(); },
     {"BeforeScroll"}},
    {"PriorAtBof", Nothing, [](TItemsWithCalc& t) { t.DataSet->Prior(); }, {"BeforeScroll"}},
    {"First",
     [](TItemsWithCalc& t) { t.DataSet->Last(); },
     [](TItemsWithCalc& t) { t.DataSet->First(); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
    {"Last",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Last(); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
    {"SetRecNo",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->SetRecNo(3); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
    {"LocateFound",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Locate("NAME", "Saw"); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
    {"LocateNotFound",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Locate("NAME", "Nail"); },
     {"BeforeScroll"}},
    {"Insert",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Insert(); },
     {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
    {"Append",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Append(); },
     {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
    {"InsertPostsPendingEdit",
     EditName,
     [](TItemsWithCalc& t) { t.DataSet->Insert(); },
     {"BeforePost", "OnCalcFields", "AfterPost", "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
      "AfterScroll"}},
    {"Edit",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Edit(); },
     {"BeforeEdit", "OnCalcFields", "AfterEdit"}},
    {"EditOnEmptyInserts",
     [](TItemsWithCalc& t) {
         // Edit has no row to work on here and turns into an insert, which is why the expected
         // list equals that of the Insert case.
         t.DataSet->Close();
         t.DataSet->SetData(ItemColumns(), {});
         t.DataSet->Open();
     },
     [](TItemsWithCalc& t) { t.DataSet->Edit(); },
     {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
    {"EditWhileEditing",
     [](TItemsWithCalc& t) { t.DataSet->Edit(); },
     [](TItemsWithCalc& t) { t.DataSet->Edit(); },
     {}},
    {"FieldChangeRecalculates",
     [](TItemsWithCalc& t) { t.DataSet->Edit(); },
     [](TItemsWithCalc& t) { t.Name->SetAsString("Mallet"); },
     {"OnCalcFields"}},
    {"Post",
     EditName,
     [](TItemsWithCalc& t) { t.DataSet->Post(); },
     {"BeforePost", "OnCalcFields", "AfterPost"}},
    {"PostInBrowse", Nothing, [](TItemsWithCalc& t) { t.DataSet->Post(); }, {}},
    {"CancelEdit",
     EditName,
     [](TItemsWithCalc& t) { t.DataSet->Cancel(); },
     {"BeforeCancel", "OnCalcFields", "AfterCancel"}},
    {"CancelInsert",
     [](TItemsWithCalc& t) { t.DataSet->Insert(); },
     [](TItemsWithCalc& t) { t.DataSet->Cancel(); },
     {"BeforeCancel", "BeforeScroll", "OnCalcFields", "AfterCancel", "AfterScroll"}},
    {"CancelInBrowse", Nothing, [](TItemsWithCalc& t) { t.DataSet->Cancel(); }, {}},
    {"UnmodifiedInsertCancelledByNext",
     [](TItemsWithCalc& t) { t.DataSet->Insert(); },
     [](TItemsWithCalc& t) { t.DataSet->Next(); },
     {"BeforeCancel", "BeforeScroll", "OnCalcFields", "AfterCancel", "AfterScroll", "BeforeScroll",
      "OnCalcFields", "AfterScroll"}},
    {"Delete",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Delete(); },
     {"BeforeDelete", "BeforeScroll", "OnCalcFields", "AfterDelete", "AfterScroll"}},
    {"DeleteWhileInsertingCancels",
     [](TItemsWithCalc& t) { t.DataSet->Insert(); },
     [](TItemsWithCalc& t) { t.DataSet->Delete(); },
     {"BeforeCancel", "BeforeScroll", "OnCalcFields", "AfterCancel", "AfterScroll"}},
    {"Refresh",
     Nothing,
     [](TItemsWithCalc& t) { t.DataSet->Refresh(); },
     {"BeforeScroll", "OnCalcFields", "AfterScroll"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TEventCase. Without it a failing case would print the struct's raw bytes.
void PrintTo(const TEventCase& c, std::ostream* os) {
    *os << c.Name;
}

class DataSetEventOrder : public testing::TestWithParam<TEventCase> {};

// Each case gets its own dataset and log, so no case depends on what an earlier one left behind.
// The log is attached before Open and emptied after Setup, which leaves the operation's events
// alone in it.
TEST_P(DataSetEventOrder, RaisesTheEventsInOrder) {
    const TEventCase& c = GetParam();
    TItemsWithCalc items;
    TEventLog log;
    log.Attach(*items.DataSet);
    items.DataSet->Open();
    c.Setup(items);
    // Drops what Open and Setup raised; without this each list would have to begin with the events
    // of opening.
    log.Clear();
    c.Operation(items);
    EXPECT_EQ(log.Events, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Operations, DataSetEventOrder, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The state each event sees.
TEST(DataSetEventStates, EachEventSeesItsState) {
    TItemsWithCalc items;
    TEventLog log;
    log.Attach(*items.DataSet);
    items.DataSet->Open();
    items.DataSet->Insert();
    // Writing a field recalculates at once. This is the OnCalcFields that stands between
    // AfterScroll and BeforePost in the list below; the next one belongs to Post.
    items.Id->SetAsInteger(4);
    items.DataSet->Post();
    items.DataSet->Close();
    // Each entry is the event and the state its handler sees. In an insert, BeforeScroll still
    // sees dsBrowse and OnNewRecord is the first to see dsInsert. OnCalcFields sees dsCalcFields
    // whether the dataset is opening, inserting or posting, so a handler cannot tell from State
    // which operation caused it.
    const TNames expected = {
        "BeforeOpen:dsInactive",     "OnCalcFields:dsCalcFields", "AfterOpen:dsBrowse",
        "AfterScroll:dsBrowse",      "BeforeInsert:dsBrowse",     "BeforeScroll:dsBrowse",
        "OnNewRecord:dsInsert",      "AfterInsert:dsInsert",      "AfterScroll:dsInsert",
        "OnCalcFields:dsCalcFields", "BeforePost:dsInsert",       "OnCalcFields:dsCalcFields",
        "AfterPost:dsBrowse",        "BeforeClose:dsBrowse",      "AfterClose:dsInactive",
    };
    EXPECT_EQ(log.States, expected);
}

// The two events fail at different depths. BeforeInsert runs while the dataset is still browsing,
// whereas OnNewRecord runs in dsInsert, so its exception has to take the started insert back. Both
// must end the same way: row 2, three rows, "Saw".
TEST(DataSetEventFailures, ExceptionInBeforeInsertOrOnNewRecordLeavesBrowseOnThePreviousRow) {
    for (bool inNewRecord : {false, true}) {
        auto items = OpenItems();
        // Leaves row 1, so that returning to the previous row can be told from falling back to the
        // first.
        items->Next();
        (inNewRecord ? items->OnNewRecord : items->BeforeInsert) = [](TDataSet*) { Abort(); };
        EXPECT_THROW(items->Insert(), EAbort);
        EXPECT_EQ(items->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(items->RecNo(), 2);
        EXPECT_EQ(items->RecordCount(), 3);
        EXPECT_EQ(items->FieldByName("NAME")->AsString(), "Saw");
    }
}

// By AfterInsert the new row exists, so an exception there undoes nothing. It just cuts off the
// events still to come, here AfterScroll.
TEST(DataSetEventFailures, ExceptionInAfterInsertSkipsAfterScrollAndKeepsTheInsert) {
    auto items = OpenItems();
    bool scrolled = false;
    items->AfterInsert = [](TDataSet*) { Abort(); };
    items->AfterScroll = [&](TDataSet*) { scrolled = true; };
    EXPECT_THROW(items->Insert(), EAbort);
    EXPECT_FALSE(scrolled);
    EXPECT_EQ(items->State(), TDataSetState::dsInsert);
}

TEST(DataSetEventFailures, ExceptionInAfterOpenSkipsAfterScrollAndLeavesTheDataSetOpen) {
    // Built by hand instead of with OpenItems, because the handlers must be in place before Open
    // runs.
    TDataSet items;
    items.SetData(ItemColumns(), ItemRows());
    bool scrolled = false;
    items.AfterOpen = [](TDataSet*) { Abort(); };
    items.AfterScroll = [&](TDataSet*) { scrolled = true; };
    EXPECT_THROW(items.Open(), EAbort);
    EXPECT_FALSE(scrolled);
    EXPECT_TRUE(items.Active());
}

// A refused post must lose nothing: the dataset stays in dsEdit with the typed "Mallet" still in
// the row, and the change log stays empty, so the user can correct the value and post again.
TEST(DataSetEventFailures, ExceptionInBeforePostKeepsTheRowBeingEdited) {
    auto items = OpenItems();
    items->BeforePost = [](TDataSet*) { throw EDatabaseError("refused"); };
    items->Edit();
    items->FieldByName("NAME")->SetAsString("Mallet");
    EXPECT_THROW(items->Post(), EDatabaseError);
    EXPECT_EQ(items->State(), TDataSetState::dsEdit);
    EXPECT_EQ(items->FieldByName("NAME")->AsString(), "Mallet");
    EXPECT_EQ(items->ChangeCount(), 0);
}

TEST(DataSetEventFailures, RequiredFieldIsCheckedBeforeBeforePost) {
    auto items = OpenItems();
    bool beforePost = false;
    items->BeforePost = [&](TDataSet*) { beforePost = true; };
    items->FieldByName("NAME")->SetRequired(true);
    items->Append();
    // NAME is left null on purpose, so it is the required field that Post stops at.
    items->FieldByName("ID")->SetAsInteger(9);
    try {
        items->Post();
        // Reached when Post does not throw; without it a post that wrongly succeeds would skip the
        // message check unnoticed.
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NAME' must have a value");
    }
    EXPECT_FALSE(beforePost);
    EXPECT_EQ(items->State(), TDataSetState::dsInsert);
}

// Navigation as a table of positions: where each move lands and what Bof and Eof say.
TEST(DataSetNavigation, PositionsAndEnds) {
    // All moves run on this one dataset and each starts where the one before it ended, so adding,
    // removing or reordering an entry changes what the later ones should expect.
    auto items = OpenItems();
    struct TMove {
        const char* Name;
        std::function<void(TDataSet&)> Move;
        int RecNo;
        // The flags tell how the cursor got to a row, not just where it is. After "next" reaches
        // row 3 Eof is false, and it takes one more Next, or Last, to set it. Likewise row 1 has
        // Bof set after First but not after "delete last".
        bool Bof, Eof;
    };
    const TMove moves[] = {
        {"open", [](TDataSet&) {}, 1, true, false},
        {"next", [](TDataSet& d) { d.Next(); }, 2, false, false},
        {"next", [](TDataSet& d) { d.Next(); }, 3, false, false},
        {"next at last", [](TDataSet& d) { d.Next(); }, 3, false, true},
        {"prior", [](TDataSet& d) { d.Prior(); }, 2, false, false},
        {"first", [](TDataSet& d) { d.First(); }, 1, true, false},
        {"prior at first", [](TDataSet& d) { d.Prior(); }, 1, true, false},
        {"last", [](TDataSet& d) { d.Last(); }, 3, false, true},
        {"moveby -5", [](TDataSet& d) { d.MoveBy(-5); }, 1, true, false},
        {"recno 2", [](TDataSet& d) { d.SetRecNo(2); }, 2, false, false},
        {"delete", [](TDataSet& d) { d.Delete(); }, 2, false, false},
        {"delete last",
         [](TDataSet& d) {
             // The delete before this left two rows. Last goes to row 2, deleting it leaves one
             // row, and the cursor steps back to row 1 with both flags clear.
             d.Last();
             d.Delete();
         },
         1, false, false},
        {"append", [](TDataSet& d) { d.Append(); }, 2, false, false},
        {"cancel", [](TDataSet& d) { d.Cancel(); }, 1, false, false},
    };
    for (const TMove& m : moves) {
        m.Move(*items);
        EXPECT_EQ(items->RecNo(), m.RecNo) << m.Name;
        EXPECT_EQ(items->Bof(), m.Bof) << m.Name;
        EXPECT_EQ(items->Eof(), m.Eof) << m.Name;
    }
}

// Inserting on row 2 gives the new row number 2 and pushes Saw to 3. The append then starts from
// Nail in the middle, yet Glue must still come after Drill.
TEST(DataSetNavigation, InsertPlacesTheRowBeforeTheCurrentAppendAtTheEnd) {
    auto items = OpenItems();
    items->Next();
    items->Insert();
    EXPECT_EQ(items->RecNo(), 2);
    EXPECT_EQ(items->RecordCount(), 4);
    items->FieldByName("NAME")->SetAsString("Nail");
    items->Post();
    items->Append();
    items->FieldByName("NAME")->SetAsString("Glue");
    items->Post();
    QStringList names;
    for (items->First(); !items->Eof(); items->Next())
        names << items->FieldByName("NAME")->AsString();
    EXPECT_EQ(names, QStringList({"Hammer", "Nail", "Saw", "Drill", "Glue"}));
}

// A closed dataset answers RecNo with 0 but raises on a move. An open one without rows also gives
// RecNo 0, has Bof and Eof both set and lets its fields be read as null, while Delete raises.
TEST(DataSetNavigation, ClosedAndEmptyDataSets) {
    TDataSet closed;
    EXPECT_THROW(closed.Next(), EDatabaseError);
    EXPECT_EQ(closed.RecNo(), 0);
    auto empty = OpenItems({});
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecNo(), 0);
    EXPECT_TRUE(empty->FieldByName("ID")->IsNull());
    try {
        empty->Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Cannot perform this operation on an empty dataset");
    }
}

} // namespace
