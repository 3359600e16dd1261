// The employee re-query (provider DtsPEmpleado, the module's point request) on both engines side
// by side: the bare statement through the engine's own C library, and the in-process server's
// GetRecords over it, on the same generated data (10 000 register rows in company 1).
// PostgreSQL: $KNMCONBP_BENCH_PG names a database (scripts/pg-cluster start prints one); the
// benchmark works in a schema of its own, dropped at exit.
#include "AppServer.h"
#include "DemoData.h"
#include "PgStorage.h"
#include "Providers.h"
#include "rtl/LocalTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace knmconbp;

namespace {

constexpr int kRows = 10000;
// An employee of the generated data (InsertBulkData), with its contract.
constexpr double kEmployee = 5000001000.0;
const char* const kContract = "B-00001000";

// Both bare benchmarks take their SQL from the provider itself, so they run the statement that
// GetRecords is asked for.
QString EmployeeSql() { return FindProvider(QStringLiteral("DtsPEmpleado"))->Statement; }

// Builds the same data on both engines. SQLite is always filled; PostgreSQL only when a connection
// string is given, and an empty PgConnection afterwards tells the benchmarks and the destructor
// that it is absent.
struct TFixture {
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/knmconbp-bench-XXXXXX")};
    QString Base = qEnvironmentVariable("KNMCONBP_BENCH_PG");
    // The Id128 form is 32 hexadecimal digits without braces or hyphens, so the name needs no
    // quoting in SQL and does not collide with another run's schema.
    QString Schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    TServerSettings Sqlite, Postgres;

    TFixture() {
        Sqlite.DatabasePath = Dir.filePath(QStringLiteral("bench.sqlite"));
        Fill(Sqlite);
        if (Base.isEmpty())
            return;
        // Created over the base connection, before the first connection whose search path names
        // it.
        Run(QStringLiteral("CREATE SCHEMA %1").arg(Schema));
        // The option is appended as another keyword, so the given string must be in libpq's
        // keyword=value form. Unqualified table names then resolve to this schema alone, apart
        // from the system catalog.
        Postgres.PgConnection = Base + QStringLiteral(" options='-csearch_path=%1'").arg(Schema);
        Fill(Postgres);
    }
    ~TFixture() {
        if (!Postgres.PgConnection.isEmpty())
            Run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Schema));
    }
    // Each call opens and closes its own connection. The message level is raised first so that the
    // notices of a cascading drop are not printed.
    void Run(const QString& sql) const {
        PGconn* c = PQconnectdb(Base.toUtf8().constData());
        PQclear(PQexec(c, "SET client_min_messages = warning"));
        PQclear(PQexec(c, sql.toUtf8().constData()));
        PQfinish(c);
    }
    static void Fill(TServerSettings& s) {
        // One pass over 8192 bytes keeps password hashing short in the setup and the login,
        // neither of which is timed.
        s.Demo.PasswordCost = {1, 8192};
        s.PasswordCost = s.Demo.PasswordCost;
        auto db = OpenReadWrite(s);
        EnsureSchema(*db, s.Demo);
        // Register rows put in along with the schema are removed, so that the table holds the
        // generated ones alone.
        db->Exec(QStringLiteral("DELETE FROM NM_CONBP"));
        InsertBulkData(*db, {1, kRows});
        // Must follow the inserts: it gives the planner statistics about the rows now there. The
        // same word works on both engines.
        db->Exec(QStringLiteral("ANALYZE"));
    }
};

// Built on first use, which is before the timed loop in every benchmark, and destroyed when the
// process ends.
TFixture& Fixture() {
    static TFixture f;
    return f;
}

// The statement prepared once; each call binds the three parameters, steps and takes the row's
// three texts, as a provider would.
void Employee_BareSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Fixture().Sqlite.DatabasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = EmployeeSql().toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    for (auto _ : state) {
        // The parameter positions are looked up by name on each pass, so the lookups are part of
        // the measured time.
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":pcodempr"), 1);
        sqlite3_bind_double(stmt, sqlite3_bind_parameter_index(stmt, ":pcodempl"), kEmployee);
        sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":pnrocont"), kContract, -1, SQLITE_STATIC);
        std::vector<QVariant> row;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < 3; ++i)
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
        // Each row adds three texts, so exactly 3 means one row; none gives 0 and two give 6.
        if (row.size() != 3)
            return state.SkipWithError("the employee query found no single row");
        benchmark::DoNotOptimize(row);
        // Without the reset, the next pass could not bind its values to the statement already
        // stepped.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void Employee_BarePostgres(benchmark::State& state) {
    if (Fixture().Postgres.PgConnection.isEmpty())
        return state.SkipWithError("set KNMCONBP_BENCH_PG to a PostgreSQL connection string");
    PGconn* conn = PQconnectdb(Fixture().Postgres.PgConnection.toUtf8().constData());
    // PostgreSQL knows parameters by number and not by name. The values array in the loop must
    // follow this numbering: company, employee, contract.
    const TNumberedSql numbered = NumberParameters(EmployeeSql());
    PQclear(PQprepare(conn, "employee", numbered.Sql.toUtf8().constData(), 0, nullptr));
    // Written without exponent or decimals, as "5000001000"; the default format would round it to
    // six digits.
    const QByteArray employee = QByteArray::number(kEmployee, 'f', 0);
    for (auto _ : state) {
        const char* values[] = {"1", employee.constData(), kContract};
        PGresult* res = PQexecPrepared(conn, "employee", 3, values, nullptr, nullptr, 0);
        std::vector<QVariant> row;
        for (int r = 0; r < PQntuples(res); ++r)
            for (int i = 0; i < 3; ++i)
                row.emplace_back(QString::fromUtf8(PQgetvalue(res, r, i), PQgetlength(res, r, i)));
        // The texts were copied into the row above, because clearing the result frees the memory
        // they were read from.
        PQclear(res);
        if (row.size() != 3)
            return state.SkipWithError("the employee query found no single row");
        benchmark::DoNotOptimize(row);
    }
    PQfinish(conn);
}

// GetRecords of the in-process server, logged in as DEMO, on the engine's database.
void GetRecords(benchmark::State& state, const TServerSettings& settings) {
    KNmConbpServer server(settings);
    server.Login(QStringLiteral("DEMO"), settings.Demo.Password);
    TRecordsRequest request;
    request.ProviderName = QStringLiteral("DtsPEmpleado");
    request.Company = 1;
    // The names are those of the statement's parameters without the colon, and the values are the
    // ones the bare benchmarks bind.
    request.Params = {TParamData{QStringLiteral("pcodempr"), TFieldType::ftSmallint, 1},
                      TParamData{QStringLiteral("pcodempl"), TFieldType::ftFloat, kEmployee},
                      TParamData{QStringLiteral("pnrocont"), TFieldType::ftString, QString::fromLatin1(kContract)}};
    if (server.GetRecords(request).Rows.size() != 1)
        return state.SkipWithError("the employee query found no single row");
    for (auto _ : state)
        benchmark::DoNotOptimize(server.GetRecords(request));
}

void Employee_GetRecordsSqlite(benchmark::State& state) { GetRecords(state, Fixture().Sqlite); }

void Employee_GetRecordsPostgres(benchmark::State& state) {
    if (Fixture().Postgres.PgConnection.isEmpty())
        return state.SkipWithError("set KNMCONBP_BENCH_PG to a PostgreSQL connection string");
    GetRecords(state, Fixture().Postgres);
}

// Each engine's bare statement is followed by its GetRecords, so the two figures to compare stand
// next to each other.
BENCHMARK(Employee_BareSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(Employee_GetRecordsSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(Employee_BarePostgres)->Unit(benchmark::kMicrosecond);
BENCHMARK(Employee_GetRecordsPostgres)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("sqlite", sqlite3_libversion());
    benchmark::AddCustomContext("libpq", QByteArray::number(PQlibVersion()).constData());
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_postgres: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
