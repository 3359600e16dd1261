#pragma once
// TfrxDBDataset: a dataset as a report sees it, under the name the report's expressions use
// ([Name."FIELD"]). Every field of the dataset is reachable under its own name; a text bound to a
// field prints the field's display text.
//
// A run opens an inactive dataset and leaves it open unless CloseDataSource is set. Rows are read
// in the dataset's order through TDisplayRecord, so the current row, the state and the dataset's
// events stay as they were: the calculated values are those the dataset keeps with each row.
#include <QObject>
#include <QPointer>
#include <QString>

#include "data/DataSet.h"
class TField;

class TfrxDBDataset : public QObject {
    Q_OBJECT
public:
    explicit TfrxDBDataset(QObject* owner);
    ~TfrxDBDataset() override;

    QString UserName; // the name in the report
    bool CloseDataSource = false;
    TDataSet* DataSet() const { return FDataSet.data(); }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }

    // Before a run: opens the dataset when it is inactive (raises when there is none).
    void BeginRun();
    void EndRun();
    // Rows of the open dataset.
    int RowCount() const;
    // The field named name (letter case ignored), nullptr when the dataset has none.
    TField* FindField(const QString& name) const;

private:
    QPointer<TDataSet> FDataSet;
    bool FOpenedByRun = false;
};
