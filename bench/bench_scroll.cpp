// Scrolling through the register in the module's own window, beside the bare SQLite work one row
// costs. Every change of the register's current row re-reads the certificate types of the row's
// option (AfterScroll → ValidarConsecutivo, provider DtsPTipce) and every record calculated
// re-queries the employee's names (OnCalcFields → ReConsultar, provider DtsPEmpleado), so a row
// costs two requests to the application server; the bare pair is those two statements, each
// prepared once and run with the row's values.
//   Scroll_Next/N   QryNmConbp->First(), then Next() until Eof (what the grid's Down key does)
//   Scroll_Grid/N/C the grid's current index moved from the first row to the last, in column C
//   Scroll_BarePair/N  the two bare statements for every row, on their own
//   Scroll_Shown/N  the window shown: a row move with its repaint, beside a plain QTableView
//   Start_Host      knmconbp-host started to its painted window, beside a minimal Qt program
// The window is created exactly as the module's load creates it (data module, then form) on a
// register of N rows of one company, and the window's connection counts its requests.
#include "BareSqlite.h"
#include "BenchFixture.h"
#include "CountingServer.h"
#include "HttpTestServer.h"

#include "DNmConbp.h"
#include "UNmConbp.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "components/TarsolDBgrid.h"
#include "data/Field.h"
#include "remote/RemoteProtocol.h"
#include "rtl/LocalTime.h"
#include "rtl/SysUtils.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

using bench::TRegisterDb;
using Clock = std::chrono::steady_clock;

// The register sizes scrolled through (10k rows already take a good fraction of a second per pass).
constexpr int kSizes[] = {1000, 10000};

// The statements of the two providers a row asks for, as the module sends them.
const char* const kTipceSql = NmConbpSql::QryTipce;
const char* const kEmployeeSql = NmConbpSql::QryEmpleado;

// ---- the bare pair

// The values of one register row that its two requests are asked with.
struct TRowKey {
    QByteArray Option;
    double Employee = 0;
    QByteArray Contract;
};

// Both statements prepared once; Run(row) does for one row what the server's two requests do
// underneath: bind the row's values, step, every cell into a QVariant of the packet's type.
class TBarePair {
public:
    explicit TBarePair(sqlite3* db)
        : FTipce(db, kTipceSql), FEmployee(db, kEmployeeSql), FTCompany(FTipce.Index(":PCODEMPR")),
          FTOption(FTipce.Index(":POPCCERT")), FECompany(FEmployee.Index(":pcodempr")),
          FEEmployee(FEmployee.Index(":pcodempl")), FEContract(FEmployee.Index(":pnrocont")) {
        sqlite3_stmt* s = *FTipce;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const char* type = sqlite3_column_decltype(s, c);
            const QByteArray t = QByteArray(type ? type : "").toUpper();
            FTipceDates.push_back(t.contains("DATE") || t.contains("TIME"));
        }
    }

    // Rows returned by both statements (the caller checks that every row resolves).
    int Run(const TRowKey& row) {
        int found = 0;
        sqlite3_stmt* t = *FTipce;
        sqlite3_reset(t);
        sqlite3_bind_int(t, FTCompany, bench::kCompany);
        sqlite3_bind_text(t, FTOption, row.Option.constData(), int(row.Option.size()), SQLITE_STATIC);
        while (sqlite3_step(t) == SQLITE_ROW) {
            found += Cells(t, &FTipceDates);
        }
        sqlite3_reset(t);

        sqlite3_stmt* e = *FEmployee;
        sqlite3_reset(e);
        sqlite3_bind_int(e, FECompany, bench::kCompany);
        sqlite3_bind_double(e, FEEmployee, row.Employee);
        sqlite3_bind_text(e, FEContract, row.Contract.constData(), int(row.Contract.size()), SQLITE_STATIC);
        while (sqlite3_step(e) == SQLITE_ROW)
            found += Cells(e, nullptr);
        sqlite3_reset(e);
        return found;
    }

private:
    int Cells(sqlite3_stmt* s, const std::vector<bool>* dates) {
        const int n = sqlite3_column_count(s);
        std::vector<QVariant> cells;
        cells.reserve(size_t(n));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_NULL:
                cells.emplace_back();
                break;
            case SQLITE_INTEGER:
                cells.emplace_back(sqlite3_column_int(s, c));
                break;
            case SQLITE_FLOAT:
                cells.emplace_back(sqlite3_column_double(s, c));
                break;
            default: {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                const int bytes = sqlite3_column_bytes(s, c);
                if (dates && (*dates)[size_t(c)])
                    cells.emplace_back(Date(text, bytes));
                else
                    cells.emplace_back(QString::fromUtf8(text, bytes));
            }
            }
        }
        benchmark::DoNotOptimize(cells.data());
        return 1;
    }

    // Conversions remembered within a statement, as the server does.
    QDateTime Date(const char* text, int n) {
        const QByteArray key = QByteArray::fromRawData(text, n);
        if (auto it = FDates.constFind(key); it != FDates.cend())
            return *it;
        const QDateTime value = ParseDateTime(text, n);
        FDates.insert(QByteArray(text, n), value);
        return value;
    }

    TStmt FTipce, FEmployee;
    int FTCompany, FTOption, FECompany, FEEmployee, FEContract;
    std::vector<bool> FTipceDates;
    QHash<QByteArray, QDateTime> FDates;
};

// Every register row of the company, with the values its two requests take.
std::vector<TRowKey> RegisterKeys(sqlite3* db) {
    TStmt s(db, "SELECT OPC_CERT, COD_EMPL, NRO_CONT FROM NM_CONBP WHERE COD_EMPR = ?");
    sqlite3_bind_int(*s, 1, bench::kCompany);
    std::vector<TRowKey> keys;
    while (sqlite3_step(*s) == SQLITE_ROW) {
        TRowKey k;
        k.Option = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(*s, 0)));
        k.Employee = sqlite3_column_double(*s, 1);
        k.Contract = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(*s, 2)));
        keys.push_back(std::move(k));
    }
    return keys;
}

// The bare pair for every row of the register: one pass, as a scroll is one pass.
struct TBarePass {
    TBarePair Pair;
    std::vector<TRowKey> Keys;
    explicit TBarePass(sqlite3* db) : Pair(db), Keys(RegisterKeys(db)) {}
    int Run() {
        int found = 0;
        for (const TRowKey& k : Keys)
            found += Pair.Run(k);
        return found;
    }
};

// ---- the module's window

// No dialog may wait for a user: messages are answered with OK and remembered, modal forms cancelled.
class TQuietDriver : public IModalDriver {
public:
    QStringList Shown;
    int MessageDlg(const QString& text, const QString&, TMsgDlgType, TMsgDlgButtons) override {
        Shown << text;
        return mrOk;
    }
    int ShowModal(QDialog* dialog) override {
        Shown << QString::fromLatin1(dialog->metaObject()->className());
        return mrCancel;
    }
};

// The data module and the window on the database of `rows` register rows, created as the load
// creates them, with the window's connection counting its requests.
class TModuleWindow {
public:
    // network: the window reaches its server over loopback HTTP (a network server in this process).
    explicit TModuleWindow(TRegisterDb& db, bool network = false) {
        qputenv("KNMCONBP_DB", QFile::encodeName(db.Path()));
        gStProtocolo = QStringLiteral("local");
        gStAliasCnx = QStringLiteral("KNMCONBP");
        gStParSrv.clear();
        if (network) {
            knmconbp::THttpServerSettings settings;
            settings.Server.DatabasePath = db.Path();
            settings.Server.Demo.Password = bench::DemoPassword();
            FServer = std::make_unique<knmconbp::test::THttpTestServer>(settings);
            gStProtocolo = QStringLiteral("http");
            gStParSrv = FServer->Address();
        }
        gStParUsu = QStringLiteral("DEMO");
        gStParPas = bench::DemoPassword();
        gStParEmp = QString::number(bench::kCompany);
        gStServerName = QStringLiteral("KNmConbp.KNmConbpDmr");
        gInCodTice = 0;
        gStOpcCert.clear();
        gInRmtBope = 0;
        Application()->SetModalDriver(&FDriver);
        Application()->OnException = [this](const std::exception& e) {
            const auto* k = dynamic_cast<const Exception*>(&e);
            Errors << (k ? k->Message() : QString::fromUtf8(e.what()));
        };
        Application()->CreateForm(DtmNmConbp);
        Application()->CreateForm(FrmNmConbp);
        if (!FrmNmConbp || !DtmNmConbp)
            throw Exception(QStringLiteral("the module's window was not created"));

        SDCOMConnection* c = FrmNmConbp->DCOMCnction;
        c->Close();
        c->SetConnector([this](const TConnectionTarget& t) {
            return std::make_unique<TCountingServer<long>>(ConnectToServer(t), Requests);
        });
        c->Open();
        c->AppServer(); // logs in again now, so that only the scrolling's requests are counted
        if (!Register()->Active())
            Register()->Open();
        Requests = 0;
    }
    ~TModuleWindow() {
        if (FrmNmConbp)
            Application()->FreeComponent(FrmNmConbp);
        if (DtmNmConbp)
            Application()->FreeComponent(DtmNmConbp);
        Application()->SetModalDriver(nullptr);
        Application()->OnException = nullptr;
    }
    TModuleWindow(const TModuleWindow&) = delete;
    TModuleWindow& operator=(const TModuleWindow&) = delete;

    SClientDataSet* Register() const { return DtmNmConbp->QryNmConbp; }
    QStringList Problems() const { return Errors + FDriver.Shown; }

    long Requests = 0;
    QStringList Errors;

private:
    TQuietDriver FDriver;
    std::unique_ptr<knmconbp::test::THttpTestServer> FServer; // stopped after the window is freed
};

// ---- reporting

// Runs one scroll pass per iteration, the bare pass right before and right after the loop, and
// reports the pass beside the bare pair.
template <class Pass>
void ScrollBeside(benchmark::State& state, TModuleWindow& window, TBarePass& bare, Pass&& pass) {
    const int rows = window.Register()->RecordCount();
    const double bareBefore =
        bench::MeasureSecondsPerCall([&] { benchmark::DoNotOptimize(bare.Run()); }, 3, 0.3);
    window.Requests = 0;
    const auto start = Clock::now();
    for (auto _ : state)
        pass();
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    const double requests = double(window.Requests) / double(state.iterations());
    const double bareAfter =
        bench::MeasureSecondsPerCall([&] { benchmark::DoNotOptimize(bare.Run()); }, 3, 0.3);
    const double bareSeconds = (bareBefore + bareAfter) / 2;

    if (!window.Problems().isEmpty())
        return state.SkipWithError(
            qPrintable(QStringLiteral("the window reported: ") + window.Problems().first()));
    state.counters["rows"] = rows;
    state.counters["rows/s"] = rows / seconds;
    state.counters["us/row"] = seconds * 1e6 / rows;
    state.counters["req/row"] = requests / rows;
    state.counters["req/s"] = requests / seconds;
    state.counters["bare_us/row"] = bareSeconds * 1e6 / rows;
    state.counters["bare_rows/s"] = rows / bareSeconds;
    state.counters["x_bare"] = seconds / bareSeconds;
}

bool Prepare(benchmark::State& state, TRegisterDb& db, TModuleWindow& window, TBarePass& bare) {
    const int rows = window.Register()->RecordCount();
    if (rows != db.Rows()) {
        state.SkipWithError("the register opened with another number of rows");
        return false;
    }
    if (bare.Keys.size() != size_t(rows)) {
        state.SkipWithError("the bare pass sees another number of rows");
        return false;
    }
    // Every row must resolve its employee and find certificate types, or the pair measures misses.
    const int found = bare.Run();
    if (found < 2 * rows) {
        state.SkipWithError("some register rows find no certificate type or no employee");
        return false;
    }
    return true;
}

void Scroll_Next(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TModuleWindow window(db);
    TBarePass bare(db.Bare());
    if (!Prepare(state, db, window, bare))
        return;
    SClientDataSet* ds = window.Register();
    // What the window shows must be what the row holds: the last row's names resolved.
    ds->Last();
    if (DtmNmConbp->QryNmConbpDtfNmbEmpleado->AsString().isEmpty())
        return state.SkipWithError("the last row's employee name did not resolve");
    ScrollBeside(state, window, bare, [&] {
        ds->First();
        while (!ds->Eof())
            ds->Next();
    });
}

void Scroll_Grid(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TModuleWindow window(db);
    TBarePass bare(db.Bare());
    if (!Prepare(state, db, window, bare))
        return;
    QTableView* grid = FrmNmConbp->DBGFrm;
    QAbstractItemModel* model = grid->model();
    if (model->rowCount() != db.Rows())
        return state.SkipWithError("the grid shows another number of rows");
    // Column 0 (the certificate number) has no ellipsis button; column 1 (the identification) has
    // one, which the grid places again over the current cell after every move.
    const int column = int(state.range(1));
    grid->setCurrentIndex(model->index(db.Rows() - 1, column));
    if (window.Register()->RecNo() != db.Rows())
        return state.SkipWithError("moving the grid did not move the register");
    ScrollBeside(state, window, bare, [&] {
        for (int r = 0; r < db.Rows(); ++r)
            grid->setCurrentIndex(model->index(r, column));
    });
}

// ---- the shown window, beside a plain QTableView

// The register's rows as a plain table model: the grid's eight columns, each cell's text made once.
class TPlainModel : public QAbstractTableModel {
public:
    TPlainModel(sqlite3* db, int columns) : FColumns(columns) {
        TStmt s(db, "SELECT RMT_BOPE, COD_EMPL, NRO_CONT, NRO_CONT, NRO_CONT, NRO_CONT, FEC_EXPE, OPC_CERT "
                    "FROM NM_CONBP WHERE COD_EMPR = ?");
        sqlite3_bind_int(*s, 1, bench::kCompany);
        while (sqlite3_step(*s) == SQLITE_ROW) {
            std::vector<QString> row;
            for (int c = 0; c < FColumns; ++c)
                row.push_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(*s, c % 8))));
            FRows.push_back(std::move(row));
        }
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(FRows.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return FRows[size_t(index.row())][size_t(index.column())];
    }

private:
    int FColumns;
    std::vector<std::vector<QString>> FRows;
};

// Moves the current row down through the rows the window shows and back up, repainting after every
// move; each call is one move with its repaint. Beside: the same moves in a plain QTableView of the
// same size, columns and rows. Requests are counted per move and, separately, for repaints alone.
void Scroll_Shown(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    const bool network = state.range(1) != 0;
    state.SetLabel(network ? "http" : "local");
    TModuleWindow window(db, network);
    FrmNmConbp->resize(1000, 640);
    FrmNmConbp->show();
    FrmNmConbp->SetVistaGrilla(true);
    QApplication::processEvents();
    QTableView* grid = FrmNmConbp->DBGFrm;
    QAbstractItemModel* model = grid->model();
    if (model->rowCount() != db.Rows())
        return state.SkipWithError("the grid shows another number of rows");
    TPlainModel plainModel(db.Bare(), model->columnCount());
    // In a window of the form's size, where the form has its grid: both repaint a child view.
    QWidget plainWindow;
    plainWindow.resize(FrmNmConbp->size());
    QTableView plain(&plainWindow);
    plain.setModel(&plainModel);
    plain.setGeometry(QRect(grid->mapTo(FrmNmConbp, QPoint(0, 0)), grid->size()));
    plain.verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    for (int c = 0; c < model->columnCount(); ++c)
        plain.setColumnWidth(c, grid->columnWidth(c));
    plainWindow.show();
    QApplication::processEvents();

    const int shown =
        std::max(2, grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() - 1);
    const auto mover = [shown](QTableView* view) {
        int row = 0, step = 1;
        return [view, shown, row, step]() mutable {
            if (row + step < 0 || row + step >= shown)
                step = -step;
            row += step;
            view->setCurrentIndex(view->model()->index(row, 0));
            view->repaint();
        };
    };
    auto moveGrid = mover(grid);
    auto movePlain = mover(&plain);
    for (int i = 0; i < 2 * shown; ++i) // every shown row calculated once, both views warm
        moveGrid(), movePlain();

    const double plainBefore = bench::MeasureSecondsPerCall(movePlain, 50, 0.2);
    window.Requests = 0;
    const auto start = Clock::now();
    for (auto _ : state)
        moveGrid();
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    const double requests = double(window.Requests) / double(state.iterations());
    const double plainAfter = bench::MeasureSecondsPerCall(movePlain, 50, 0.2);
    window.Requests = 0;
    for (int i = 0; i < 20; ++i)
        grid->repaint();
    const double repaintRequests = double(window.Requests) / 20;
    // A repaint of every shown cell alone, on both sides: how much of a move is painting.
    const auto repaintAll = [](QTableView* view) {
        return [view] {
            view->viewport()->update();
            view->repaint();
        };
    };
    state.counters["repaint_us"] = bench::MeasureSecondsPerCall(repaintAll(grid), 50, 0.2) * 1e6;
    state.counters["plain_repaint_us"] = bench::MeasureSecondsPerCall(repaintAll(&plain), 50, 0.2) * 1e6;
    if (!window.Problems().isEmpty())
        return state.SkipWithError(
            qPrintable(QStringLiteral("the window reported: ") + window.Problems().first()));
    const double plainSeconds = (plainBefore + plainAfter) / 2;
    state.counters["shown_rows"] = shown;
    state.counters["us/move"] = seconds * 1e6;
    state.counters["plain_us/move"] = plainSeconds * 1e6;
    state.counters["x_plain"] = seconds / plainSeconds;
    state.counters["goal_x"] = 1.5;
    state.counters["req/move"] = requests;
    state.counters["req/repaint"] = repaintRequests;
    state.counters["met"] = seconds / plainSeconds <= 1.5 && requests <= 2 && repaintRequests == 0 ? 1 : 0;
}

// ---- the host's start to its loaded, painted window, beside a minimal Qt program

double RunProgram(const QString& program, const QStringList& arguments) {
    QProcess child;
    const auto start = Clock::now();
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw Exception(QStringLiteral("%1 failed: %2")
                            .arg(program, QString::fromLocal8Bit(child.readAllStandardError())));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One call: knmconbp-host --exit-when-shown on the demo database (the module loaded, logged in, the
// register opened and the window painted), and, right after it, the minimal program.
void Start_Host(benchmark::State& state) {
    const QString bin = QCoreApplication::applicationDirPath();
    const QString host = bin + QStringLiteral("/knmconbp-host");
    const QString minimal = bin + QStringLiteral("/bench_minimal_window");
    static QTemporaryDir dir;
    qputenv("KNMCONBP_DB", QFile::encodeName(dir.filePath(QStringLiteral("demo.sqlite"))));
    RunProgram(host, {QStringLiteral("--exit-when-shown")}); // writes the demo database once
    RunProgram(minimal, {});
    double hostSeconds = 0, minimalSeconds = 0;
    for (auto _ : state) {
        hostSeconds += RunProgram(host, {QStringLiteral("--exit-when-shown")});
        minimalSeconds += RunProgram(minimal, {});
    }
    const double n = double(state.iterations());
    state.counters["host_ms"] = hostSeconds / n * 1e3;
    state.counters["minimal_ms"] = minimalSeconds / n * 1e3;
    state.counters["x_minimal"] = hostSeconds / minimalSeconds;
    state.counters["goal_x"] = 4;
    state.counters["met"] = hostSeconds / minimalSeconds <= 4 ? 1 : 0;
}

// The bare pair alone, for reference (rows per second of the engine doing one row's two lookups).
void Scroll_BarePair(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(int(state.range(0)));
    TBarePass bare(db.Bare());
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.Run());
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["rows"] = db.Rows();
    state.counters["rows/s"] = db.Rows() / seconds;
    state.counters["us/row"] = seconds * 1e6 / db.Rows();
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int rows : kSizes)
        b->Arg(rows);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Scroll_BarePair)->Apply(Sizes);
BENCHMARK(Scroll_Next)->Apply(Sizes);
BENCHMARK(Scroll_Grid)->ArgsProduct({{kSizes[0], kSizes[1]}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(Scroll_Shown)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(Start_Host)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    // The window is real but nobody looks at it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("sqlite", sqlite3_libversion());
    benchmark::AddCustomContext("qt", qVersion());
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        const auto* k = dynamic_cast<const Exception*>(&e);
        std::fprintf(stderr, "bench_scroll: %s\n", k ? qPrintable(k->Message()) : e.what());
        rc = 1;
    }
    bench::DropDatabases();
    benchmark::Shutdown();
    return rc;
}
