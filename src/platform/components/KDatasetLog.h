#pragma once
// Records what happens to the dataset of a data source (opens, moves, edits, posts, deletes), for
// support: the last entries are kept in memory. Nothing is set or called on it by the windows.
#include "data/DataTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "data/DataSet.h" // before DataSource.h, whose QPointer needs the complete class
#include "data/DataSource.h"
class TField;

class TKDatasetLog : public QObject {
    Q_OBJECT
public:
    explicit TKDatasetLog(QObject* owner = nullptr);
    void SetDataSource(TDataSource* dataSource);
    // The newest entries, oldest first; never holds field values (they may be personal data).
    const QStringList& Entries() const { return FEntries; }
    int MaxEntries = 200;

private:
    void Add(const QString& entry);
    void OnDataEvent(TDataEvent event, TField* field);

    QPointer<TDataSource> FDataSource;
    QMetaObject::Connection FConnection;
    QStringList FEntries;
    TDataSetState FLastState = TDataSetState::dsInactive;
};
