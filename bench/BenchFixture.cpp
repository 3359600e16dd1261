/*
 * Builds and caches the SQLite files the benchmarks run against, one per register size. RegisterDb
 * looks a size up in a process-wide map and, on a miss, has the TRegisterDb constructor write the
 * file and then open a read-only handle on it. The application-server connection comes later, on
 * the first call to Connection. SomeEmployee and EmployeeRequest together yield a query that
 * matches a generated row, and DropDatabases must run before static objects are destroyed.
 */
#include "BenchFixture.h"

#include "DNmConbp.h"
#include "DemoData.h"
#include "SqliteStorage.h"
#include "components/DCOMConnection.h"
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <sqlite3.h>

namespace bench {

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("knmconbp-bench-XXXXXX")));
    if (!dir.isValid())
        throw Exception(QStringLiteral("Cannot create a temporary folder: %1").arg(dir.errorString()));
    return dir;
}

// RegisterDb calls this before Folder, so at exit the folder object would be destroyed first, with
// the files still open, unless DropDatabases has emptied the map. The unique_ptr keeps each
// database at a fixed address for the references handed out.
std::map<int, std::unique_ptr<TRegisterDb>>& Databases() {
    static std::map<int, std::unique_ptr<TRegisterDb>> databases;
    return databases;
}

} // namespace

QString DemoPassword() {
    // Read afresh on each call, so the variable must not change between creating a database and
    // logging in to it. An empty value counts as unset.
    const QByteArray password = qgetenv("KNMCONBP_DEMO_PASSWORD");
    return password.isEmpty() ? QStringLiteral("demo") : QString::fromLocal8Bit(password);
}

TRegisterDb::TRegisterDb(const QString& path, int rows) : FPath(path), FRows(rows) {
    {
        knmconbp::SqliteDatabase db(path, knmconbp::TOpenMode::ReadWrite);
        knmconbp::TDemoSettings demo;
        demo.Password = DemoPassword();
        knmconbp::EnsureSchema(db, demo); // schema, demo companies, users and their rights
        // The demo data set brings a handful of register rows of its own; the register measured
        // holds exactly the generated ones.
        db.Exec(QStringLiteral("DELETE FROM NM_CONBP"));
        knmconbp::TBulkSettings bulk;
        bulk.Companies = 1; // every row in company kCompany: one company's register is what a client opens
        bulk.RegisterRows = rows;
        knmconbp::InsertBulkData(db, bulk);
        db.Exec(QStringLiteral("ANALYZE"));
        // Moves any write-ahead log into the main file and empties it, so that readers start from
        // the database file alone.
        db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &FBare,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. The message must be read before
        // the close, and the close must happen here because the destructor does not run when a
        // constructor throws.
        const QString why = QString::fromUtf8(sqlite3_errmsg(FBare));
        sqlite3_close(FBare);
        FBare = nullptr;
        throw Exception(QStringLiteral("Cannot open %1: %2").arg(path, why));
    }
}

TRegisterDb::~TRegisterDb() {
    FConnection.reset();
    sqlite3_close_v2(FBare);
}

SDCOMConnection& TRegisterDb::Connection() {
    if (!FConnection) {
        // The in-process server takes its database file from the environment when the transport
        // creates it, so the variable must name this file at the moment of connecting.
        qputenv("KNMCONBP_DB", QFile::encodeName(FPath));
        auto connection = std::make_unique<SDCOMConnection>();
        connection->setObjectName(QStringLiteral("DCOMCnction"));
        connection->SetProtocol(QStringLiteral("local"));
        connection->SetServerName(QStringLiteral("KNmConbp.KNmConbpDmr"));
        connection->Open();
        connection->Login(QStringLiteral("DEMO"), DemoPassword());
        // Stored only after Login succeeds, so a failed attempt leaves the member null and the
        // next call starts over.
        FConnection = std::move(connection);
    }
    return *FConnection;
}

TRecordsRequest EmployeeRequest(const TEmployeeKey& key) {
    TRecordsRequest request;
    request.ProviderName = QStringLiteral("DtsPEmpleado");
    request.CommandText = QString::fromUtf8(NmConbpSql::QryEmpleado);
    request.Company = kCompany;
    request.Params = {TParamData{QStringLiteral("pcodempr"), TFieldType::ftSmallint, key.Company},
                      TParamData{QStringLiteral("pcodempl"), TFieldType::ftFloat, key.Employee},
                      TParamData{QStringLiteral("pnrocont"), TFieldType::ftString, key.Contract}};
    return request;
}

TEmployeeKey TRegisterDb::SomeEmployee() const {
    // The register holds the contract as the module passes it on (unpadded text).
    const char* sql =
        "SELECT COD_EMPL, NRO_CONT FROM NM_CONBP WHERE COD_EMPR = ? ORDER BY COD_EMPL LIMIT 1 OFFSET ?";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FBare, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(FBare)));
    sqlite3_bind_int(stmt, 1, kCompany);
    // With 1000 rows the offset is 500, which picks the 501st row in employee order.
    sqlite3_bind_int(stmt, 2, FRows / 2);
    TEmployeeKey key;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        key.Company = kCompany;
        key.Employee = sqlite3_column_double(stmt, 0);
        key.Contract = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    // Company keeps its default 0 when no row was read, which marks the empty result.
    if (key.Company == 0)
        throw Exception(QStringLiteral("%1 holds no register rows").arg(FPath));
    return key;
}

TRegisterDb& RegisterDb(int rows) {
    auto& databases = Databases();
    auto it = databases.find(rows);
    if (it == databases.end()) {
        const QString path = Folder().filePath(QStringLiteral("register-%1.sqlite").arg(rows));
        const auto start = std::chrono::steady_clock::now();
        auto db = std::make_unique<TRegisterDb>(path, rows);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "generated %s: %d register rows in %.2f s\n", qPrintable(path), rows, seconds);
        // Reached only if construction succeeded, so a failure leaves no entry behind.
        it = databases.emplace(rows, std::move(db)).first;
    }
    return *it->second;
}

void DropDatabases() {
    Databases().clear();
}

double MeasureSecondsPerCall(const std::function<void()>& fn, int minRuns, double minSeconds) {
    using Clock = std::chrono::steady_clock;
    fn(); // warm: statement caches, page cache, allocator
    long runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        fn();
        ++runs;
        // Both minimums must be met: with 3 runs and 0.3 s, a 0.2 s call stops after 3 runs, a
        // 0.01 s call after about 30. The warm-up call is not counted.
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (runs < minRuns || elapsed < minSeconds);
    return elapsed / double(runs);
}

} // namespace bench
