#include "OpenStorage.h"
#include "PgStorage.h"
#include "Providers.h"
#include "Schema.h"
#include "SqliteStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace knmconbp {

namespace {

// What a client's own statement may read: the company tables of the scratch provider, never
// users, rights, notes or program locations (README.md).
QStringList ClientTables() {
    QStringList tables;
    for (const auto& provider : Providers())
        if (provider.ClientCommandText)
            tables << provider.Tables;
    return tables;
}

QString FirstValue(IDatabase& db, const QString& sql) {
    auto stmt = db.Prepare(sql);
    return stmt->Next() ? stmt->Value(0, TFieldType::ftString).toString() : QString();
}

QString Literal(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The engine keeps the read-only connection from writing and from reading beyond its rows only
// when it is a role of its own: not the owner, not able to skip rights or row security.
void CheckReaderRole(IDatabase& readWrite, IDatabase& readOnly) {
    const QString owner = FirstValue(readWrite, QStringLiteral("SELECT current_user"));
    const QString reader = FirstValue(readOnly, QStringLiteral("SELECT current_user"));
    const bool privileged =
        FirstValue(readOnly, QStringLiteral("SELECT CASE WHEN rolsuper OR rolbypassrls THEN 'S' ELSE 'N' END "
                                            "FROM pg_catalog.pg_roles WHERE rolname = current_user")) !=
        QLatin1String("N");
    if (reader == owner || privileged)
        throw EServerError(
            QStringLiteral("The read-only PostgreSQL connection must use a role of its own without special "
                           "rights (it uses \"%1\"; the tables belong to \"%2\")")
                .arg(reader, owner));
    // A client's query runs as this role: it must not hold a lock past its answer or stop other
    // servers' connections (scripts/pg-restrict-functions.sql takes these from it).
    const bool reachesPast = FirstValue(readOnly, QStringLiteral(
        "SELECT CASE WHEN has_function_privilege('pg_catalog.pg_advisory_lock(bigint)', 'EXECUTE') "
        "OR has_function_privilege('pg_catalog.pg_terminate_backend(integer, bigint)', 'EXECUTE') "
        "THEN 'S' ELSE 'N' END")) != QLatin1String("N");
    if (reachesPast)
        throw EServerError(
            QStringLiteral("The read-only PostgreSQL role \"%1\" may still take advisory locks or signal other "
                           "connections: run scripts/pg-restrict-functions.sql on the database as a superuser")
                .arg(reader));
}

// Row-level security for the clients' role, set up by the owner: every company table shows a
// role other than the owner the rows of the companies that KSRV_SCOPE holds for its backend
// process, and the owner's connection alone writes KSRV_SCOPE. The policy reads the scope
// through a function that runs with the owner's rights, so the clients' role cannot read the
// scope table itself, and a backend's process number is not something a statement can change.
// Two servers setting this up at once would collide on the catalog: the schema lock orders them.
// Every worker of every server opens its own connections, and changing a policy locks its table
// against everyone: what is in place already is left alone.
bool ReaderIsProtected(IDatabase& owner, const QString& reader, const QStringList& tables) {
    QStringList checks = {
        QStringLiteral("to_regclass('ksrv_scope') IS NOT NULL"),
        QStringLiteral("to_regprocedure('ksrv_companies()') IS NOT NULL"),
        QStringLiteral("has_schema_privilege(%1, current_schema(), 'USAGE')").arg(Literal(reader)),
        QStringLiteral("(SELECT COUNT(*) FROM pg_catalog.pg_policies WHERE schemaname = current_schema() "
                       "AND policyname = 'ksrv_companies') = %1")
            .arg(tables.size())};
    for (const auto& table : tables)
        checks << QStringLiteral("has_table_privilege(%1, %2, 'SELECT')")
                      .arg(Literal(reader), Literal(table.toLower()));
    return FirstValue(owner, QStringLiteral("SELECT CASE WHEN %1 THEN 'S' ELSE 'N' END")
                                 .arg(checks.join(QStringLiteral(" AND ")))) == QLatin1String("S");
}

void ProtectForReader(IDatabase& owner, const QString& reader) {
    const QStringList tables = ClientTables();
    if (ReaderIsProtected(owner, reader, tables))
        return;
    Transaction tx(owner);
    owner.Exec(
        QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('knmconbp schema ' || current_schema()))"));
    owner.Exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS KSRV_SCOPE (PID INTEGER PRIMARY KEY, COMPANIES SMALLINT[] NOT NULL)"));
    owner.Exec(QStringLiteral(
        "DO $$BEGIN EXECUTE format('CREATE OR REPLACE FUNCTION KSRV_COMPANIES() RETURNS SMALLINT[] "
        "LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS "
        "''SELECT COMPANIES FROM %I.KSRV_SCOPE WHERE PID = pg_catalog.pg_backend_pid()''', "
        "current_schema()); END$$"));
    for (const auto& table : tables) {
        owner.Exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table));
        owner.Exec(QStringLiteral("DROP POLICY IF EXISTS KSRV_COMPANIES ON %1").arg(table));
        // The function in a sub-select: evaluated once per statement, not once per row.
        owner.Exec(QStringLiteral("CREATE POLICY KSRV_COMPANIES ON %1 FOR SELECT USING (COD_EMPR = ANY "
                                  "((SELECT KSRV_COMPANIES())::SMALLINT[]))")
                       .arg(table));
    }
    // Rights follow the configuration: whatever role reads is granted these tables only.
    owner.Exec(
        QStringLiteral("DO $$BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), %1); "
                       "EXECUTE format('GRANT SELECT ON %2 TO %I', %1); END$$")
            .arg(Literal(reader), tables.join(QStringLiteral(", "))));
    tx.Commit();
}

TStorage OpenPostgres(const TStorageSettings& settings, const TDemoSettings& demo) {
    auto readWrite = std::make_unique<PgDatabase>(settings.PgConnection, TOpenMode::ReadWrite);
    EnsureSchema(*readWrite, demo);
    auto readOnly =
        settings.PgReaderConnection.isEmpty()
            ? std::make_unique<PgDatabase>(settings.PgConnection, TOpenMode::ReadOnly, kPgReaderRole)
            : std::make_unique<PgDatabase>(settings.PgReaderConnection, TOpenMode::ReadOnly);
    CheckReaderRole(*readWrite, *readOnly);
    ProtectForReader(*readWrite, FirstValue(*readOnly, QStringLiteral("SELECT current_user")));
    // Scopes of connections that ended; their process numbers may come back.
    readWrite->Exec(QStringLiteral(
        "DELETE FROM KSRV_SCOPE WHERE PID NOT IN (SELECT pid FROM pg_catalog.pg_stat_activity)"));
    readOnly->SetScopeWriter(*readWrite, settings.ClientStatementMilliseconds);
    readOnly->ServeClientStatements(ClientTables());
    TStorage s;
    s.ReadWrite = std::move(readWrite);
    s.ReadOnly = std::move(readOnly);
    return s;
}

TStorage OpenSqlite(const TStorageSettings& settings, const TDemoSettings& demo) {
    // A folder made for the data is its owner's only; folders above it are the system's.
    const QString dir = QFileInfo(settings.DatabasePath).absolutePath();
    if (!QFileInfo::exists(dir)) {
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent) ||
            (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST))
            throw EServerError(QStringLiteral("Cannot create the folder %1 for the database").arg(dir));
    }
    TStorage s;
    s.ReadWrite = std::make_unique<SqliteDatabase>(settings.DatabasePath, TOpenMode::ReadWrite);
    EnsureSchema(*s.ReadWrite, demo);
    s.ReadOnly = std::make_unique<SqliteDatabase>(settings.DatabasePath, TOpenMode::ReadOnly);
    s.ReadOnly->ServeClientStatements(ClientTables());
    return s;
}

} // namespace

std::unique_ptr<IDatabase> OpenReadWrite(const TStorageSettings& settings) {
    if (!settings.PgConnection.isEmpty())
        return std::make_unique<PgDatabase>(settings.PgConnection, TOpenMode::ReadWrite);
    return std::make_unique<SqliteDatabase>(settings.DatabasePath, TOpenMode::ReadWrite);
}

TStorage OpenStorage(const TStorageSettings& settings, const TDemoSettings& demo) {
    return settings.PgConnection.isEmpty() ? OpenSqlite(settings, demo) : OpenPostgres(settings, demo);
}

} // namespace knmconbp
