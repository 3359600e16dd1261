#pragma once
// PostgreSQL behind the storage interface, through libpq. The connection is a libpq connection
// string ("host=/run/postgresql dbname=knmconbp user=knmconbp"); the schema the statements see
// is the role's search path. Statements keep their ":name" parameters: they are turned into
// PostgreSQL's numbered ones when prepared, and every value travels as text (blobs as bytes)
// so that the server infers each parameter's type from where it stands, as SQLite does.
#include "Storage.h"

#include <QHash>
#include <optional>
#include <vector>

struct pg_conn;

namespace knmconbp {

class PgDatabase final : public IDatabase {
public:
    // ReadOnly: every transaction is read-only, and only statements that read are accepted.
    // A user given here takes the place of the connection string's.
    PgDatabase(const QString& connection, TOpenMode mode, const QString& user = {});
    ~PgDatabase() override;
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    TEngine Engine() const override { return TEngine::Postgres; }
    std::unique_ptr<IStatement> Prepare(const QString& sql) override;
    void Exec(const QString& sql) override;
    bool IsReadOnly() const override { return FMode == TOpenMode::ReadOnly; }
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void Savepoint(const QString& name) override;
    void Release(const QString& name) override;
    void RollbackTo(const QString& name) override;

    QString Folded(const QString& sqlExpression) const override;

    // Clients' statements (README.md): this read-only connection's role reads the company tables
    // through row-level security, which lets it see the companies the owner's connection writes
    // for this connection's backend into KSRV_SCOPE; each statement runs in a read-only
    // transaction of its own with a time limit, and its rows are fetched one by one.
    void SetScopeWriter(IDatabase& owner, int statementMilliseconds);
    void ServeClientStatements(const QStringList& companyTables) override;
    void RestrictToCompanies(const std::vector<int>& companies) override;
    bool ServesClients() const { return FServesClients; }
    int StatementMilliseconds() const { return FStatementMs; }

    // The backend process serving this connection (what pg_backend_pid() answers on it).
    int BackendPid() const;

    // Used by the statements of this connection.
    pg_conn* Handle() const { return FConn; }
    QString NextStatementName();
    void Discard(const QString& statementName);
    std::optional<TColumnOrigin> Origin(unsigned tableOid, int column);

private:
    void DropDiscarded();

    void WriteScope(const std::vector<int>& companies);

    pg_conn* FConn = nullptr;
    TOpenMode FMode;
    IDatabase* FScopeWriter = nullptr;
    int FStatementMs = 10'000;
    bool FServesClients = false;
    std::optional<std::vector<int>> FCompanies;
    qint64 FStatementCounter = 0;
    QStringList FDiscarded; // prepared statements to deallocate once no transaction is open
    QHash<quint64, std::optional<TColumnOrigin>> FOrigins;
};

// ":name" parameters turned into "$n", outside quotes, comments and "::" casts. Each occurrence
// gets a number of its own, so that PostgreSQL may infer a different type at each place (as
// SQLite, whose parameters have no type, allows); the same name in any letter case is one
// parameter for binding. Names come back in the order they first occur.
struct TNumberedSql {
    QString Sql;
    QStringList Names;
    std::vector<int> Occurrences; // for $1, $2, ...: the index of its name in Names
};
TNumberedSql NumberParameters(const QString& sql);

// True when the statement's first word is one that only reads (SELECT, WITH, VALUES, TABLE).
bool IsReadingStatement(const QString& sql);

} // namespace knmconbp
