/*
 * Builds a complete report in memory, with predictable rows and page breaks, and reads its
 * prepared pages back by object name. TItemsReport ties the pieces together: it fills a dataset,
 * loads the JSON template and registers the dataset under the name Data, which the template's band
 * and expressions refer to. The constructor does not prepare the report, so a test can still
 * change rows; it must call PrepareReport before it looks at pages, texts or counts.
 */
#pragma once
// A small report over an in-memory dataset of items, for the engine's tests.
#include "data/DataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "report/ReportDataSet.h"

#include <QDateTime>
#include <memory>

inline TFieldDefData ItemColumn(const QString& name, TFieldType type, int size = 0) {
    TFieldDefData def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

// ID integer, NAME text 40, PRICE float, SOLD date; rows n = 1.. ("Item n", n * 1.5, 2024-01-n).
inline std::unique_ptr<TDataSet> Items(int rows, bool open = true) {
    // Row numbers start at 1 but the days are added from 0, so row 1 is 1 January, row 17 is 17
    // January and row 32 runs on into 1 February.
    auto ds = std::make_unique<TDataSet>();
    std::vector<TRowData> data;
    for (int i = 1; i <= rows; ++i)
        data.push_back({i, QStringLiteral("Item %1").arg(i), i * 1.5,
                        QDateTime(QDate(2024, 1, 1).addDays(i - 1), QTime(0, 0))});
    // The column definitions must stay in the order of the values pushed above, since rows carry
    // no names. The rows are moved out, so data is not to be used afterwards.
    ds->SetData({ItemColumn("ID", TFieldType::ftInteger), ItemColumn("NAME", TFieldType::ftString, 40),
                 ItemColumn("PRICE", TFieldType::ftFloat), ItemColumn("SOLD", TFieldType::ftDateTime)},
                std::move(data));
    if (open)
        ds->Open();
    return ds;
}

// A5-sized page (148 x 210, margins 10): header 20, rows 10, summary 10, footer 10, so that 16 rows
// fit a page.
inline QByteArray ItemsTemplate(const QString& rowExtra = {}) {
    // rowExtra lands inside the Name object, after its last member, so it must be empty or start
    // with a comma and go on with JSON members. The page leaves 210 - 20 of margins - 20 - 10 =
    // 160 for rows of 10, hence 16. A text that ends in a parenthesis right before its quote would
    // end the raw literal early.
    return QStringLiteral(R"({
 "name": "Items",
 "page": {"width": 148, "height": 210, "margins": [10, 10, 10, 10]},
 "variables": [{"name": " Cat"}, {"name": "Who", "value": "nobody"}, {"name": "Empty"}],
 "bands": [
  {"name": "Header", "kind": "PageHeader", "height": 20, "objects": [
   {"name": "Title", "kind": "text", "left": 0, "top": 0, "width": 100, "height": 8, "text": "Items of [Who]"},
   {"name": "Page", "kind": "text", "left": 100, "top": 0, "width": 28, "height": 5, "text": "Page [PAGE#]"},
   {"name": "HId", "kind": "text", "left": 0, "top": 12, "width": 20, "height": 6, "text": "Id"},
   {"name": "HName", "kind": "text", "left": 22, "top": 12, "width": 60, "height": 6, "text": "Name"},
   {"name": "HPrice", "kind": "text", "left": 84, "top": 12, "width": 20, "height": 6, "text": "Price"},
   {"name": "HSold", "kind": "text", "left": 106, "top": 12, "width": 22, "height": 6, "text": "Sold"}]},
  {"name": "Rows", "kind": "MasterData", "dataset": "Data", "height": 10, "stretch": true, "objects": [
   {"name": "Id", "kind": "text", "left": 0, "top": 0, "width": 20, "height": 8, "text": "[Data.\"ID\"]"},
   {"name": "Name", "kind": "text", "left": 22, "top": 0, "width": 60, "height": 8, "text": "[Data.NAME]", "stretch": true%1},
   {"name": "Price", "kind": "text", "left": 84, "top": 0, "width": 20, "height": 8, "text": "[Data.\"PRICE\"]"},
   {"name": "Sold", "kind": "text", "left": 106, "top": 0, "width": 22, "height": 8, "text": "[Data.\"SOLD\"]"}]},
  {"name": "Summary", "kind": "ReportSummary", "height": 10, "objects": [
   {"name": "Count", "kind": "text", "left": 0, "top": 0, "width": 60, "height": 6, "text": "Rows: [COUNT(Rows)]"}]},
  {"name": "Footer", "kind": "PageFooter", "height": 10, "objects": [
   {"name": "Line", "kind": "line", "left": 0, "top": 0, "width": 128, "height": 0},
   {"name": "Foot", "kind": "text", "left": 0, "top": 2, "width": 60, "height": 6, "text": "So far [COUNT(Rows)]"}]}
 ]})")
        .arg(rowExtra)
        .toUtf8();
}

// A report named Items over a dataset named Data.
struct TItemsReport {
    // Declared first and so destroyed last: Data is given a bare pointer to this dataset.
    std::unique_ptr<TDataSet> DataSet;
    TfrxReport Report{nullptr};
    TfrxDBDataset Data{nullptr};
    explicit TItemsReport(int rows, const QString& rowExtra = {}) : DataSet(Items(rows)) {
        Report.LoadFromData(ItemsTemplate(rowExtra), QStringLiteral("items.json"));
        Data.UserName = QStringLiteral("Data");
        Data.SetDataSet(DataSet.get());
        Report.AddDataSet(&Data);
        // A fixed clock keeps whatever the report prints of the current time the same on every
        // run.
        Report.Clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
    }
    const TPreparedPages& Pages() const { return Report.PreparedPages(); }
    // Pages count from 0. The marker tells an object that is not on the page from one whose text
    // is empty.
    QString Text(int page, const char* name) const {
        const TPreparedObject* o = Pages().Find(page, QLatin1String(name));
        return o ? o->Text : QStringLiteral("<none>");
    }
    // A prepared object is matched through the template object it came from, so repeated rows add
    // up: with 20 rows, Id counts 16 on page 0 and 4 on page 1. The page is indexed directly and
    // must exist.
    int Count(int page, const char* name) const {
        int n = 0;
        for (const TPreparedObject& o : Pages().Pages[size_t(page)].Objects)
            n += Pages().SourceOf(o).Name == QLatin1String(name) ? 1 : 0;
        return n;
    }
};
