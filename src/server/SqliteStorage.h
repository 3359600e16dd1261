#pragma once
// SQLite behind the storage interface. One file; a read-write connection for the providers and
// the resolver, and, opened with SQLITE_OPEN_READONLY, a second one for statements that come
// from clients, so that the engine itself refuses any write they attempt.
#include "Storage.h"

#include <memory>

struct sqlite3;

namespace knmconbp {

class SqliteClientGuard;

class SqliteDatabase final : public IDatabase {
public:
    // ReadWrite creates the file if it does not exist.
    SqliteDatabase(const QString& path, TOpenMode mode);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    TEngine Engine() const override { return TEngine::Sqlite; }
    std::unique_ptr<IStatement> Prepare(const QString& sql) override;
    void Exec(const QString& sql) override;
    bool IsReadOnly() const override { return FMode == TOpenMode::ReadOnly; }
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void Savepoint(const QString& name) override;
    void Release(const QString& name) override;
    void RollbackTo(const QString& name) override;
    // KFOLD(x), a function registered on every connection (see FoldText).
    QString Folded(const QString& sqlExpression) const override;

    void ServeClientStatements(const QStringList& companyTables) override;
    void RestrictToCompanies(const std::vector<int>& companies) override;

    const QString& Path() const { return FPath; }
    // How long a statement waits for another connection's lock before it fails.
    void SetBusyTimeout(int milliseconds) { FBusyTimeoutMs = milliseconds; }

private:
    static int OnBusy(void* self, int count);

    sqlite3* FDb = nullptr;
    std::unique_ptr<SqliteClientGuard> FGuard;
    std::vector<int> FCompanies;
    bool FCompaniesSet = false;
    int FBusyTimeoutMs = 5000;
    qint64 FBusySince = 0; // ms since epoch of the current wait; 0: not waiting
    int FWaitedMs = 0;
    QString FPath;
    TOpenMode FMode;
};

// Date and time as stored: ISO text with milliseconds, local time.
QString DateTimeToText(const QDateTime& value);
QDateTime TextToDateTime(const char* text, int length);

// What KFOLD gives: the text decomposed, its combining marks dropped and its case folded, so
// that comparisons ignore accents and letter case in every script (SQLite's own UPPER and LIKE
// fold ASCII letters only).
QString FoldText(const QString& text);

} // namespace knmconbp
