#pragma once
// Creating and checking the schema of a database file.
#include "Passwords.h"
#include "Storage.h"

namespace knmconbp {

struct TTableDef;
struct TColumnDef;

struct TDemoSettings {
    // Password of the demo users; the server takes it from $KNMCONBP_DEMO_PASSWORD ("demo" when unset).
    QString Password = QStringLiteral("demo");
    TPasswordCost PasswordCost; // of the demo users' hashes
    bool WithDemoData = true;
};

// Makes sure the database holds the current schema: creates it (with the demo data set when
// asked) in an empty database, accepts the current version, refuses any other.
void EnsureSchema(IDatabase& db, const TDemoSettings& demo);

// Inserts one row through the catalog's column conventions (fixed text padded and so on).
class TableWriter {
public:
    TableWriter(IDatabase& db, const QString& table, const QStringList& columns);
    void Insert(const QVariantList& values);

private:
    const TTableDef* FTable;
    std::vector<const TColumnDef*> FColumns;
    std::unique_ptr<IStatement> FStmt;
};

} // namespace knmconbp
