/*
 * Ties a data source to one dataset and turns the dataset's notifications into signals.
 * SetDataSet() and the destructor keep FDataSet and the dataset's FDataSources list in step.
 * Dispatch() emits the general DataEvent first, then the specific signal, and passes nothing on
 * while disabled. Rebinding while enabled, or switching FEnabled, emits signals directly so that
 * listeners catch up.
 */
#include "data/DataSource.h"

#include "data/DataSet.h"

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
    // The QPointer is null once the dataset is destroyed; then there is no list to leave.
    if (FDataSet)
        FDataSet->FDataSources.removeOne(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (FDataSet == dataSet)
        return;
    if (FDataSet)
        FDataSet->FDataSources.removeOne(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FDataSources.append(this);
    if (FEnabled) {
        emit DataEvent(TDataEvent::deUpdateState, nullptr);
        emit StateChange();
        emit DataEvent(TDataEvent::deDataSetChange, nullptr);
        emit DataChange(nullptr);
    }
}

TDataSetState TDataSource::State() const {
    return FDataSet && FEnabled ? FDataSet->State() : TDataSetState::dsInactive;
}

void TDataSource::SetEnabled(bool enabled) {
    if (FEnabled == enabled)
        return;
    FEnabled = enabled;
    // Sent on disabling too, when Dispatch() would drop it: State() already answers dsInactive, so
    // listeners see the dataset as closed.
    emit DataEvent(TDataEvent::deUpdateState, nullptr);
    emit StateChange();
    if (FEnabled) {
        emit DataEvent(TDataEvent::deDataSetChange, nullptr);
        emit DataChange(nullptr);
    }
}

void TDataSource::Edit() {
    if (FAutoEdit && FDataSet && FDataSet->State() == TDataSetState::dsBrowse)
        FDataSet->Edit();
}

void TDataSource::Dispatch(TDataEvent event, TField* field) {
    if (!FEnabled)
        return;
    emit DataEvent(event, field);
    switch (event) {
    case TDataEvent::deFieldChange:
        emit DataChange(field);
        break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
        emit DataChange(nullptr);
        break;
    case TDataEvent::deUpdateRecord:
        emit UpdateData();
        break;
    case TDataEvent::deUpdateState:
        emit StateChange();
        break;
    case TDataEvent::deFocusControl:
        emit FocusField(field);
        break;
    case TDataEvent::deCheckBrowseMode:
        break;
    }
}
