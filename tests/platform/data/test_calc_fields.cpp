// Calculated fields: emptied before each calculation, computed in dsCalcFields, and shown for rows
// other than the current one through TDisplayRecord.
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcFields, EmptiedBeforeEachCalculationAndComputedInCalcState) {
    TItemsWithCalc items;
    std::vector<std::string> seen;
    items.DataSet->OnCalcFields = [&](TDataSet* dataSet) {
        seen.push_back(std::string(items.Label->IsNull() ? "empty" : "filled") + " " +
                       StateName(dataSet->State()));
        if (items.Name->AsString() != "Saw") // a row without a label keeps the emptied value
            items.Label->SetAsString(items.Name->AsString() + " @ " + items.Price->DisplayText());
    };
    items.DataSet->Open();
    EXPECT_EQ(items.Label->AsString(), "Hammer @ 12.5");
    items.DataSet->Next();
    EXPECT_TRUE(items.Label->IsNull());
    items.DataSet->Next();
    EXPECT_EQ(items.Label->AsString(), "Drill @ 99.9");
    EXPECT_EQ(items.DataSet->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(seen, (std::vector<std::string>(3, "empty dsCalcFields")));
}

TEST(CalcFields, RecalculatedOnEditAndAfterEachFieldChangeWithThePendingValues) {
    TItemsWithCalc items;
    items.DataSet->OnCalcFields = [&](TDataSet*) { items.Label->SetAsString(items.Name->AsString()); };
    items.DataSet->Open();
    items.DataSet->Edit();
    items.Name->SetAsString("Mallet");
    EXPECT_EQ(items.Label->AsString(), "Mallet");
    items.DataSet->Cancel();
    EXPECT_EQ(items.Label->AsString(), "Hammer");
}

TEST(CalcFields, DataFieldsCannotBeWrittenWhileCalculating) {
    TItemsWithCalc items;
    bool refused = false;
    items.DataSet->OnCalcFields = [&](TDataSet*) {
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
    items.DataSet->AfterScroll = [&](TDataSet*) { ++scrolls; };
    {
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
        TDisplayRecord shown(*items.DataSet, 1);
        EXPECT_EQ(items.Name->AsString(), "Mallet");
    }
    {
        TDisplayRecord shown(*items.DataSet, 2);
        EXPECT_EQ(items.Name->AsString(), "Saw");
    }
    EXPECT_EQ(items.DataSet->State(), TDataSetState::dsEdit);
}

} // namespace
