#pragma once
// The narrow storage interface the providers and the resolver work through, so that a second
// engine (PostgreSQL) can join behind it. Statements use named parameters (":name").
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace knmconbp {

struct TColumnOrigin {
    QString Table;
    QString Column;
};

// The engine refused a row because it repeats a unique key.
class EKeyViolation : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The storage itself failed (disk full, read-only, locked too long, I/O): not a fault of one row.
// The engine may already have dropped the whole transaction, so the unit of work fails as one.
class EStorageFailure : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class IStatement {
public:
    virtual ~IStatement() = default;
    // Parameter names without the colon, in the order they first occur.
    virtual const QStringList& ParamNames() const = 0;
    // Binds every occurrence of a parameter; the name is matched regardless of letter case.
    // Returns false when the statement has no parameter of that name.
    virtual bool Bind(const QString& name, const QVariant& value) = 0;
    // Unbinds everything and rewinds, ready to run again.
    virtual void Reset() = 0;

    // Result columns.
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    // The table and column a result column comes from; nullopt for an expression.
    virtual std::optional<TColumnOrigin> ColumnOrigin(int column) const = 0;

    // Steps to the next row; false at the end.
    virtual bool Next() = 0;
    // The current row's value, converted to the conventions of the data packets for that type.
    virtual QVariant Value(int column, TFieldType type) const = 0;

    // Runs a statement that returns no rows; returns the number of rows it changed.
    virtual int Execute() = 0;
};

// Which engine is behind a connection, for the few statements whose spelling differs.
enum class TEngine { Sqlite, Postgres };

// ReadWrite: the providers and the resolver. ReadOnly: statements that come from clients, on a
// connection the engine itself keeps from writing.
enum class TOpenMode { ReadWrite, ReadOnly };

// A connection. Errors raise EDatabaseError with the engine's message.
class IDatabase {
public:
    virtual ~IDatabase() = default;
    virtual TEngine Engine() const = 0;
    virtual std::unique_ptr<IStatement> Prepare(const QString& sql) = 0;
    virtual void Exec(const QString& sql) = 0; // statements without parameters or results
    virtual bool IsReadOnly() const = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Nested units inside a transaction: one row of a delta.
    virtual void Savepoint(const QString& name) = 0;
    virtual void Release(const QString& name) = 0;
    virtual void RollbackTo(const QString& name) = 0;
    // An SQL expression giving the text of sqlExpression folded for comparison as a reader sees
    // it: letter case and accents ignored ("Gómez" and "GOMEZ" fold alike). Criteria compare
    // Folded(column) LIKE Folded(:value), so both sides must fold the same way.
    virtual QString Folded(const QString& sqlExpression) const = 0;

    // Turns this connection into the one that runs clients' own statements (README.md): reads
    // only, of these tables only, and of them only the rows of the companies last given to
    // RestrictToCompanies (none until then). An engine that cannot enforce this refuses.
    virtual void ServeClientStatements(const QStringList& companyTables)
    {
        Q_UNUSED(companyTables);
        throw EDatabaseError(QStringLiteral("This storage cannot run statements from clients"));
    }
    virtual void RestrictToCompanies(const std::vector<int>& companies)
    {
        Q_UNUSED(companies);
        throw EDatabaseError(QStringLiteral("This storage cannot run statements from clients"));
    }
};

// Rolls back unless committed, whatever way the scope is left.
class Transaction {
public:
    explicit Transaction(IDatabase& db) : FDb(db) { FDb.Begin(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction()
    {
        if (!FDone) {
            try {
                FDb.Rollback();
            } catch (...) {
                // Nothing sensible to do while unwinding; the engine drops the transaction anyway.
            }
        }
    }
    void Commit()
    {
        FDb.Commit();
        FDone = true;
    }

private:
    IDatabase& FDb;
    bool FDone = false;
};

} // namespace knmconbp
