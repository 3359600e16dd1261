#pragma once
// What a client's own statement may do on the SQLite connection that runs it (see README.md):
// an authorizer that allows reads of the company tables only from inside per-connection views
// filtered to the session's companies, a list of allowed functions, and a budget of work and time
// after which the statement is stopped.
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace knmconbp {

class SqliteClientGuard {
public:
    // Installs the authorizer, the progress handler and the engine's limits on the connection.
    explicit SqliteClientGuard(sqlite3* db);
    ~SqliteClientGuard();
    SqliteClientGuard(const SqliteClientGuard&) = delete;
    SqliteClientGuard& operator=(const SqliteClientGuard&) = delete;

    // Creates the scope table and the views over these tables; each must have COD_EMPR.
    void Protect(const QStringList& companyTables);
    void SetCompanies(const std::vector<int>& companies);

    // A client's statement starts running: a fresh budget, and no transaction left open, so
    // that it reads the latest committed rows.
    void Start();
    // Why the authorizer refused the last statement, or why the progress handler stopped it.
    const QString& Denial() const { return FDenial; }
    const QString& Stop() const { return FStop; }

    // Work allowed per statement: virtual machine steps and wall-clock time.
    static constexpr qint64 kWorkSteps = 50'000'000;
    static constexpr qint64 kWorkMilliseconds = 10'000;
    // The longest text or blob one value may hold.
    static constexpr int kMaxValueBytes = 16 * 1024 * 1024;

private:
    static int Authorize(void* self, int action, const char* arg1, const char* arg2, const char* db,
                         const char* context);
    static int Progress(void* self);
    int Decide(int action, const char* arg1, const char* arg2, const char* db, const char* context);
    void ExecTrusted(const QString& sql);

    sqlite3* FDb;
    bool FTrusted = false;
    QString FPrefix;       // of the inner views: random per connection
    QSet<QString> FTables; // upper case
    QSet<QString> FViews;  // upper case, outer and inner
    QString FDenial;
    QString FStop;
    QElapsedTimer FClock;
    qint64 FTicks = 0;
};

} // namespace knmconbp
