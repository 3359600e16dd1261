// Datasets over the in-process application server, each beside the bare SQLite work underneath it:
//   Register_*   opening the register (provider DtsPNmConbp) of 1k, 10k and 100k rows
//   Employee_*   re-querying the employee query (provider DtsPEmpleado) for one employee
// The *_Bare rows are the engine alone: one prepared sqlite3 statement, each row into a
// std::vector<QVariant> with the packet's types. The *_GetRecords rows are the server call without
// a dataset, to tell the server's share from the client's. The client rows carry the ratio to the
// bare statement (x_bare), measured in the same benchmark right before and after its own loop.
#include "BareSqlite.h"
#include "BenchFixture.h"
#include "DNmConbp.h"

#include "base/DGnLibre.h"
#include "rtl/LocalTime.h"
#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using bench::TRegisterDb;
using Clock = std::chrono::steady_clock;

// Goals: how many times the bare statement a client operation may cost.
constexpr double kRegisterGoal = 4.0;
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

// The bare register scan. A local-time QDateTime costs a time-zone conversion, and dates repeat
// within a register, so a careful reader remembers conversions (cacheDates); without that the
// conversions alone outweigh everything else (Register_BareNoDateCache shows by how much).
class TBareRegisterScan {
public:
    TBareRegisterScan(sqlite3* db, bool cacheDates) : FStmt(db, kBareRegisterSql), FCacheDates(cacheDates) {
        if (sqlite3_column_count(*FStmt) != kRegisterColumnCount)
            throw Exception(QStringLiteral("NM_CONBP has %1 columns, the bare scan reads %2")
                                .arg(sqlite3_column_count(*FStmt))
                                .arg(kRegisterColumnCount));
    }

    std::vector<std::vector<QVariant>> Run(int company) {
        sqlite3_stmt* s = *FStmt;
        sqlite3_reset(s);
        sqlite3_bind_int(s, 1, company);
        std::vector<std::vector<QVariant>> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<QVariant> row;
            row.reserve(kRegisterColumnCount);
            for (int c = 0; c < kRegisterColumnCount; ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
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
    TBareRegisterScan scan(db.Bare(), true);
    RunTimed(
        state, [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, db.Rows());
}

void Register_BareNoDateCache(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TBareRegisterScan scan(db.Bare(), false);
    RunTimed(
        state, [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, db.Rows());
}

void Register_GetRecords(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    IAppServer& server = db.Connection().AppServer();
    const TRecordsRequest request = RegisterRequest();
    if (server.GetRecords(request).Rows.size() != size_t(db.Rows()))
        return state.SkipWithError("the server returned another number of rows");
    TBareRegisterScan scan(db.Bare(), true);
    RunBeside(
        state, [&] { benchmark::DoNotOptimize(server.GetRecords(request)); },
        [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, kRegisterGoal, db.Rows(), 0.3);
}

// Open and close: each open starts from a closed dataset, as opening the window does.
void Register_Open(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    auto ds = RegisterDataset(db.Connection());
    ds->Open();
    if (ds->RecordCount() != db.Rows())
        return state.SkipWithError("the register opened with another number of rows");
    ds->Close();
    TBareRegisterScan scan(db.Bare(), true);
    RunBeside(
        state,
        [&] {
            ds->Open();
            benchmark::DoNotOptimize(ds->RecordCount());
            ds->Close();
        },
        [&] { benchmark::DoNotOptimize(scan.Run(bench::kCompany)); }, kRegisterGoal, db.Rows(), 0.3);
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
    TRecordsRequest request;
    request.ProviderName = QStringLiteral("DtsPEmpleado");
    request.CommandText = QString::fromUtf8(kEmployeeSql);
    request.Company = bench::kCompany;
    request.Params = {TParamData{QStringLiteral("pcodempr"), TFieldType::ftSmallint, key.Company},
                      TParamData{QStringLiteral("pcodempl"), TFieldType::ftFloat, key.Employee},
                      TParamData{QStringLiteral("pnrocont"), TFieldType::ftString, key.Contract}};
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
BENCHMARK(Register_BareNoDateCache)->Apply(Sizes);
BENCHMARK(Register_GetRecords)->Apply(Sizes);
BENCHMARK(Register_Open)->Apply(Sizes);
BENCHMARK(Employee_Bare)->Apply(Sizes);
BENCHMARK(Employee_GetRecords)->Apply(Sizes);
BENCHMARK(Employee_ReConsultar)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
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
