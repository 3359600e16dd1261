// Data sources: what controls hear from the dataset.
#include "DataTestSupport.h"
#include "data/DataSource.h"

#include <gtest/gtest.h>

namespace {

// The three slots append to one log, so the order across the signals is checked too. Next gives
// "data row"; Edit gives "state dsEdit" and "data row"; the write to NAME gives "data NAME"; Post
// gives the last four entries. A null field in DataChange stands for the whole row.
TEST(DataSource, PassesOnScrollFieldChangeStateAndUpdateData) {
    auto items = OpenItems();
    TDataSource source;
    // Attached before the slots are connected, so that whatever the attachment itself signals
    // stays out of the log.
    source.SetDataSet(items.get());
    std::vector<std::string> heard;
    QObject::connect(&source, &TDataSource::DataChange, [&](TField* field) {
        heard.push_back("data " + (field ? field->FieldName().toStdString() : std::string("row")));
    });
    QObject::connect(&source, &TDataSource::StateChange,
                     [&] { heard.push_back(std::string("state ") + StateName(source.State())); });
    QObject::connect(&source, &TDataSource::UpdateData, [&] {
        heard.push_back("update");
        // Post raises UpdateData while the row can still be written, so "data PRICE" falls between
        // "update" and "state dsBrowse" and the posted row reads 1.0.
        items->FieldByName("PRICE")->SetAsFloat(1); // a control writing its pending text
    });

    items->Next();
    items->Edit();
    items->FieldByName("NAME")->SetAsString("Mallet");
    items->Post();
    const std::vector<std::string> expected = {"data row", "state dsEdit", "data row",       "data NAME",
                                               "update",   "data PRICE",   "state dsBrowse", "data row"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(items->FieldByName("PRICE")->AsFloat(), 1.0);
}

TEST(DataSource, DisabledControlsHearOnceWhenEnabledAgain) {
    auto items = OpenItems();
    TDataSource source;
    source.SetDataSet(items.get());
    int changes = 0;
    QObject::connect(&source, &TDataSource::DataChange, [&](TField*) { ++changes; });
    items->DisableControls();
    EXPECT_TRUE(items->ControlsDisabled());
    for (items->First(); !items->Eof(); items->Next()) {
    }
    EXPECT_EQ(changes, 0);
    // The moves made while disabled are not replayed: First and the Next calls together come out
    // as one notification.
    items->EnableControls();
    EXPECT_EQ(changes, 1);
}

TEST(DataSource, FollowsItsDataSetsLifetime) {
    // Declared outside the block so that it outlives the dataset. When the block ends the dataset
    // is destroyed, and the source must drop its pointer and answer dsInactive.
    TDataSource source;
    {
        auto items = OpenItems();
        source.SetDataSet(items.get());
        EXPECT_EQ(source.State(), TDataSetState::dsBrowse);
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), TDataSetState::dsInactive);
}

TEST(DataSource, FocusControlReachesTheControls) {
    auto items = OpenItems();
    TDataSource source;
    source.SetDataSet(items.get());
    TField* focused = nullptr;
    QObject::connect(&source, &TDataSource::FocusField, [&](TField* field) { focused = field; });
    items->FieldByName("ID")->FocusControl();
    EXPECT_EQ(focused, items->FieldByName("ID"));
}

// A dataset whose source answers a refresh with the columns and rows given.
class TRefetchingItems : public TDataSet {
public:
    std::vector<TFieldDefData> Columns = ItemColumns();
    std::vector<TRowData> Rows = ItemRows();

protected:
    // Copies the members instead of moving them, so they still hold their data for another
    // refresh.
    bool InternalRefresh(std::vector<TFieldDefData>& columns, std::vector<TRowData>& rows) override {
        columns = Columns;
        rows = Rows;
        return true;
    }
};

TEST(DataSource, RefreshWithOtherColumnsRebindsTheFieldsAndTellsTheLayoutFirst) {
    TRefetchingItems items;
    items.SetData(ItemColumns(), ItemRows());
    items.Open();
    // Row 2 is made current so that the refresh has a position to keep; RecNo is checked against 2
    // at the end.
    items.Next();
    TDataSource source;
    source.SetDataSet(&items);
    TEventLog log;
    log.Attach(items);
    std::vector<int> heard;
    std::vector<std::string> read; // what a control reads on each notification
    QObject::connect(&source, &TDataSource::DataEvent, [&](TDataEvent event, TField*) {
        heard.push_back(static_cast<int>(event));
        // Reading inside the slot shows that the fields are already bound to the new columns at
        // deLayoutChange: both reads give "Saw".
        read.push_back(items.FieldByName("NAME")->AsString().toStdString());
    });

    // PRICE goes, STOCK comes, and the names change to lower case, yet FieldByName("NAME") must
    // still find its column.
    items.Columns = {Column("id", TFieldType::ftInteger), Column("name", TFieldType::ftString, 20),
                     Column("STOCK", TFieldType::ftInteger)};
    items.Rows = {{1, QString("Hammer"), 4}, {2, QString("Saw"), 0}};
    items.Refresh();

    EXPECT_EQ(log.Events, (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(heard, (std::vector<int>{static_cast<int>(TDataEvent::deLayoutChange),
                                       static_cast<int>(TDataEvent::deDataSetChange)}))
        << "no state change: the dataset stays open";
    EXPECT_EQ(read, (std::vector<std::string>{"Saw", "Saw"}));
    EXPECT_EQ(items.RecNo(), 2);
    EXPECT_EQ(items.FindField("PRICE"), nullptr);
    EXPECT_EQ(items.FieldByName("STOCK")->AsInteger(), 0);
}

} // namespace
