// Data sources: what controls hear from the dataset.
#include "DataTestSupport.h"
#include "data/DataSource.h"

#include <gtest/gtest.h>

namespace {

TEST(DataSource, PassesOnScrollFieldChangeStateAndUpdateData) {
    auto items = OpenItems();
    TDataSource source;
    source.SetDataSet(items.get());
    std::vector<std::string> heard;
    QObject::connect(&source, &TDataSource::DataChange, [&](TField* field) {
        heard.push_back("data " + (field ? field->FieldName().toStdString() : std::string("row")));
    });
    QObject::connect(&source, &TDataSource::StateChange,
                     [&] { heard.push_back(std::string("state ") + StateName(source.State())); });
    QObject::connect(&source, &TDataSource::UpdateData, [&] {
        heard.push_back("update");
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
    items->EnableControls();
    EXPECT_EQ(changes, 1);
}

TEST(DataSource, FollowsItsDataSetsLifetime) {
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

} // namespace
