// The network transport's cost, side by side in one run: one provider point request (the
// employee re-query) in-process, over loopback HTTP and over loopback HTTPS, beside the bare
// SQLite statement it runs and a bare cpp-httplib keep-alive round trip of the same request and
// answer sizes; and the re-query's throughput with 1, 4, 16 and 64 clients on one server.
#include "BareSqlite.h"
#include "BenchFixture.h"
#include "DNmConbp.h"

#include "HttpServer.h"
#include "components/DCOMConnection.h"
#include "remote/RemoteCodec.h"
#include "rtl/LocalTime.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

using bench::TRegisterDb;

// Every call of RegisterDb here passes this same size, so all the figures come from the same
// amount of data.
constexpr int kRows = 10000;
const char* const kEmployeeSql = NmConbpSql::QryEmpleado;

using bench::EmployeeRequest;

// The statement itself on a plain sqlite3 handle: bound and stepped, the texts made QStrings.
class TBareEmployee {
public:
    // The contract is kept as a UTF-8 member because Run binds it without a copy; a temporary
    // would be gone by the time the statement reads it.
    TBareEmployee(sqlite3* db, const bench::TEmployeeKey& key)
        : FStmt(db, kEmployeeSql), FKey(key), FContract(key.Contract.toUtf8()) {}
    size_t Run() {
        sqlite3_stmt* s = *FStmt;
        // A statement that has been stepped must be reset before it can be bound again. The reset
        // comes first, so Run can be called any number of times.
        sqlite3_reset(s);
        sqlite3_bind_int(s, FStmt.Index(":pcodempr"), FKey.Company);
        sqlite3_bind_double(s, FStmt.Index(":pcodempl"), FKey.Employee);
        // SQLITE_STATIC promises that the bytes stay in place while bound, which FContract does
        // for the life of this object.
        sqlite3_bind_text(s, FStmt.Index(":pnrocont"), FContract.constData(), int(FContract.size()),
                          SQLITE_STATIC);
        size_t rows = 0;
        // Every column of every row is turned into a QString, and DoNotOptimize keeps that work
        // from being dropped as unused. The row count goes back to the caller to check.
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c)));
            ++rows;
        }
        return rows;
    }

private:
    TStmt FStmt;
    bench::TEmployeeKey FKey;
    QByteArray FContract;
};

// The network servers on the benchmark's database, started once, stopped at the end.
class TServers {
public:
    // Starts the HTTP server first, then makes a certificate and starts a second server on the
    // same settings with TLS added. If the certificate cannot be made the constructor throws, and
    // the HTTP server already running is stopped by its own destructor.
    TServers() {
        TRegisterDb& db = bench::RegisterDb(kRows);
        knmconbp::THttpServerSettings s;
        s.Server.DatabasePath = db.Path();
        s.Server.Demo.Password = bench::DemoPassword();
        s.Address = QStringLiteral("127.0.0.1");
        // Port 0 lets the system pick a free port; the real number comes back from Bind.
        s.Port = 0;
        s.Threads = 80; // a keep-alive connection holds a thread: one per client, with room
        Http = std::make_unique<TRunning>(s, FLog);
        const QString cert = FDir.filePath(QStringLiteral("cert.pem"));
        const QString key = FDir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert});
        // A program that fails to start or runs past 30 seconds makes waitForFinished return
        // false; one that ran but failed shows in its exit code.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw Exception(QStringLiteral("openssl could not make a certificate"));
        s.CertFile = cert;
        s.KeyFile = key;
        // Fewer threads are enough here: only Point_Network uses HTTPS, with a single client,
        // while Throughput_Http goes up to 64 clients over plain HTTP.
        s.Threads = 8;
        // A self-signed certificate is its own authority. Its path is put in the environment
        // before this object can hand out any client.
        qputenv("KNMCONBP_TLS_CA", QFile::encodeName(cert));
        Https = std::make_unique<TRunning>(s, FLog);
    }

    // Owns a server and the thread that runs it. The thread keeps a pointer to this object, so it
    // must stay at one address, which is why it is held by unique_ptr.
    struct TRunning {
        TRunning(const knmconbp::THttpServerSettings& s, knmconbp::ServerLog& log) : Server(s, log) {
            // Binding happens before the thread starts, so the port is known and Target is usable
            // as soon as the constructor returns.
            Port = Server.Bind();
            Thread = std::thread([this] { Server.Run(); });
        }
        ~TRunning() {
            // Stop comes first because join waits for Run to return. Without the join, destroying
            // a thread that is still joinable would end the process.
            Server.Stop();
            Thread.join();
        }
        TConnectionTarget Target(bool tls) const {
            TConnectionTarget t;
            t.Protocol = tls ? QStringLiteral("https") : QStringLiteral("http");
            t.ServerName = QStringLiteral("KNmConbp.KNmConbpDmr");
            t.Address = QStringLiteral("127.0.0.1:%1").arg(Port);
            return t;
        }
        knmconbp::KNmConbpHttpServer Server;
        std::thread Thread;
        int Port = 0;
    };

    // Every call gives a new connection with its own login, so callers ask for it before their
    // timed loop.
    std::unique_ptr<IAppServer> Client(bool tls) const {
        auto client = ConnectToServer((tls ? Https : Http)->Target(tls));
        client->Login(QStringLiteral("DEMO"), bench::DemoPassword());
        return client;
    }

private:
    // The directory and the log are declared before the two servers and are therefore destroyed
    // after them, so the certificate files and the log are there for as long as a server runs.
    QTemporaryDir FDir;
    knmconbp::ServerLog FLog{knmconbp::TLogLevel::Warning};

public:
    std::unique_ptr<TRunning> Http;
    std::unique_ptr<TRunning> Https;
};

std::unique_ptr<TServers> gServers;
std::once_flag gServersOnce;

// Made once, also when many benchmark threads ask at the same moment.
TServers& Servers() {
    // Other threads wait here until the servers are up. If the constructor throws, the flag stays
    // unset and the next caller tries again.
    std::call_once(gServersOnce, [] { gServers = std::make_unique<TServers>(); });
    return *gServers;
}

// Runs the measured call, with the bare statement measured right before and after the loop;
// reports the call and its ratio to the bare statement.
template <class F> void RunBesideBare(benchmark::State& state, F&& call) {
    TRegisterDb& db = bench::RegisterDb(kRows);
    TBareEmployee bare(db.Bare(), db.SomeEmployee());
    // Any count but one means the sample employee does not fit the data, and the ratio would
    // compare different work. This run also warms up the statement before it is timed.
    if (bare.Run() != 1)
        return state.SkipWithError("the employee query found no single row");
    const double before = bench::MeasureSecondsPerCall([&] { bare.Run(); }, 200, 0.1);
    // The loop is timed by hand as well, because the ratio is computed in here and needs the
    // seconds per call.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        call();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(state.iterations());
    const double after = bench::MeasureSecondsPerCall([&] { bare.Run(); }, 200, 0.1);
    state.counters["bare_us"] = (before + after) / 2 * 1e6;
    state.counters["x_bare"] = seconds / ((before + after) / 2);
}

void Point_Bare(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(kRows);
    TBareEmployee bare(db.Bare(), db.SomeEmployee());
    for (auto _ : state)
        benchmark::DoNotOptimize(bare.Run());
}

void Point_InProcess(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(kRows);
    IAppServer& server = db.Connection().AppServer();
    const TRecordsRequest request = EmployeeRequest(db.SomeEmployee());
    RunBesideBare(state, [&] { benchmark::DoNotOptimize(server.GetRecords(request)); });
}

void Point_Network(benchmark::State& state) {
    // Argument 0 is HTTP and 1 is HTTPS.
    const bool tls = state.range(0) != 0;
    TRegisterDb& db = bench::RegisterDb(kRows);
    auto client = Servers().Client(tls);
    const TRecordsRequest request = EmployeeRequest(db.SomeEmployee());
    // Checks the answer once and also leaves the costs of a first request outside the measurement.
    if (client->GetRecords(request).Rows.size() != 1)
        return state.SkipWithError("the employee query found no single row");
    RunBesideBare(state, [&] { benchmark::DoNotOptimize(client->GetRecords(request)); });
    state.SetLabel(tls ? "https" : "http");
}

// The network's own cost: cpp-httplib alone, keep-alive, the same request and answer sizes, an
// answer made of bytes ready beforehand.
void RoundTrip_BareHttplib(benchmark::State& state) {
    TRegisterDb& db = bench::RegisterDb(kRows);
    const TRecordsRequest request = EmployeeRequest(db.SomeEmployee());
    // Both bodies are encoded once, outside the loop, so only the transport is timed. The answer
    // is a real one from the in-process server, which makes the sizes match those of
    // Point_Network.
    const std::string body = RemoteCodec::Encode(request).toStdString();
    const std::string answer =
        RemoteCodec::Encode(db.Connection().AppServer().GetRecords(request)).toStdString();
    httplib::Server server;
    // Set on both ends: with small messages, holding back packets to merge them can add delays far
    // longer than the round trip itself.
    server.set_tcp_nodelay(true);
    server.Post("/echo", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, RemoteOps::ContentType);
    });
    // The port is bound on this thread, so it is known before the serving thread begins to accept.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    {
        // The client lives in a block of its own, so its keep-alive connection is closed before
        // the server is told to stop.
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (auto _ : state) {
            auto res = client.Post("/echo", body, RemoteOps::ContentType);
            // The result is empty when no answer arrived; otherwise only the length is compared,
            // which costs next to nothing inside the timed loop.
            if (!res || res->body.size() != answer.size())
                state.SkipWithError("the bare round trip failed");
        }
    }
    // stop makes listen_after_bind return, and only then can join finish.
    server.stop();
    serving.join();
    state.counters["request_bytes"] = double(body.size());
    state.counters["answer_bytes"] = double(answer.size());
}

// Many clients at once on one server process, each with its own keep-alive connection and session.
void Throughput_Http(benchmark::State& state) {
    // The fixture's own handles are not shared between threads: the request is made once.
    static const TRecordsRequest request = EmployeeRequest(bench::RegisterDb(kRows).SomeEmployee());
    // Each benchmark thread runs this function for itself and so gets its own client.
    std::unique_ptr<IAppServer> client;
    try {
        // The login may throw, and an exception leaving a benchmark thread would end the process,
        // so it is caught here and turned into a skipped benchmark.
        client = Servers().Client(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "login: %s\n", e.what());
    }
    if (!client)
        state.SkipWithError("a client could not log in");
    QString failure;
    for (auto _ : state) {
        try {
            if (client)
                benchmark::DoNotOptimize(client->GetRecords(request));
        } catch (const Exception& e) {
            // Only the text is kept, to be reported after the loop; a later failure replaces an
            // earlier one.
            failure = e.Message();
        }
    }
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
    // The library adds up the counts of all threads: 64 clients with 100 requests each make 6400
    // items.
    state.SetItemsProcessed(state.iterations());
}

// The register of 10 000 rows as the open sends it: CBOR (what the transport uses) beside the same
// packet in compact JSON (QJsonDocument), each encoded and decoded back into typed values.
const TDataPacket& RegisterPacket() {
    // Fetched once and kept, so the query's time stays out of the codec figures and both formats
    // encode the same packet.
    static const TDataPacket packet = [] {
        TRecordsRequest r;
        r.ProviderName = QStringLiteral("DtsPNmConbp");
        r.Company = bench::kCompany;
        return bench::RegisterDb(kRows).Connection().AppServer().GetRecords(r);
    }();
    return packet;
}

// The result is an array of two: the fields, each as name, type, size, required and flags, then
// the rows as plain arrays of values. PacketOfJson reads these by position, so both must change
// together.
QByteArray JsonOf(const TDataPacket& p) {
    QJsonArray fields, rows;
    for (const auto& f : p.Fields)
        fields.append(QJsonArray{f.Name, int(f.DataType), f.Size, f.Required, int(f.ProviderFlags)});
    for (const auto& row : p.Rows) {
        QJsonArray values;
        for (const auto& v : row) {
            // Invalid and typed null values both become a JSON null and come back as an invalid
            // QVariant.
            if (!v.isValid() || v.isNull())
                values.append(QJsonValue());
            else if (v.typeId() == QMetaType::QDateTime)
                values.append(v.toDateTime().toString(Qt::ISODateWithMs)); // JSON has no dates
            else
                values.append(QJsonValue::fromVariant(v));
        }
        rows.append(values);
    }
    return QJsonDocument(QJsonArray{fields, rows}).toJson(QJsonDocument::Compact);
}

// JSON gives numbers as doubles and dates as texts: the field types must say what each is.
TDataPacket PacketOfJson(const QByteArray& json) {
    // Text that does not parse gives an empty array and so a packet with no rows, which the row
    // count check in Codec_Register reports.
    const QJsonArray top = QJsonDocument::fromJson(json).array();
    TDataPacket p;
    // Fields come first because the rows below need their types.
    for (const auto& f : top[0].toArray()) {
        const QJsonArray a = f.toArray();
        p.Fields.push_back({a[0].toString(), TFieldType(a[1].toInt()), a[2].toInt(), a[3].toBool(),
                            TProviderFlags(a[4].toInt())});
    }
    for (const auto& r : top[1].toArray()) {
        const QJsonArray a = r.toArray();
        TRowData row;
        row.reserve(size_t(a.size()));
        for (qsizetype c = 0; c < a.size(); ++c) {
            const QJsonValue v = a[c];
            if (v.isNull()) {
                row.emplace_back();
                continue;
            }
            // A 5 in an integer column comes back as an int and in a float column as a double.
            // Types not listed are read as text.
            switch (p.Fields[size_t(c)].DataType) {
            case TFieldType::ftSmallint:
            case TFieldType::ftInteger:
                row.emplace_back(v.toInt());
                break;
            case TFieldType::ftFloat:
                row.emplace_back(v.toDouble());
                break;
            case TFieldType::ftDateTime:
                row.emplace_back(QDateTime::fromString(v.toString(), Qt::ISODateWithMs));
                break;
            default:
                row.emplace_back(v.toString());
                break;
            }
        }
        p.Rows.push_back(std::move(row));
    }
    return p;
}

void Codec_Register(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    // Asked for before the loop, since the first call runs the query.
    const TDataPacket& packet = RegisterPacket();
    size_t bytes = 0;
    for (auto _ : state) {
        // Encoding and decoding are timed together as one pass.
        const QByteArray encoded = json ? JsonOf(packet) : RemoteCodec::Encode(packet);
        bytes = size_t(encoded.size());
        const TDataPacket decoded = json ? PacketOfJson(encoded) : RemoteCodec::Decoded<TDataPacket>(encoded);
        if (decoded.Rows.size() != packet.Rows.size())
            state.SkipWithError("the packet did not come back whole");
    }
    state.SetLabel(json ? "json" : "cbor");
    state.counters["bytes"] = double(bytes);
    state.counters["rows"] = double(packet.Rows.size());
}

} // namespace

BENCHMARK(Codec_Register)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Point_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(Point_InProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(Point_Network)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTrip_BareHttplib)->Unit(benchmark::kMicrosecond);
// Real time is used because the client mostly waits while the server's threads work, which its own
// CPU time would not show.
BENCHMARK(Throughput_Http)
    ->Threads(1)
    ->Threads(4)
    ->Threads(16)
    ->Threads(64)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SetCurrentCompanyFunction([] { return bench::kCompany; });
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_network: %s\n", e.what());
        rc = 1;
    }
    // The servers go first because they use the database files dropped next. This is reached after
    // an exception too, and does nothing if no benchmark started them.
    gServers.reset();
    bench::DropDatabases();
    benchmark::Shutdown();
    return rc;
}
