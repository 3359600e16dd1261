// The network server on an ephemeral loopback port: the same answers as in-process, sessions
// (missing, unknown, expired, shared by two servers on one database), company refusals, slowed
// guessing, a log without secrets, and bad requests answered 4xx while the server keeps serving.
#include "HttpTestServer.h"
#include "ServerTestSupport.h"

#include "remote/RemoteCodec.h"

#include <QProcess>
#include <atomic>
#include <httplib.h>
#include <latch>
#include <thread>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Adds a network server on top of the inherited fixture. THttpTestServer is pointed at the same
// database that the in-process FServer, Peek and Count use, so a test can act through the network
// and then check the stored rows directly.
class HttpServerTest : public ServerTest {
protected:
    // Gives settings a test may still change before it starts a server, as the request limit and
    // HTTPS tests do.
    THttpServerSettings Settings() const {
        THttpServerSettings s;
        // The cast assigns just the TStorageSettings part of s.Server, taken from the fixture's
        // database. The members outside that part keep their defaults until the lines below set
        // them.
        static_cast<TStorageSettings&>(s.Server) = FDb->Settings();
        s.Server.Demo.Password = kPassword;
        s.Server.Demo.PasswordCost = kTestPasswordCost;
        // The test cost is Argon2id with 8 KiB and one pass, against 19456 KiB and two passes by
        // default. Without it the many logins here, 40 of them in the burst test alone, would
        // spend most of their time hashing.
        s.Server.PasswordCost = kTestPasswordCost;
        s.Threads = 4;
        return s;
    }

    // Runs statements on the database through a connection of the test's own.
    void Sql(const QString& sql) const { Peek()->Exec(sql); }

    // The caller owns the client and has to keep it as long as the session is needed, because
    // destroying it logs out. A refused login throws, which fails the calling test.
    static std::unique_ptr<IAppServer> LoggedIn(const THttpTestServer& server, const char* user = "DEMO") {
        auto client = ConnectToServer(server.Target());
        client->Login(QString::fromLatin1(user), kPassword);
        return client;
    }

    // Turns the outcome of a call into text to search. A call that unexpectedly succeeds gives
    // "<no error>", so the caller's check for a fragment fails and prints that. What is not an
    // Exception passes through to GoogleTest.
    static QString MessageOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(HttpServerTest, AnswersAsTheInProcessServerDoes) {
    // Declared before the client on purpose: locals are destroyed in reverse order, so the client
    // can still log out from a running server.
    THttpTestServer server(Settings());
    auto remote = LoggedIn(server);
    // Both sides log in as the same user, so a difference in company rights cannot explain a
    // difference in the answers.
    FServer->Login(QStringLiteral("DEMO"), kPassword);

    const TRecordsRequest request = Request("DtsPNmConbp", {}, 1);
    const TDataPacket local = FServer->GetRecords(request);
    const TDataPacket overHttp = remote->GetRecords(request);
    // Sizes are asserted before the loops, because the loops index the network packet by the sizes
    // of the local one and would run past its end if it were shorter.
    ASSERT_EQ(overHttp.Fields.size(), local.Fields.size());
    for (size_t i = 0; i < local.Fields.size(); ++i) {
        EXPECT_EQ(overHttp.Fields[i].Name, local.Fields[i].Name);
        EXPECT_EQ(overHttp.Fields[i].DataType, local.Fields[i].DataType);
        EXPECT_EQ(overHttp.Fields[i].Size, local.Fields[i].Size);
    }
    ASSERT_EQ(overHttp.Rows.size(), local.Rows.size());
    // Two empty packets would compare equal and prove nothing, and Rows[0] is needed below.
    ASSERT_FALSE(local.Rows.empty());
    for (size_t r = 0; r < local.Rows.size(); ++r)
        for (size_t c = 0; c < local.Fields.size(); ++c)
            EXPECT_EQ(overHttp.Rows[r][c], local.Rows[r][c])
                << "row " << r << " column " << local.Fields[c].Name.toStdString();
    EXPECT_EQ(remote->UserCompanies().size(), FServer->UserCompanies().size());

    // A change applied over the network is stored.
    TRowData changed = overHttp.Rows[0];
    const int cases = FieldIndex(overHttp, "CAS_CONT");
    // FieldIndex gives a negative number for a missing column, which the cast to size_t would turn
    // into a huge index.
    ASSERT_GE(cases, 0);
    changed[size_t(cases)] = 4242;
    TApplyRequest apply;
    apply.ProviderName = QStringLiteral("DtsPNmConbp");
    apply.Company = 1;
    apply.Delta.Fields = overHttp.Fields;
    // A modification carries the row as it was read and then the row as it should become. Here the
    // two differ in CAS_CONT alone.
    apply.Delta.Rows = {{TUpdateKind::ukModify, overHttp.Rows[0], changed}};
    const TApplyResult result = remote->ApplyUpdates(apply);
    EXPECT_EQ(result.ErrorCount, 0);
    // Counts in the database instead of asking remote again, so an answer that merely echoed the
    // change would not pass. A count of 1 also shows that no other row was touched.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE CAS_CONT = 4242")), 1);
}

TEST_F(HttpServerTest, TheCompanyChangeCallTravelsWithItsArgumentsChanged) {
    THttpTestServer server(Settings());
    auto remote = LoggedIn(server);
    // The second argument packs user, password and "1ADMIN" into one text. "X", "Y" and the empty
    // last value are there to be overwritten: the call answers by changing the list it was given,
    // to "ADMIN", "DEMO" and a list whose first item joins both program paths with a comma.
    QVariantList args = {QVariant(QVariantList{QStringLiteral("\"KBiEmple\", \"KNmTipce\"")}),
                         QStringLiteral("DEMO ") + kPassword + QStringLiteral(" 1ADMIN"), QStringLiteral("X"),
                         QStringLiteral("Y"), QVariant()};
    remote->Call(QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[2].toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("DEMO"));
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("/opt/knmconbp/programas/KBiEmple.so,/opt/knmconbp/programas/KNmTipce.so"));

    // Just the password differs from the call that worked. The session of remote is still live, so
    // this shows that the call checks the password inside its argument and does not rely on the
    // session.
    QVariantList wrong = args;
    wrong[1] = QStringLiteral("DEMO not-the-password 1ADMIN");
    EXPECT_THROW(remote->Call(QStringLiteral("BuscarPathProgramaArreglo"), wrong), EServerError);
}

TEST_F(HttpServerTest, CallsWithoutALiveSessionAreRefusedWith401) {
    THttpTestServer server(Settings());
    // A plain HTTP client is used because the status codes matter here. The client from
    // ConnectToServer reports a refusal as an exception instead.
    httplib::Client raw("127.0.0.1", server.Port);
    const std::string body = RemoteCodec::Encode(QVariantList{}).toStdString();
    struct TCase {
        const char* Name;
        std::string Authorization;
    };
    // The first case sends no Authorization header at all, the second one that cannot be decoded,
    // and the third one that is well formed but belongs to no session. All three must look the
    // same to the caller.
    const TCase cases[] = {{"no session", ""},
                           {"not base64", "Bearer ***"},
                           {"unknown secret", "Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}};
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (!c.Authorization.empty())
            headers.emplace("Authorization", c.Authorization);
        auto res = raw.Post("/KNmConbp.KNmConbpDmr/companies", headers, body, RemoteOps::ContentType);
        // The result is false when no response arrived at all, and reading res-> would then be
        // invalid.
        ASSERT_TRUE(res) << c.Name;
        EXPECT_EQ(res->status, 401) << c.Name;
        // A refusal has an encoded body too, so a client can show its message instead of a bare
        // status code.
        const auto error = RemoteCodec::Decoded<TRemoteError>(QByteArray::fromStdString(res->body));
        EXPECT_TRUE(error.Message.contains(QLatin1String("log in")))
            << c.Name << ": " << error.Message.toStdString();
    }
}

TEST_F(HttpServerTest, AnExpiredSessionEndsAndTheUserIsToldToLogInAgain) {
    THttpTestServer server(Settings());
    auto remote = LoggedIn(server);
    // Proves that the session works first, so the failure below can come from its age alone.
    ASSERT_FALSE(remote->UserCompanies().empty());
    // Ages the session in the database instead of waiting. The refusal that follows shows that the
    // server goes by the stored row and not by a time it remembers.
    Sql(QStringLiteral("UPDATE GN_SESIO SET FEC_ULTI = FEC_ULTI - 7200"));
    const QString message = MessageOf([&] { remote->UserCompanies(); });
    EXPECT_TRUE(message.contains(QLatin1String("session has ended"))) << message.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")), 0) << "the ended session is removed";
    // The same client object can log in again after its session has ended, with no new connection
    // object needed.
    remote->Login(QStringLiteral("DEMO"), kPassword);
    EXPECT_FALSE(remote->UserCompanies().empty());
}

TEST_F(HttpServerTest, OnlyAHashOfTheSecretIsStoredAndLogoutEndsTheSession) {
    THttpTestServer server(Settings());
    {
        // The block ends the life of stmt, db and remote in that order. Destroying remote is what
        // logs out, and the count after the block depends on it.
        auto remote = LoggedIn(server);
        auto db = Peek();
        auto stmt = db->Prepare(QStringLiteral("SELECT HAS_SESI, COD_USUA FROM GN_SESIO"));
        ASSERT_TRUE(stmt->Next());
        // 64 characters is the length of a 32-byte digest written in hex.
        EXPECT_EQ(stmt->Value(0, TFieldType::ftString).toString().size(), 64);
        EXPECT_EQ(stmt->Value(1, TFieldType::ftString).toString(), QStringLiteral("DEMO"));
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")), 0) << "closing the connection logs out";
    auto again = LoggedIn(server);
    // Logs in on a client that already holds a session for DEMO. The count of 1 shows that the old
    // row went away and did not stay beside the new one.
    again->Login(QStringLiteral("AUXILIAR"), kPassword);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_SESIO")), 1)
        << "a second login replaces the first session";
}

TEST_F(HttpServerTest, ASessionOpenedOnOneServerIsServedByAnotherOnTheSameDatabase) {
    // Held by pointer so that the server can be stopped in the middle of the test. Raw requests
    // are used because the test needs the secret itself, and because a client object would end the
    // session when destroyed.
    auto first = std::make_unique<THttpTestServer>(Settings());
    httplib::Client viaFirst("127.0.0.1", first->Port);
    auto res =
        viaFirst.Post("/KNmConbp.KNmConbpDmr/login",
                      RemoteCodec::Encode(TLoginRequest{QStringLiteral("DEMO"), kPassword}).toStdString(),
                      RemoteOps::ContentType);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // Copied out while the first server still runs. After the reset, the secret and the database
    // row are all that is left of the session.
    const QByteArray secret = RemoteCodec::Decoded<TLoginAnswer>(QByteArray::fromStdString(res->body)).Secret;
    first.reset(); // that server is gone (stopped, restarted, or another machine behind the balancer)

    THttpTestServer second(Settings());
    httplib::Client viaSecond("127.0.0.1", second.Port);
    // The session travels as a Bearer value: the secret's bytes in the URL form of base64.
    httplib::Headers headers{
        {"Authorization", "Bearer " + secret.toBase64(QByteArray::Base64UrlEncoding).toStdString()}};
    res = viaSecond.Post("/KNmConbp.KNmConbpDmr/companies", headers,
                         RemoteCodec::Encode(QVariantList{}).toStdString(), RemoteOps::ContentType);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(RemoteCodec::Decoded<std::vector<TCompanyItem>>(QByteArray::fromStdString(res->body)).size(),
              3u);
}

TEST_F(HttpServerTest, CompaniesWithoutRightsAreRefusedWith403AndAClearMessage) {
    THttpTestServer server(Settings());
    auto remote = LoggedIn(server, "AUXILIAR");
    // AUXILIAR has rights to company 2 but not to company 1. Both requests use one session, so the
    // second also shows that a refusal does not end it.
    const QString message = MessageOf([&] { remote->GetRecords(Request("DtsPNmConbp", {}, 1)); });
    EXPECT_TRUE(message.contains(QLatin1String("may not use company 1"))) << message.toStdString();
    EXPECT_FALSE(remote->GetRecords(Request("DtsPNmConbp", {}, 2)).Rows.empty())
        << "its own company still works";
}

TEST_F(HttpServerTest, RepeatedFailedLoginsAreHeldBackEvenWithTheRightPassword) {
    THttpTestServer server(Settings());
    auto remote = ConnectToServer(server.Target());
    // Attempts 1 to 3 fail as ordinary refusals. The fourth has the right password and is still
    // held back, so a guesser cannot tell that it was right.
    for (int i = 0; i < 3; ++i) {
        const QString m =
            MessageOf([&] { remote->Login(QStringLiteral("AUXILIAR"), QStringLiteral("guess")); });
        EXPECT_TRUE(m.contains(QLatin1String("Login refused"))) << m.toStdString();
    }
    const QString held = MessageOf([&] { remote->Login(QStringLiteral("AUXILIAR"), kPassword); });
    EXPECT_TRUE(held.contains(QLatin1String("Too many failed logins for user AUXILIAR")))
        << held.toStdString();
    // Other users are not held back, and the wait ends.
    EXPECT_NO_THROW(remote->Login(QStringLiteral("DEMO"), kPassword));
    // Moves the recorded time of the failures back, so the wait is over without the test sleeping.
    Sql(QStringLiteral("UPDATE GN_INTEN SET FEC_ULTI = FEC_ULTI - 3600"));
    EXPECT_NO_THROW(remote->Login(QStringLiteral("AUXILIAR"), kPassword));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_INTEN")), 0) << "a good login clears the count";
}

TEST_F(HttpServerTest, TheLogHoldsNeitherPasswordNorSessionSecret) {
    // The sink below refers to lines and lock, and the server gets a pointer to log. They are
    // declared outside the inner block so that they outlive the server.
    QStringList lines;
    std::mutex lock;
    ServerLog log(TLogLevel::Debug, [&](const QString& line) {
        // The server can log from several threads at once, and QStringList does not allow
        // concurrent changes.
        std::lock_guard guard(lock);
        lines << line;
    });
    QByteArray secret;
    {
        THttpTestServer server(Settings(), &log);
        httplib::Client raw("127.0.0.1", server.Port);
        auto res =
            raw.Post("/KNmConbp.KNmConbpDmr/login",
                     RemoteCodec::Encode(TLoginRequest{QStringLiteral("DEMO"), kPassword}).toStdString(),
                     RemoteOps::ContentType);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        secret = RemoteCodec::Decoded<TLoginAnswer>(QByteArray::fromStdString(res->body)).Secret;
        // A failed login is part of the test, since a mistyped password is as sensitive as the
        // right one and error paths tend to log more.
        auto wrong = ConnectToServer(server.Target());
        EXPECT_THROW(wrong->Login(QStringLiteral("DEMO"), QStringLiteral("wrong-password-123")),
                     EServerError);
        auto remote = LoggedIn(server);
        remote->GetRecords(Request("DtsGnEmpre", {Param("PSM_COD_EMPR", 1)}));
    }
    // Read without the lock, because the server was destroyed at the end of the block and no
    // longer adds lines.
    const QString all = lines.join(QLatin1Char('\n'));
    // An empty log would pass the checks below without showing anything.
    ASSERT_TRUE(all.contains(QLatin1String("/login"))) << "the log does record the requests";
    // The secret is searched for in both text forms it could take. Leaving out the trailing "="
    // lets the search match the padded form as well, since the unpadded text is its beginning.
    for (const QString& secretText : {kPassword, QStringLiteral("wrong-password-123"),
                                      QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding |
                                                                          QByteArray::OmitTrailingEquals)),
                                      QString::fromLatin1(secret.toHex())})
        EXPECT_FALSE(all.contains(secretText)) << secretText.toStdString();
}

// Body is a byte array and not a C string, because encoded data may contain zero bytes.
struct TBadRequest {
    const char* Name;
    const char* Path;
    QByteArray Body;
    int Status;
};

TEST_F(HttpServerTest, BadRequestsGet4xxWithAMessageAndTheServerKeepsServing) {
    THttpServerSettings s = Settings();
    // Low enough that the 8192-byte case goes over it, while a login body stays far below.
    s.MaxRequestBytes = 4096;
    THttpTestServer server(s);
    const QByteArray login = RemoteCodec::Encode(TLoginRequest{QStringLiteral("DEMO"), kPassword});
    // The oversized body is not valid CBOR either, so its 413 shows that size is judged before
    // content. The unknown operation gets 401 and not 404, because the request has no session and
    // that is answered first.
    const TBadRequest cases[] = {
        {"not cbor", "/KNmConbp.KNmConbpDmr/login", "hello", 400},
        {"truncated", "/KNmConbp.KNmConbpDmr/login", login.left(login.size() - 3), 400},
        {"trailing data", "/KNmConbp.KNmConbpDmr/login", login + login, 400},
        {"wrong shape", "/KNmConbp.KNmConbpDmr/login", RemoteCodec::Encode(QVariantList{1, 2}), 400},
        {"empty", "/KNmConbp.KNmConbpDmr/login", QByteArray(), 400},
        {"oversized", "/KNmConbp.KNmConbpDmr/login", QByteArray(8192, 'x'), 413},
        {"unknown operation", "/KNmConbp.KNmConbpDmr/drop", login, 401},
        {"another server", "/Other.OtherDmr/login", login, 404},
        {"no such path", "/", login, 404},
    };
    httplib::Client raw("127.0.0.1", server.Port);
    for (const auto& c : cases) {
        auto res = raw.Post(c.Path, c.Body.toStdString(), RemoteOps::ContentType);
        ASSERT_TRUE(res) << c.Name;
        EXPECT_EQ(res->status, c.Status) << c.Name;
        // A new object for each case, so a message left from the case before cannot hide an empty
        // one.
        TRemoteError error;
        EXPECT_NO_THROW(RemoteCodec::Decode(QByteArray::fromStdString(res->body), error)) << c.Name;
        EXPECT_FALSE(error.Message.isEmpty()) << c.Name;
    }
    auto remote = LoggedIn(server);
    EXPECT_FALSE(remote->UserCompanies().empty());
}

} // namespace

namespace {

// A throwaway self-signed certificate for 127.0.0.1, made by the openssl tool.
bool MakeCertificate(const QString& cert, const QString& key) {
    QProcess p;
    // The arguments go to openssl as a list with no shell between, so paths with spaces need no
    // quoting. -nodes leaves the key without a passphrase, and subjectAltName is there because
    // clients match an IP address against that entry.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert});
    // waitForFinished is false when openssl is not installed or takes longer than 30 seconds. The
    // exit code means something only after a normal exit, so the status is tested before it.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(HttpServerTest, HttpsServesAClientThatTrustsTheCertificateAndRefusesOneThatDoesNot) {
    const QString cert = FDir.filePath(QStringLiteral("cert.pem"));
    const QString key = FDir.filePath(QStringLiteral("key.pem"));
    ASSERT_TRUE(MakeCertificate(cert, key));
    THttpServerSettings s = Settings();
    // Giving a certificate and a key is what makes this server speak HTTPS. The other tests leave
    // both unset and use plain HTTP.
    s.CertFile = cert;
    s.KeyFile = key;
    THttpTestServer server(s);

    // Names a file that does not exist, so the client has nothing to check the server's
    // certificate against. The login must then fail and not go on unchecked.
    qputenv("KNMCONBP_TLS_CA", "/nonexistent-ca.pem");
    const QString untrusted =
        MessageOf([&] { ConnectToServer(server.Target("https"))->Login(QStringLiteral("DEMO"), kPassword); });
    EXPECT_TRUE(untrusted.contains(QLatin1String("secure connection"))) << untrusted.toStdString();

    // The certificate is self-signed and so acts as its own authority. Naming it here lets a new
    // client accept the same server that was refused above.
    qputenv("KNMCONBP_TLS_CA", cert.toLocal8Bit());
    auto remote = ConnectToServer(server.Target("https"));
    remote->Login(QStringLiteral("DEMO"), kPassword);
    EXPECT_EQ(remote->UserCompanies().size(), 3u);
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run later.
    qunsetenv("KNMCONBP_TLS_CA");

    // Plain HTTP to the HTTPS port gets no answer it could mistake for one.
    EXPECT_THROW(ConnectToServer(server.Target("http"))->Login(QStringLiteral("DEMO"), kPassword),
                 EServerError);
}

} // namespace

namespace {

TEST_F(HttpServerTest, ABurstOfClientsConnectingAtOnceIsServedInFull) {
    THttpTestServer server(Settings());
    constexpr int kClients = 40; // well past the 5 pending connections cpp-httplib listens with
    // Holds the threads until all 40 have their client ready, so that the logins start together.
    // Without it the early threads could finish before the last ones start.
    std::latch start(kClients);
    std::atomic<int> served = 0;
    std::vector<std::thread> clients;
    QStringList failures;
    std::mutex lock;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            auto client = ConnectToServer(server.Target());
            start.arrive_and_wait();
            try {
                client->Login(QStringLiteral("DEMO"), kPassword);
                // A client counts as served when both its login and the call after it succeed.
                if (!client->UserCompanies().empty())
                    ++served;
            } catch (const Exception& e) {
                // An exception that left the thread function would end the whole test program, so
                // it is kept as text. The list is shared and needs the lock, while the counter is
                // atomic and does not.
                std::lock_guard guard(lock);
                failures << e.Message();
            }
        });
    // The threads use this function's locals by reference, so all are joined before the results
    // are read and the locals go away.
    for (auto& t : clients)
        t.join();
    // value(0) gives an empty string when the list is empty, as when a client got an empty company
    // list and threw nothing.
    EXPECT_EQ(served.load(), kClients) << failures.value(0).toStdString();
}

} // namespace
