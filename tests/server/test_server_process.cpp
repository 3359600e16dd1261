// knmconbp-server as the separate process it is in production: a kill in the middle of an apply
// stores nothing of it, SIGTERM lets the apply in progress finish and then refuses new work,
// and a client whose server goes away keeps its unsaved rows and applies them once it is back.
#include "ServerProcess.h"
#include "ServerTestSupport.h"

#include "components/ClientDataSet.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <future>
#include <signal.h>
#include <sqlite3.h>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

class ServerProcessTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword); // creates the database with fast demo hashes
    }

    // True while another connection holds the database's write lock: an apply is writing.
    bool SomeoneIsWriting() const {
        if (FDb->IsPostgres()) {
            // Another backend holds a writer's lock on this schema's register.
            return FDb->Value(QStringLiteral(
                                  "SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                  "WHERE c.relname = 'nm_conbp' AND c.relnamespace = "
                                  "to_regnamespace(current_schema()) "
                                  "AND l.mode = 'RowExclusiveLock' AND l.pid <> pg_backend_pid()"))
                       .toInt() > 0;
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(DbPath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const bool busy = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        if (!busy)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return busy;
    }

    // The server process's arguments for the test's database.
    QStringList Storage() const { return TServerProcess::StorageArguments(FDb->Settings()); }

    // Many new rows in one apply: long enough to be caught in the middle.
    TApplyRequest ManyInserts(IAppServer& server, int rows) const {
        const TDataPacket packet = server.GetRecords(Request("DtsPNmConbp", {}, 1));
        EXPECT_FALSE(packet.Rows.empty());
        TApplyRequest apply;
        apply.ProviderName = QStringLiteral("DtsPNmConbp");
        apply.Company = 1;
        apply.Delta.Fields = packet.Fields;
        const int contract = FieldIndex(packet, "NRO_CONT");
        const int consecutive = FieldIndex(packet, "RMT_BOPE");
        for (int i = 0; i < rows; ++i) {
            TRowData row = packet.Rows[0];
            row[size_t(contract)] = QStringLiteral("K%1").arg(i, 8, 10, QLatin1Char('0'));
            row[size_t(consecutive)] = QVariant();
            apply.Delta.Rows.push_back({TUpdateKind::ukInsert, {}, row});
        }
        return apply;
    }

    int Rows() const { return Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP")); }

    // Waits until the apply is writing, or has finished.
    bool CatchWriting(const std::future<TApplyResult>& apply) const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            if (SomeoneIsWriting())
                return true;
            if (apply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                return false;
        }
        return false;
    }
};

constexpr int kManyRows = 40000;

TEST_F(ServerProcessTest, AServerKilledInTheMiddleOfAnApplyStoresNothingOfIt) {
    TServerProcess server(Storage());
    ASSERT_GT(server.Port, 0) << server.Output().toStdString();
    auto client = ConnectToServer(server.Target());
    client->Login(QStringLiteral("DEMO"), kPassword);
    const TApplyRequest apply = ManyInserts(*client, kManyRows);
    const int before = Rows();

    auto result = std::async(std::launch::async, [&] { return client->ApplyUpdates(apply); });
    ASSERT_TRUE(CatchWriting(result)) << "the apply ended before it could be caught";
    server.Signal(SIGKILL);
    EXPECT_EQ(server.Wait(), -1);
    try {
        result.get();
        ADD_FAILURE() << "a killed server answered";
    } catch (const EServerError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("lost"))) << e.what();
    }
    EXPECT_EQ(Rows(), before) << "not one row of the interrupted apply is stored";
}

TEST_F(ServerProcessTest, SigtermLetsTheApplyInProgressFinishAndThenRefusesNewWork) {
    TServerProcess server(Storage());
    ASSERT_GT(server.Port, 0) << server.Output().toStdString();
    auto client = ConnectToServer(server.Target());
    client->Login(QStringLiteral("DEMO"), kPassword);
    const TApplyRequest apply = ManyInserts(*client, kManyRows);
    const int before = Rows();

    auto result = std::async(std::launch::async, [&] { return client->ApplyUpdates(apply); });
    ASSERT_TRUE(CatchWriting(result)) << "the apply ended before it could be caught";
    server.Signal(SIGTERM);
    EXPECT_EQ(result.get().ErrorCount, 0);
    EXPECT_EQ(server.Wait(), 0) << server.Output().toStdString();
    EXPECT_EQ(Rows(), before + kManyRows);
    EXPECT_TRUE(server.Output().contains(QLatin1String("stopping on signal")));
    EXPECT_THROW(ConnectToServer(server.Target())->Login(QStringLiteral("DEMO"), kPassword), EServerError);
}

TEST_F(ServerProcessTest, AClientKeepsItsUnsavedRowsWhileTheServerRestartsAndAppliesThemAfter) {
    auto server = std::make_unique<TServerProcess>(Storage());
    ASSERT_GT(server->Port, 0) << server->Output().toStdString();
    const int port = server->Port;
    SDCOMConnection connection;
    connection.SetServerName(kServerName);
    connection.SetProtocol(QStringLiteral("http"));
    connection.SetAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    connection.Login(QStringLiteral("DEMO"), kPassword);
    SClientDataSet registerRows;
    registerRows.SetRemoteServer(&connection);
    registerRows.SetProviderName(QStringLiteral("DtsPNmConbp"));
    registerRows.SetCompany(1);
    registerRows.Open();
    registerRows.Edit();
    registerRows.FieldByName(QStringLiteral("CAS_CONT"))->SetAsInteger(777);
    registerRows.Post();
    ASSERT_EQ(registerRows.ChangeCount(), 1);

    server.reset(); // the server goes away (killed)
    try {
        registerRows.ApplyUpdates(0);
        ADD_FAILURE() << "applied without a server";
    } catch (const EServerError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("cannot be reached"))) << e.what();
    }
    EXPECT_EQ(registerRows.ChangeCount(), 1) << "the unsaved row is kept";
    EXPECT_EQ(registerRows.FieldByName(QStringLiteral("CAS_CONT"))->AsInteger(), 777);

    TServerProcess again(Storage(), port); // back on the same address; the session is in the database
    ASSERT_EQ(again.Port, port) << again.Output().toStdString();
    EXPECT_EQ(registerRows.ApplyUpdates(0), 0);
    EXPECT_EQ(registerRows.ChangeCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE CAS_CONT = 777")), 1);
}

} // namespace
