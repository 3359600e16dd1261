#pragma once
// The schema in one place: every table with its columns, their types, widths and keys. The DDL
// and the field definitions of the data packets are both derived from it, so the type a client
// sees is the type that was declared, not whatever SQLite happens to hold in a cell.
#include "Storage.h"
#include "remote/RemoteProtocol.h"

#include <QString>
#include <vector>

namespace knmconbp {

struct TColumnDef {
    QString Name;
    TFieldType Type = TFieldType::ftString;
    int Size = 0;
    bool NotNull = false;
};

struct TTableDef {
    QString Name;
    std::vector<TColumnDef> Columns;
    QStringList PrimaryKey;

    const TColumnDef* Find(const QString& column) const; // regardless of letter case
};

// Version of the schema; stored in the database and checked when it is opened. Version 3 adds the
// register of generated consecutives (Consecutives.h) to version 2, which is upgraded when opened.
constexpr int kSchemaVersion = 3;

const std::vector<TTableDef>& Tables();
const TTableDef* FindTable(const QString& name); // regardless of letter case

// CREATE TABLE statements for the whole schema, in dependency order, in the engine's spelling.
QStringList SchemaDdl(TEngine engine = TEngine::Sqlite);
// The statement that creates one table of the catalog, as SchemaDdl writes it.
QString CreateTableDdl(const TTableDef& table, TEngine engine = TEngine::Sqlite);

// A value brought to the column's conventions before it is stored: fixed text padded to its
// width, numbers and dates of the right type. Raises EDatabaseError for a value that does not fit.
QVariant ColumnValue(const TColumnDef& column, const QVariant& value, const QString& table);

// A value a column can hold at all: a number, a text, a date, bytes or null; not a list or a map.
bool IsSingleValue(const QVariant& value);

// Field definition of a data packet for a column.
TFieldDefData FieldDef(const TColumnDef& column, const QString& resultName);

} // namespace knmconbp
