/*
 * Listens to a data source's events and turns them into short text lines in a bounded list.
 * SetDataSource makes the connection, OnDataEvent words each event, and Add drops the oldest
 * lines. Entries carry names, states, row numbers and counts, but no field values.
 */
#include "KDatasetLog.h"

#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"

namespace {

QString StateName(TDataSetState s) {
    switch (s) {
    case TDataSetState::dsInactive: return QStringLiteral("inactive");
    case TDataSetState::dsBrowse: return QStringLiteral("browse");
    case TDataSetState::dsEdit: return QStringLiteral("edit");
    case TDataSetState::dsInsert: return QStringLiteral("insert");
    case TDataSetState::dsCalcFields: return QStringLiteral("calc");
    }
    return {};
}

} // namespace

TKDatasetLog::TKDatasetLog(QObject* owner) : QObject(owner) {}

void TKDatasetLog::SetDataSource(TDataSource* dataSource) {
    // The former source is disconnected first, otherwise its events would be logged under the new
    // source's dataset.
    disconnect(FConnection);
    FDataSource = dataSource;
    if (dataSource)
        FConnection = connect(dataSource, &TDataSource::DataEvent, this,
                              [this](TDataEvent e, TField* f) { OnDataEvent(e, f); });
}

void TKDatasetLog::Add(const QString& entry) {
    FEntries << entry;
    // The limit is at least 1, so a MaxEntries of 0 or less still keeps the newest entry.
    while (FEntries.size() > std::max(1, MaxEntries))
        FEntries.removeFirst();
}

void TKDatasetLog::OnDataEvent(TDataEvent event, TField* field) {
    const TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
    if (!ds)
        return;
    const QString name = ds->objectName();
    switch (event) {
    case TDataEvent::deUpdateState:
        // The event may come without a change of state; comparing with the last logged state
        // avoids lines such as "browse -> browse".
        if (ds->State() != FLastState) {
            Add(QStringLiteral("%1: %2 -> %3").arg(name, StateName(FLastState), StateName(ds->State())));
            FLastState = ds->State();
        }
        break;
    case TDataEvent::deDataSetScroll: Add(QStringLiteral("%1: row %2").arg(name).arg(ds->RecNo())); break;
    case TDataEvent::deDataSetChange:
        Add(QStringLiteral("%1: %2 rows, %3 changes").arg(name).arg(ds->RecordCount()).arg(ds->ChangeCount()));
        break;
    case TDataEvent::deFieldChange:
        if (field)
            Add(QStringLiteral("%1: %2 changed").arg(name, field->FieldName()));
        break;
    default: break;
    }
}
