#include "Schema.h"
#include "Catalog.h"
#include "Consecutives.h"
#include "DemoData.h"

namespace knmconbp {

namespace {

// Whether a table exists, asked of the engine's catalog rather than by a failing query: on
// PostgreSQL a failed statement would abort the transaction it runs in.
bool TableExists(IDatabase& db, const QString& table) {
    auto stmt = db.Prepare(
        db.Engine() == TEngine::Postgres
            ? QStringLiteral("SELECT 1 WHERE to_regclass(lower(:name)) IS NOT NULL")
            : QStringLiteral(
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(:name)"));
    stmt->Bind(QStringLiteral("name"), table);
    return stmt->Next();
}

// The version table is read before anything else; it is not part of the catalog because the
// providers never see it.
std::optional<int> StoredVersion(IDatabase& db)
{
    if (!TableExists(db, QStringLiteral("GN_VERSI")))
        return std::nullopt; // an empty database
    auto stmt = db.Prepare(QStringLiteral("SELECT NUM_VERS FROM GN_VERSI"));
    if (!stmt->Next())
        return std::nullopt;
    return stmt->Value(0, TFieldType::ftInteger).toInt();
}

void CheckVersion(int version)
{
    if (version != kSchemaVersion)
        throw EServerError(QStringLiteral("The database has schema version %1; this server works with version %2")
                               .arg(version)
                               .arg(kSchemaVersion));
}

} // namespace

TableWriter::TableWriter(IDatabase& db, const QString& table, const QStringList& columns)
    : FTable(FindTable(table))
{
    if (FTable == nullptr)
        throw EDatabaseError(QStringLiteral("Unknown table %1").arg(table));
    QStringList params;
    for (const auto& c : columns) {
        const TColumnDef* def = FTable->Find(c);
        if (def == nullptr)
            throw EDatabaseError(QStringLiteral("Unknown column %1.%2").arg(table, c));
        FColumns.push_back(def);
        params << QLatin1Char(':') + def->Name;
    }
    FStmt = db.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(FTable->Name, columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
}

void TableWriter::Insert(const QVariantList& values)
{
    FStmt->Reset();
    for (size_t i = 0; i < FColumns.size() && i < size_t(values.size()); ++i)
        FStmt->Bind(FColumns[i]->Name, ColumnValue(*FColumns[i], values[int(i)], FTable->Name));
    FStmt->Execute();
}

// Version 2 adds the network server's sessions and failed-login counts.
void AddSessionTables(IDatabase& db) {
    for (const char* table : {"GN_SESIO", "GN_INTEN"})
        db.Exec(CreateTableDdl(*FindTable(QLatin1String(table)), db.Engine()));
}

// Version 3 adds the register of generated consecutives (NM_COGEN and its triggers), filled from
// the rows stored so far.
void AddGeneratedConsecutives(IDatabase& db) {
    for (const auto& ddl : GeneratedConsecutiveDdl(db.Engine()))
        db.Exec(ddl);
}

void EnsureSchema(IDatabase& db, const TDemoSettings& demo)
{
    if (auto version = StoredVersion(db); version && *version == kSchemaVersion)
        return;
    Transaction tx(db);
    // SQLite's writer holds the file's write lock from here on; PostgreSQL needs a lock of its
    // own so that two servers starting on an empty schema do not both create it.
    if (db.Engine() == TEngine::Postgres)
        db.Exec(
            QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('knmconbp schema ' || current_schema()))"));
    // Another process may have created or upgraded it while this one waited for the write lock.
    // Older files are brought up one version at a time inside this one transaction, so a
    // desk's register from an earlier release opens with every row it held.
    if (auto version = StoredVersion(db)) {
        if (*version == 1) {
            AddSessionTables(db);
            version = 2;
        }
        if (*version == 2) {
            AddGeneratedConsecutives(db);
            version = 3;
        }
        CheckVersion(*version);
        db.Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = %1").arg(*version));
        tx.Commit();
        return;
    }
    db.Exec(QStringLiteral("CREATE TABLE GN_VERSI (NUM_VERS INTEGER NOT NULL)"));
    for (const auto& ddl : SchemaDdl(db.Engine()))
        db.Exec(ddl);
    if (demo.WithDemoData)
        InsertDemoData(db, demo);
    AddGeneratedConsecutives(db);
    db.Exec(QStringLiteral("INSERT INTO GN_VERSI (NUM_VERS) VALUES (%1)").arg(kSchemaVersion));
    tx.Commit();
}

} // namespace knmconbp
