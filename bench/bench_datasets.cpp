// Datasets over the in-process application server, each beside the bare SQLite work underneath it:
//   Register_*   opening the register (provider DtsPNmConbp) of 1k, 10k and 100k rows
//   Employee_*   re-querying the employee query (provider DtsPEmpleado) for one employee
// The *_Bare rows are the engine alone: one prepared sqlite3 statement, each row into a
// std::vector<QVariant> with the packet's types. The *_GetRecords rows are the server call without
// a dataset, to tell the server's share from the client's. The client rows carry the ratio to the
// bare statement (x_bare), measured in the same benchmark right before and after its own loop.
//   Register_FirstOpen  the open in a fresh process (each side its own process), beside the bare scan
//   Register_Keystroke  Locate as the lookup's incremental search calls it, beside the pass over rows
//   Register_KeepRows   the local query-by-example's narrowing of the open register
#include "BareSqlite.h"
#include "BenchFixture.h"
#include "DNmConbp.h"

#include "base/DGnLibre.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"
#include "rtl/LocalTime.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <sqlite3.h>

namespace {

using bench::TRegisterDb;
using Clock = std::chrono::steady_clock;

// Goals: how many times the bare statement a client operation may cost.
constexpr double kRegisterGoal = 1.5; // beside the bare scan that converts every date afresh
constexpr double kEmployeeGoal = 8.0;

// The module's statements, byte for byte, from the module itself.
const char* const kRegisterSql = NmConbpSql::QryNmConbp;
const char* const kEmployeeSql = NmConbpSql::QryEmpleado;

// The same rows the server returns for one company's register: the provider's statement narrowed
// to the company (the server wraps it as SELECT * FROM (...) WHERE COD_EMPR = :c, which SQLite
// flattens into this).
const char* const kBareRegisterSql = "SELECT * FROM NM_CONBP WHERE COD_EMPR = ?";

enum class TKind { Text, Int, Double, DateTime };
// NM_CONBP's columns in table order, with the type the data packet gives each.
const TKind kRegisterColumns[] = {TKind::Text,   TKind::DateTime, TKind::Text,     TKind::Int,  TKind::Int,
                                  TKind::Double, TKind::Text,     TKind::DateTime, TKind::Text, TKind::Int};
constexpr int kRegisterColumnCount = int(std::size(kRegisterColumns));

// The bare register scan: every date text into a local-time QDateTime, as the server converts
// them. With cacheDates it remembers conversions of repeated texts, which paid while the zone file
// was checked on every conversion and the fixture repeated its timestamps; Register_BareDateCache
// shows what it costs now that change times differ on every row.
class TBareRegisterScan {
public:
    TBareRegisterScan(sqlite3* db, bool cacheDates) : FStmt(db, kBareRegisterSql), FCacheDates(cacheDates) {
        if (sqlite3_column_count(*FStmt) != kRegisterColumnCount)
            throw Exception(QStringLiteral("NM_CONBP has %1 columns, the bare scan reads %2")
                                .arg(sqlite3_column_count(*FStmt))
                                .arg(kRegisterColumnCount));
    }

    // The raw size of the values of the last run: text bytes, 4 per integer, 8 per number or date.
    double RawBytes = 0;

    std::vector<std::vector<QVariant>> Run(int company) {
        sqlite3_stmt* s = *FStmt;
        sqlite3_reset(s);
        sqlite3_bind_int(s, 1, company);
        std::vector<std::vector<QVariant>> rows;
        RawBytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<QVariant> row;
            row.reserve(kRegisterColumnCount);
            for (int c = 0; c < kRegisterColumnCount; ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                RawBytes += kRegisterColumns[c] == TKind::Text  ? sqlite3_column_bytes(s, c)
                            : kRegisterColumns[c] == TKind::Int ? 4
                                                                : 8;
                switch (kRegisterColumns[c]) {
                case TKind::Int:
                    row.emplace_back(sqlite3_column_int(s, c));
                    break;
                case TKind::Double:
                    row.emplace_back(sqlite3_column_double(s, c));
                    break;
                case TKind::Text:
                    row.emplace_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                          sqlite3_column_bytes(s, c)));
                    break;
                case TKind::DateTime:
                    row.emplace_back(Date(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                          sqlite3_column_bytes(s, c)));
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(s);
        return rows;
    }

private:
    QDateTime Date(const char* text, int n) {
        if (!FCacheDates)
            return ParseDateTime(text, n);
        const QByteArray key = QByteArray::fromRawData(text, n);
        if (auto it = FDates.constFind(key); it != FDates.cend())
            return *it;
        const QDateTime value = ParseDateTime(text, n);
        FDates.insert(QByteArray(text, n), value);
        return value;
    }

    TStmt FStmt;
    bool FCacheDates;
    QHash<QByteArray, QDateTime> FDates;
};

// The bare employee query: prepared once, bound and stepped per call.
class TBareEmployeeQuery {
public:
    TBareEmployeeQuery(sqlite3* db, const bench::TEmployeeKey& key)
        : FStmt(db, kEmployeeSql), FKey(key), FContract(key.Contract.toUtf8()) {
        sqlite3_stmt* s = *FStmt;
        FCompany = sqlite3_bind_parameter_index(s, ":pcodempr");
        FEmployee = sqlite3_bind_parameter_index(s, ":pcodempl");
        FContractIndex = sqlite3_bind_parameter_index(s, ":pnrocont");
    }

    std::vector<std::vector<QVariant>> Run() {
        sqlite3_stmt* s = *FStmt;
        sqlite3_reset(s);
        sqlite3_bind_int(s, FCompany, FKey.Company);
        sqlite3_bind_double(s, FEmployee, FKey.Employee);
        sqlite3_bind_text(s, FContractIndex, FContract.constData(), int(FContract.size()), SQLITE_STATIC);
        std::vector<std::vector<QVariant>> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<QVariant> row;
            row.reserve(3);
            for (int c = 0; c < 3; ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_NULL)
                    row.emplace_back();
                else
                    row.emplace_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                          sqlite3_column_bytes(s, c)));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(s);
        return rows;
    }

private:
    TStmt FStmt;
    bench::TEmployeeKey FKey;
    QByteArray FContract;
    int FCompany = 0, FEmployee = 0, FContractIndex = 0;
};

// ---- the client datasets, built as the module's data module builds them

template <class F>
F* Field(SClientDataSet* ds, const char* name, int size = 0, TProviderFlags flags = pfDefault) {
    auto* f = new F(ds);
    f->SetFieldName(QLatin1String(name));
    if (size > 0)
        f->SetSize(size);
    f->SetProviderFlags(flags);
    return f;
}

std::unique_ptr<SClientDataSet> Dataset(SDCOMConnection& connection, const char* name, const char* provider,
                                        const char* sql) {
    auto ds = std::make_unique<SClientDataSet>();
    ds->setObjectName(QLatin1String(name));
    ds->SetRemoteServer(&connection);
    ds->SetProviderName(QLatin1String(provider));
    ds->SetCompany(0); // the current company, as the module's datasets ask
    TStringList lines;
    lines.SetText(QString::fromUtf8(sql));
    ds->SetSQL(lines);
    return ds;
}

// The register with the module's persistent data fields (its calculated fields need the window).
std::unique_ptr<SClientDataSet> RegisterDataset(SDCOMConnection& connection) {
    auto ds = Dataset(connection, "QryNmConbp", "DtsPNmConbp", kRegisterSql);
    constexpr TProviderFlags key = pfInUpdate | pfInWhere | pfInKey;
    Field<TStringField>(ds.get(), "ACT_USUA", 8);
    Field<TDateTimeField>(ds.get(), "ACT_HORA");
    Field<TStringField>(ds.get(), "ACT_ESTA", 1)->SetFixedChar(true);
    Field<TSmallintField>(ds.get(), "COD_EMPR", 0, key);
    Field<TIntegerField>(ds.get(), "RMT_BOPE");
    Field<TFloatField>(ds.get(), "COD_EMPL", 0, key);
    Field<TStringField>(ds.get(), "NRO_CONT", 12, key);
    Field<TDateTimeField>(ds.get(), "FEC_EXPE");
    Field<TStringField>(ds.get(), "OPC_CERT", 2, key)->SetFixedChar(true);
    return ds;
}

std::unique_ptr<SClientDataSet> EmployeeDataset(SDCOMConnection& connection) {
    auto ds = Dataset(connection, "QryEmpleado", "DtsPEmpleado", kEmployeeSql);
    ds->Params().ParamByName(QStringLiteral("pcodempr"))->SetDataType(TFieldType::ftSmallint);
    ds->Params().ParamByName(QStringLiteral("pcodempl"))->SetDataType(TFieldType::ftFloat);
    ds->Params().ParamByName(QStringLiteral("pnrocont"))->SetDataType(TFieldType::ftString);
    Field<TStringField>(ds.get(), "NOM_EMPL", 25);
    Field<TStringField>(ds.get(), "APE_EMPL", 40);
    Field<TStringField>(ds.get(), "COD_INTE", 6);
    return ds;
}

// ---- reporting

// Runs the loop of a client benchmark and puts its cost beside the bare statement's, measured
// right before and right after the loop so that both see the same machine state.
template <class Client, class Bare>
void RunBeside(benchmark::State& state, Client&& client, Bare&& bare, double goal, double rowsPerCall,
               double bareMinSeconds) {
    const double bareBefore = bench::MeasureSecondsPerCall(bare, 3, bareMinSeconds);
    const auto start = Clock::now();
    for (auto _ : state)
        client();
    const double clientSeconds =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    const double bareAfter = bench::MeasureSecondsPerCall(bare, 3, bareMinSeconds);
    const double bareSeconds = (bareBefore + bareAfter) / 2;
    state.counters["us/call"] = clientSeconds * 1e6;
    state.counters["bare_us/call"] = bareSeconds * 1e6;
    if (rowsPerCall > 0) {
        state.counters["rows"] = rowsPerCall;
        state.counters["rows/s"] = rowsPerCall / clientSeconds;
        state.counters["bare_rows/s"] = rowsPerCall / bareSeconds;
    }
    state.counters["x_bare"] = clientSeconds / bareSeconds;
    state.counters["goal_x"] = goal;
    state.counters["met"] = clientSeconds / bareSeconds <= goal ? 1 : 0;
}

void ReportRows(benchmark::State& state, double rowsPerCall, double seconds) {
    state.counters["us/call"] = seconds * 1e6;
    if (rowsPerCall > 0) {
        state.counters["rows"] = rowsPerCall;
        state.counters["rows/s"] = rowsPerCall / seconds;
    }
}

template <class Fn> void RunTimed(benchmark::State& state, Fn&& fn, double rowsPerCall) {
    const auto start = Clock::now();
    for (auto _ : state)
        fn();
    ReportRows(state, rowsPerCall,
               std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations()));
}

TRecordsRequest RegisterRequest() {
    TRecordsRequest r;
    r.ProviderName = QStringLiteral("DtsPNmConbp");
    r.CommandText = QString::fromUtf8(kRegisterSql);
    r.Company = bench::kCompany;
    return r;
}

// ---- 1. the register

void Register_Bare(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TBareRegisterScan scan(db.Bare(), false);
    RunTimed(
        state, [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, db.Rows());
}

void Register_BareDateCache(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TBareRegisterScan scan(db.Bare(), true);
    RunTimed(
        state, [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, db.Rows());
}

void Register_GetRecords(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    IAppServer& server = db.Connection().AppServer();
    const TRecordsRequest request = RegisterRequest();
    if (server.GetRecords(request).Rows.size() != size_t(db.Rows()))
        return state.SkipWithError("the server returned another number of rows");
    TBareRegisterScan scan(db.Bare(), false);
    RunBeside(
        state, [&] { benchmark::DoNotOptimize(server.GetRecords(request)); },
        [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, kRegisterGoal, db.Rows(), 0.3);
}

// Query by example on the server: the register's request with one criterion of each kind (a text
// prefix folded for case and accents, a surname of the related employee table, a number), beside
// the whole register's request. Rows matched are reported.
void Register_Criteria(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    IAppServer& server = db.Connection().AppServer();
    TRecordsRequest request = RegisterRequest();
    switch (state.range(1)) {
    case 1: request.Criteria = {{QStringLiteral("OPC_CERT"), QStringLiteral("mm")}}; break;
    case 2: request.Criteria = {{QStringLiteral("APE_EMPL"), QString::fromUtf8("gómez")}}; break;
    case 3: request.Criteria = {{QStringLiteral("RMT_BOPE"), 105}}; break;
    default: break;
    }
    size_t rows = 0;
    for (auto _ : state)
        rows = server.GetRecords(request).Rows.size();
    state.counters["rows"] = double(rows);
}

// Open and close: each open starts from a closed dataset, as opening the window does. Beside the
// bare scan that converts every date (the server keeps no conversions either, see below). The
// memory the open rows hold is counted through the allocator.
void Register_Open(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    auto ds = RegisterDataset(db.Connection());
    const size_t before = mallinfo2().uordblks;
    ds->Open();
    const double held = double(mallinfo2().uordblks) - double(before);
    if (ds->RecordCount() != db.Rows())
        return state.SkipWithError("the register opened with another number of rows");
    ds->Close();
    TBareRegisterScan scan(db.Bare(), false);
    RunBeside(
        state,
        [&] {
            ds->Open();
            benchmark::DoNotOptimize(ds->RecordCount());
            ds->Close();
        },
        [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, kRegisterGoal, db.Rows(), 0.3);
    state.counters["bytes/row"] = held / db.Rows();
    state.counters["raw_bytes/row"] = scan.RawBytes / db.Rows();
}

// ---- the first open in a process: a fresh process per call, so that nothing is warm but the
// file's pages (the same for both sides). The child does one thing and prints its seconds.

constexpr const char* kChildFlag = "--first-in-process";

// In the child: "bare" or "open" of the register in the file at path.
int FirstInProcess(int& argc, char** argv, const QString& what, const QString& path) {
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    SetCurrentCompanyFunction([] { return bench::kCompany; });
    size_t rows = 0;
    if (what == QLatin1String("bare")) {
        // Timed from the prepared statement on: opening the file and reading its schema are the
        // login's share on the other side.
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        {
            TBareRegisterScan scan(db, false);
            const auto start = Clock::now();
            rows = scan.Run(bench::kCompany).size();
            std::printf("%.6f %zu\n", std::chrono::duration<double>(Clock::now() - start).count(), rows);
        }
        sqlite3_close_v2(db);
    } else {
        qputenv("KNMCONBP_DB", QFile::encodeName(path));
        SDCOMConnection connection;
        connection.SetProtocol(QStringLiteral("local"));
        connection.SetServerName(QStringLiteral("KNmConbp.KNmConbpDmr"));
        connection.Open();
        connection.Login(QStringLiteral("DEMO"), bench::DemoPassword());
        const auto opening = Clock::now(); // the login is the host's start, not the register's open
        auto ds = RegisterDataset(connection);
        ds->Open();
        rows = size_t(ds->RecordCount());
        std::printf("%.6f %zu\n", std::chrono::duration<double>(Clock::now() - opening).count(), rows);
    }
    return 0;
}

double RunChild(const QString& what, const QString& path, int rows) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildFlag), what, path});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        throw Exception(QStringLiteral("the %1 child failed: %2")
                            .arg(what, QString::fromLocal8Bit(child.readAllStandardError())));
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 2 || out[1].toInt() != rows)
        throw Exception(QStringLiteral("the %1 child read another number of rows").arg(what));
    return out[0].toDouble();
}

void Register_FirstOpen(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    double open = 0, bare = 0;
    for (auto _ : state) {
        bare += RunChild(QStringLiteral("bare"), db.Path(), db.Rows());
        open += RunChild(QStringLiteral("open"), db.Path(), db.Rows());
    }
    const double n = double(state.iterations());
    state.counters["us/call"] = open / n * 1e6;
    state.counters["bare_us/call"] = bare / n * 1e6;
    state.counters["rows/s"] = db.Rows() / (open / n);
    state.counters["x_bare"] = open / bare;
    state.counters["goal_x"] = kRegisterGoal;
    state.counters["met"] = open / bare <= kRegisterGoal ? 1 : 0;
}

// ---- searching the open register as the lookup does while the user types

// Each call is one keystroke: Locate on one column with the lookup's options, for the next of a
// set of values spread over the rows (text: a contract number's prefix; number: an identification).
// Beside: the same search through the pass over the rows (a second key that every row matches).
void Register_Keystroke(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    const bool text = state.range(1) == 0;
    auto ds = RegisterDataset(db.Connection());
    ds->Open();
    std::vector<QVariant> wanted;
    for (int i = 1; i <= 64; ++i) {
        TDisplayRecord shown(*ds, int((7919LL * i) % ds->RecordCount()) + 1);
        wanted.push_back(
            text ? QVariant(ds->FieldByName(QStringLiteral("NRO_CONT"))->AsString().left(8).toLower())
                 : QVariant(ds->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat()));
    }
    const QString field = text ? QStringLiteral("NRO_CONT") : QStringLiteral("COD_EMPL");
    constexpr TLocateOptions typing = loCaseInsensitive | loPartialKey;
    size_t next = 0;
    const auto indexed = [&] {
        if (!ds->Locate(field, wanted[next++ % wanted.size()], typing))
            throw Exception(QStringLiteral("a search found nothing"));
    };
    const QVariant company = ds->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger();
    const auto pass = [&] {
        if (!ds->Locate(field + QStringLiteral(";COD_EMPR"),
                        QVariantList{wanted[next++ % wanted.size()], company}, typing))
            throw Exception(QStringLiteral("a search found nothing"));
    };
    const auto build = Clock::now();
    indexed(); // the first search builds the index
    state.counters["index_build_ms"] =
        std::chrono::duration<double, std::milli>(Clock::now() - build).count();
    RunBeside(state, indexed, pass, 0, 0, 0.2);
    state.counters["pass_us/call"] = state.counters["bare_us/call"];
    state.counters.erase("bare_us/call");
    state.counters.erase("goal_x");
    state.counters.erase("met");
    state.counters["x_pass"] = state.counters["x_bare"];
    state.counters.erase("x_bare");
}

// The local query-by-example's narrowing: the rows of one option kept, in one pass.
void Register_KeepRows(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    auto ds = RegisterDataset(db.Connection());
    ds->Open();
    TField* option = ds->FieldByName(QStringLiteral("OPC_CERT"));
    double narrowing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds->Close();
        ds->Open();
        state.ResumeTiming();
        const auto start = Clock::now();
        ds->KeepRows([&] { return option->AsString().startsWith(QLatin1String("SB")); });
        narrowing += std::chrono::duration<double>(Clock::now() - start).count();
        if (ds->RecordCount() * 3 < db.Rows() - 3)
            return state.SkipWithError("the narrowing kept another number of rows");
    }
    ReportRows(state, db.Rows(), narrowing / double(state.iterations()));
}

// ---- 2. the employee query

void Employee_Bare(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TBareEmployeeQuery query(db.Bare(), db.SomeEmployee());
    if (query.Run().size() != 1)
        return state.SkipWithError("the employee query found no single row");
    RunTimed(
        state, [&] { benchmark::DoNotOptimize(query.Run()); }, 0);
}

void Employee_GetRecords(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    const bench::TEmployeeKey key = db.SomeEmployee();
    IAppServer& server = db.Connection().AppServer();
    const TRecordsRequest request = bench::EmployeeRequest(key);
    if (server.GetRecords(request).Rows.size() != 1)
        return state.SkipWithError("the employee query found no single row");
    TBareEmployeeQuery query(db.Bare(), key);
    RunBeside(
        state, [&] { benchmark::DoNotOptimize(server.GetRecords(request)); },
        [&] { benchmark::DoNotOptimize(query.Run()); }, kEmployeeGoal, 0, 0.2);
}

// Close, the three parameters, Open: what DtmGnLibre->ReConsultar does for the module.
void Employee_ReConsultar(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    const bench::TEmployeeKey key = db.SomeEmployee();
    auto ds = EmployeeDataset(db.Connection());
    const QVariantList values = {QVariant(key.Company), QVariant(key.Employee), QVariant(key.Contract)};
    DtmGnLibre->ReConsultar(ds.get(), values);
    if (ds->RecordCount() != 1)
        return state.SkipWithError("the employee query found no single row");
    TBareEmployeeQuery query(db.Bare(), key);
    RunBeside(
        state,
        [&] {
            // The module builds the value list on every call.
            DtmGnLibre->ReConsultar(ds.get(),
                                    {QVariant(key.Company), QVariant(key.Employee), QVariant(key.Contract)});
            benchmark::DoNotOptimize(ds->RecordCount());
        },
        [&] { benchmark::DoNotOptimize(query.Run()); }, kEmployeeGoal, 0, 0.2);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int rows : bench::kRegisterSizes)
        b->Arg(rows);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Register_Bare)->Apply(Sizes);
BENCHMARK(Register_BareDateCache)->Apply(Sizes);
BENCHMARK(Register_GetRecords)->Apply(Sizes);
BENCHMARK(Register_Open)->Apply(Sizes);
BENCHMARK(Register_Criteria)
    ->ArgsProduct({{100000}, {0, 1, 2, 3}})
    ->ArgNames({"rows", "criterion"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Register_FirstOpen)->Apply(Sizes)->Iterations(3);
BENCHMARK(Register_Keystroke)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"rows", "number"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Register_KeepRows)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Employee_Bare)->Apply(Sizes);
BENCHMARK(Employee_GetRecords)->Apply(Sizes);
BENCHMARK(Employee_ReConsultar)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return FirstInProcess(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The module's datasets ask for the current company; the host would set it from its company box.
    SetCurrentCompanyFunction([] { return bench::kCompany; });
    benchmark::AddCustomContext("sqlite", sqlite3_libversion());
    benchmark::AddCustomContext("qt", qVersion());
    int rc = 0;
    try {
        // Each database is written the first time a benchmark asks for it, before its timed loop,
        // so that a filtered run writes only what it measures.
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_datasets: %s\n", e.what());
        rc = 1;
    }
    bench::DropDatabases();
    benchmark::Shutdown();
    return rc;
}
