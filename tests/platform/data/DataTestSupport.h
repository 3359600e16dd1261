/*
 * Supplies small in-memory datasets to the data tests and records the events they fire. The same
 * columns and rows feed two setups: OpenItems returns an open dataset that creates its own default
 * fields, while TItemsWithCalc builds the fields itself and leaves the dataset closed, so that a
 * test can install handlers before the first calculation. Data is always set before the open.
 * TEventLog puts its own handlers on a dataset's events and uses StateName to write down the state
 * in which each one ran.
 */
#pragma once
// A small dataset of items for the data tests, and a recorder of dataset events.
#include "data/DataSet.h"
#include "data/Field.h"

#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

inline TFieldDefData Column(const QString& name, TFieldType type, int size = 0) {
    TFieldDefData def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

// ID integer, NAME text 20, PRICE float; rows (1, "Hammer", 12.5), (2, "Saw", 30), (3, "Drill", 99.9).
inline std::vector<TFieldDefData> ItemColumns() {
    return {Column("ID", TFieldType::ftInteger), Column("NAME", TFieldType::ftString, 20),
            Column("PRICE", TFieldType::ftFloat)};
}

// Values are positional and must follow the order of ItemColumns.
inline std::vector<TRowData> ItemRows() {
    return {{1, QString("Hammer"), 12.5}, {2, QString("Saw"), 30.0}, {3, QString("Drill"), 99.9}};
}

// An open dataset of items with default fields.
inline std::unique_ptr<TDataSet> OpenItems(std::vector<TRowData> rows = ItemRows()) {
    auto dataSet = std::make_unique<TDataSet>();
    dataSet->setObjectName("QryItems");
    dataSet->SetData(ItemColumns(), std::move(rows));
    dataSet->Open();
    return dataSet;
}

// The items with persistent fields: ID, NAME, PRICE and the calculated LABEL (text 30).
struct TItemsWithCalc {
    // Must stay the first member: members are initialized in order of declaration, and the fields
    // below are constructed with this pointer.
    std::unique_ptr<TDataSet> DataSet = std::make_unique<TDataSet>();
    TIntegerField* Id = new TIntegerField(DataSet.get());
    TStringField* Name = new TStringField(DataSet.get());
    TFloatField* Price = new TFloatField(DataSet.get());
    TStringField* Label = new TStringField(DataSet.get());

    TItemsWithCalc() {
        Id->SetFieldName("ID");
        Name->SetFieldName("NAME");
        Price->SetFieldName("PRICE");
        Label->SetFieldName("LABEL");
        // LABEL is not among the columns passed to SetData. Its kind marks it as computed, so the
        // open does not look for it in the data.
        Label->SetFieldKind(TFieldKind::fkCalculated);
        Label->SetSize(30);
        DataSet->SetData(ItemColumns(), ItemRows());
    }
};

inline const char* StateName(TDataSetState state) {
    switch (state) {
    case TDataSetState::dsInactive:
        return "dsInactive";
    case TDataSetState::dsBrowse:
        return "dsBrowse";
    case TDataSetState::dsEdit:
        return "dsEdit";
    case TDataSetState::dsInsert:
        return "dsInsert";
    case TDataSetState::dsCalcFields:
        return "dsCalcFields";
    }
    // Reached for a value outside the cases above, so the function returns readable text for any
    // input.
    return "?";
}

// Records every dataset event by name, and the state the dataset was in when it ran.
struct TEventLog {
    std::vector<std::string> Events;
    std::vector<std::string> States; // "Event:state"

    // Hook assigns the handler, so one set earlier on the dataset is replaced, and one set later
    // displaces the log for that event.
    void Attach(TDataSet& dataSet) {
        Hook(dataSet.BeforeOpen, "BeforeOpen");
        Hook(dataSet.AfterOpen, "AfterOpen");
        Hook(dataSet.BeforeClose, "BeforeClose");
        Hook(dataSet.AfterClose, "AfterClose");
        Hook(dataSet.BeforeInsert, "BeforeInsert");
        Hook(dataSet.AfterInsert, "AfterInsert");
        Hook(dataSet.OnNewRecord, "OnNewRecord");
        Hook(dataSet.BeforeEdit, "BeforeEdit");
        Hook(dataSet.AfterEdit, "AfterEdit");
        Hook(dataSet.BeforePost, "BeforePost");
        Hook(dataSet.AfterPost, "AfterPost");
        Hook(dataSet.BeforeCancel, "BeforeCancel");
        Hook(dataSet.AfterCancel, "AfterCancel");
        Hook(dataSet.BeforeDelete, "BeforeDelete");
        Hook(dataSet.AfterDelete, "AfterDelete");
        Hook(dataSet.BeforeScroll, "BeforeScroll");
        Hook(dataSet.AfterScroll, "AfterScroll");
        Hook(dataSet.OnCalcFields, "OnCalcFields");
    }
    // Empties the record but leaves the handlers attached, so a test can drop the events of its
    // preparation.
    void Clear() {
        Events.clear();
        States.clear();
    }

private:
    void Hook(TDataSet::TDataSetNotifyEvent& event, const char* name) {
        // The handler keeps the address of this log, so the log must stay in place for as long as
        // the dataset can fire events. The state is read when the event runs, giving entries such
        // as "OnCalcFields:dsCalcFields".
        event = [this, name](TDataSet* dataSet) {
            Events.emplace_back(name);
            States.push_back(std::string(name) + ":" + StateName(dataSet->State()));
        };
    }
};
