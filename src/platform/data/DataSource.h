#pragma once
// TDataSource: what controls connect to. It follows one dataset and passes on, as Qt signals, what
// the dataset tells it: row moved or values changed, state changed, "write your pending edits".
#include "data/DataTypes.h"

#include <QObject>
#include <QPointer>

class TDataSet;
class TField;

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    int Tag = 0;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    // The dataset's state; dsInactive without a dataset or while disabled.
    TDataSetState State() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    // Whether a control may put the dataset into edit state when the user types (Edit()).
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool autoEdit) { FAutoEdit = autoEdit; }
    // Puts the dataset into edit state when AutoEdit is set and it is browsing.
    void Edit();

signals:
    // Every notification, for controls that tell them apart (a grid redraws rows on
    // deDataSetChange, moves its cursor on deDataSetScroll). field: for deFieldChange and
    // deFocusControl, else nullptr.
    void DataEvent(TDataEvent event, TField* field);
    // The current row moved or its values changed: field is the one that changed, or nullptr
    // when the whole row (or the whole dataset) must be shown again.
    void DataChange(TField* field);
    void StateChange();
    // Before a post: controls write the text they hold into their fields now.
    void UpdateData();
    // A field asked for its control to take the focus.
    void FocusField(TField* field);

private:
    friend class TDataSet;
    void Dispatch(TDataEvent event, TField* field);

    QPointer<TDataSet> FDataSet;
    bool FEnabled = true;
    bool FAutoEdit = true;
};
