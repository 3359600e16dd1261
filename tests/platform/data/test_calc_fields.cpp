// Calculated fields: emptied before each calculation, computed in dsCalcFields, and shown for rows
// other than the current one through TDisplayRecord.
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <map>

namespace {

TEST(CalcFields, EmptiedBeforeEachCalculationAndComputedInCalcState) {
    TItemsWithCalc items;
    std::vector<std::string> seen;
    // Notes whether LABEL was empty on entry, which shows that the clearing happens before the
    // handler and is not left to it.
    items.DataSet->OnCalcFields = [&](TDataSet* dataSet) {
        seen.push_back(std::string(items.Label->IsNull() ? "empty" : "filled") + " " +
                       StateName(dataSet->State()));
        if (items.Name->AsString() != "Saw") // a row without a label keeps the emptied value
            items.Label->SetAsString(items.Name->AsString() + " @ " + items.Price->DisplayText());
    };
    items.DataSet->Open();
    EXPECT_EQ(items.Label->AsString(), "Hammer @ 12.5");
    items.DataSet->Next();
    // The handler set nothing for Saw. Without the clearing, the label of Hammer would still be
    // here.
    EXPECT_TRUE(items.Label->IsNull());
    items.DataSet->Next();
    EXPECT_EQ(items.Label->AsString(), "Drill @ 99.9");
    EXPECT_EQ(items.DataSet->State(), TDataSetState::dsBrowse);
    // Exactly three runs, one for the open and one for each Next; reading the label does not
    // calculate again.
    EXPECT_EQ(seen, (std::vector<std::string>(3, "empty dsCalcFields")));
}

TEST(CalcFields, RecalculatedOnEditAndAfterEachFieldChangeWithThePendingValues) {
    TItemsWithCalc items;
    items.DataSet->OnCalcFields = [&](TDataSet*) { items.Label->SetAsString(items.Name->AsString()); };
    items.DataSet->Open();
    items.DataSet->Edit();
    // The handler sees the unposted name, so a calculated field follows the edit before Post.
    // Cancel then calculates once more from the stored row.
    items.Name->SetAsString("Mallet");
    EXPECT_EQ(items.Label->AsString(), "Mallet");
    items.DataSet->Cancel();
    EXPECT_EQ(items.Label->AsString(), "Hammer");
}

TEST(CalcFields, DataFieldsCannotBeWrittenWhileCalculating) {
    TItemsWithCalc items;
    bool refused = false;
    items.DataSet->OnCalcFields = [&](TDataSet*) {
        // The refusal is caught inside the handler so that the open can finish; the flag carries
        // the result out.
        try {
            items.Name->SetAsString("x");
        } catch (const EDatabaseError&) {
            refused = true;
        }
    };
    items.DataSet->Open();
    EXPECT_TRUE(refused);
}

TEST(CalcFields, DisplayRecordShowsAnotherRowWithoutMovingTheCurrentOne) {
    TItemsWithCalc items;
    int scrolls = 0;
    items.DataSet->OnCalcFields = [&](TDataSet*) {
        items.Label->SetAsString(items.Name->AsString().toUpper());
    };
    items.DataSet->Open();
    // Attached after the open so that the count covers nothing but what TDisplayRecord does.
    items.DataSet->AfterScroll = [&](TDataSet*) { ++scrolls; };
    {
        // While this object lives, the fields read record 3. Its destructor brings the fields back
        // to record 1, so the block's end matters to the checks below.
        TDisplayRecord shown(*items.DataSet, 3);
        EXPECT_EQ(items.Name->AsString(), "Drill");
        EXPECT_EQ(items.Label->AsString(), "DRILL");
    }
    EXPECT_EQ(items.DataSet->RecNo(), 1);
    EXPECT_EQ(items.Name->AsString(), "Hammer");
    EXPECT_EQ(items.Label->AsString(), "HAMMER");
    EXPECT_EQ(scrolls, 0);
}

TEST(CalcFields, DisplayRecordOfTheRowBeingEditedShowsItsPendingValues) {
    TItemsWithCalc items;
    items.DataSet->Open();
    items.DataSet->Edit();
    items.Name->SetAsString("Mallet");
    {
        // Record 1 is the current one and is being edited, so the fields show the buffer with
        // "Mallet" rather than the stored "Hammer".
        TDisplayRecord shown(*items.DataSet, 1);
        EXPECT_EQ(items.Name->AsString(), "Mallet");
    }
    {
        // Showing a different row in the middle of an edit must not post or cancel it; the state
        // is still dsEdit afterwards.
        TDisplayRecord shown(*items.DataSet, 2);
        EXPECT_EQ(items.Name->AsString(), "Saw");
    }
    EXPECT_EQ(items.DataSet->State(), TDataSetState::dsEdit);
}

// Counts OnCalcFields per row name; LABEL is the upper-cased name.
struct TCountedCalc {
    TItemsWithCalc Items;
    std::map<std::string, int> Runs;
    TCountedCalc() {
        // Captures this, so the object must stay where it was constructed. The handler is set
        // before the open, which means the first row's calculation is counted too.
        Items.DataSet->OnCalcFields = [this](TDataSet*) {
            ++Runs[Items.Name->AsString().toStdString()];
            Items.Label->SetAsString(Items.Name->AsString().toUpper());
        };
        Items.DataSet->Open();
    }
    QString Shown(int recNo) {
        // Must live until both fields have been read; the returned string is built before the
        // destructor puts the current row back.
        TDisplayRecord shown(*Items.DataSet, recNo);
        return Items.Name->AsString() + "/" + Items.Label->AsString();
    }
};

TEST(CalcFields, AShownRowIsCalculatedOnceAndShownAgainFromItsKeptValues) {
    TCountedCalc calc;
    for (int pass = 0; pass < 3; ++pass) // three repaints of every row
        for (int recNo = 1; recNo <= 3; ++recNo)
            calc.Shown(recNo);
    EXPECT_EQ(calc.Shown(2), "Saw/SAW");
    // Ten showings and the open add up to one run per row, so the values calculated for the first
    // row at the open are kept as well.
    EXPECT_EQ(calc.Runs, (std::map<std::string, int>{{"Hammer", 1}, {"Saw", 1}, {"Drill", 1}}));
    calc.Items.DataSet->Next(); // becoming current calculates the row again
    EXPECT_EQ(calc.Runs["Saw"], 2);
    EXPECT_EQ(calc.Shown(2), "Saw/SAW");
    EXPECT_EQ(calc.Runs["Saw"], 2);
}

TEST(CalcFields, ARowChangedByTheUserShowsItsNewCalculatedValues) {
    TCountedCalc calc;
    TDataSet& ds = *calc.Items.DataSet;
    // Keeps the values of Saw before the edit, so a stale label would show up in the checks that
    // follow.
    calc.Shown(2);
    ds.Next();
    ds.Edit();
    calc.Items.Name->SetAsString("Rasp");
    EXPECT_EQ(calc.Shown(2), "Rasp/RASP"); // the row being edited shows its pending values
    EXPECT_EQ(calc.Shown(1), "Hammer/HAMMER");
    ds.Post();
    ds.First();
    EXPECT_EQ(calc.Shown(2), "Rasp/RASP");
    ds.Last();
    ds.Edit();
    // The label is calculated for "Awl" during the edit. Cancel has to discard that result, or
    // record 3 would later show it.
    calc.Items.Name->SetAsString("Awl");
    ds.Cancel();
    ds.First();
    EXPECT_EQ(calc.Shown(3), "Drill/DRILL"); // the cancelled edit left nothing behind
}

TEST(CalcFields, KeptValuesFollowTheirRowsThroughInsertsAndDeletes) {
    TCountedCalc calc;
    TDataSet& ds = *calc.Items.DataSet;
    for (int recNo = 1; recNo <= 3; ++recNo)
        calc.Shown(recNo);
    // Shifts the rows: File is record 1, Hammer 2, Saw 3 and Drill 4. Values kept by record number
    // would now belong to the wrong rows.
    ds.Insert(); // before Hammer
    calc.Items.Id->SetAsInteger(4);
    calc.Items.Name->SetAsString("File");
    ds.Post();
    EXPECT_EQ(calc.Shown(2), "Hammer/HAMMER");
    EXPECT_EQ(calc.Shown(4), "Drill/DRILL");
    // Record 3 is Saw after the insert. Deleting it moves Drill back to record 3.
    ds.SetRecNo(3);
    ds.Delete(); // Saw
    EXPECT_EQ(calc.Shown(1), "File/FILE");
    EXPECT_EQ(calc.Shown(2), "Hammer/HAMMER");
    EXPECT_EQ(calc.Shown(3), "Drill/DRILL");
    // Hammer changed its position but not its values, so it was not calculated again.
    EXPECT_EQ(calc.Runs["Hammer"], 1);
    ds.CancelUpdates(); // the rows are back as fetched: calculated anew when shown
    EXPECT_EQ(calc.Shown(2), "Saw/SAW");
    EXPECT_EQ(calc.Shown(1), "Hammer/HAMMER");
    EXPECT_EQ(calc.Runs["Hammer"], 2);
}

} // namespace
