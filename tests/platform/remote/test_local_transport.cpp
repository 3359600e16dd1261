// ConnectToServer and the local transport: a real dlopen of the built server library from the
// binaries' folder, and the refusals around it.
#include "remote/RemoteProtocol.h"
#include "rtl/SysUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kServer = QStringLiteral("KNmConbp.KNmConbpDmr");

// Restores an environment variable however the test ends.
class EnvGuard {
public:
    // FHad is kept apart from FOld because qgetenv gives an empty array both for an unset variable
    // and for an empty one. The name is held as a pointer, not copied, so it must outlive the
    // guard; the callers pass literals.
    explicit EnvGuard(const char* name) : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

class LocalTransportTest : public ::testing::Test {
protected:
    // The guards are members, so they have already saved the outer values when this runs. The
    // database path lies in a fresh folder per test, and the server folder is unset so that the
    // default one is used unless a test sets it.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        qputenv("KNMCONBP_DB", FDir.filePath(QStringLiteral("knmconbp.sqlite")).toLocal8Bit());
        qputenv("KNMCONBP_DEMO_PASSWORD", "clave de prueba");
        qunsetenv("KPLATFORM_SERVER_DIR");
    }

    static TConnectionTarget Target(const QString& protocol, const QString& server)
    {
        TConnectionTarget t;
        t.Protocol = protocol;
        t.ServerName = server;
        return t;
    }

    // Gives the refusal's message, or a marker if the connection succeeds, so that a check on the
    // message fails with readable text. An exception of another class goes through and fails the
    // test.
    static QString ErrorOf(const TConnectionTarget& target)
    {
        try {
            ConnectToServer(target);
        } catch (const EServerError& e) {
            return e.Message();
        }
        return QStringLiteral("<connected>");
    }

    // Members are destroyed in reverse order: the temporary folder goes first, then the three
    // variables get their old values back.
    EnvGuard FDb{"KNMCONBP_DB"};
    EnvGuard FPassword{"KNMCONBP_DEMO_PASSWORD"};
    EnvGuard FServerDir{"KPLATFORM_SERVER_DIR"};
    QTemporaryDir FDir;
};

// Echoes the user and answers with the fixed user type FAKE, by which a test can tell it from the
// built library.
class FakeServer final : public IAppServer {
public:
    TLoginResult Login(const QString& user, const QString&) override { return {user, QStringLiteral("FAKE"), QStringLiteral("9")}; }
    std::vector<TCompanyItem> UserCompanies() override { return {}; }
    TDataPacket GetRecords(const TRecordsRequest&) override { return {}; }
    TApplyResult ApplyUpdates(const TApplyRequest&) override { return {}; }
    void Call(const QString&, QVariantList&) override {}
};

} // namespace

TEST_F(LocalTransportTest, LoadsTheBuiltServerLibraryForTheLocalProtocols)
{
    // No protocol at all means local, and the case of the name does not matter.
    for (const QString& protocol : {QString(), QStringLiteral("local"), QStringLiteral("LOCAL")}) {
        auto server = ConnectToServer(Target(protocol, kServer));
        ASSERT_NE(server, nullptr);
        // The same text that SetUp put in KNMCONBP_DEMO_PASSWORD; "otra" below differs from it and
        // must be refused.
        const TLoginResult login = server->Login(QStringLiteral("DEMO"), QStringLiteral("clave de prueba"));
        EXPECT_EQ(login.CodiUsua, QStringLiteral("DEMO"));
        TRecordsRequest r;
        r.ProviderName = QStringLiteral("DtsGnEmpre");
        r.Params = {{QStringLiteral("PSM_COD_EMPR"), TFieldType::ftSmallint, 1}};
        EXPECT_EQ(server->GetRecords(r).Rows.size(), 1u);
        // An error thrown inside the library is caught here by its class.
        EXPECT_THROW(server->Login(QStringLiteral("DEMO"), QStringLiteral("otra")), EServerError);
    }
}

TEST_F(LocalTransportTest, ServerFolderCanBeOverridden)
{
    // With a folder that holds no library, the message has to name both the server asked for and
    // the folder searched.
    QTemporaryDir empty;
    qputenv("KPLATFORM_SERVER_DIR", empty.path().toLocal8Bit());
    const QString message = ErrorOf(Target(QString(), kServer));
    EXPECT_TRUE(message.contains(kServer)) << message.toStdString();
    EXPECT_TRUE(message.contains(empty.path())) << message.toStdString();

    // The same process now finds the server, so neither the folder read before nor the failure may
    // be remembered between connections.
    qputenv("KPLATFORM_SERVER_DIR", KTEST_BIN_DIR);
    EXPECT_NE(ConnectToServer(Target(QString(), kServer)), nullptr);
}

TEST_F(LocalTransportTest, RefusesWhatCannotBeAServer)
{
    // Pairs of a server name and a piece its message must contain. Slashes, blanks, an empty name
    // and bare dots are refused by their form; a dot between words is allowed, so the last two get
    // past that check and fail later, for different reasons.
    const std::pair<const char*, const char*> cases[] = {
        {"../KNmConbp.KNmConbpDmr", "Invalid"},
        {"/tmp/KNmConbp", "Invalid"},
        {"KNmConbp/KNmConbpDmr", "Invalid"},
        {"a b", "Invalid"},
        {"", "Invalid"},
        {"..", "Invalid"},
        {"NoSuch.Server", "NoSuch.Server"},       // no such library
        {"KTest.NoExport", "KCreateLocalServer"}, // a library without the export
    };
    for (const auto& [name, fragment] : cases) {
        const QString message = ErrorOf(Target(QStringLiteral("local"), QString::fromLatin1(name)));
        EXPECT_TRUE(message.contains(QLatin1String(fragment))) << name << ": " << message.toStdString();
    }
}

TEST_F(LocalTransportTest, UnknownProtocolIsRefusedAndRegisteredOnesAreUsed)
{
    const QString message = ErrorOf(Target(QStringLiteral("gopher"), kServer));
    EXPECT_TRUE(message.contains(QLatin1String("gopher"))) << message.toStdString();

    QString seen;
    // Registered as "Test" and asked for as "test", so the lookup ignores case. The factory gets
    // the target itself, and seen shows that the server name reached it unchanged.
    RegisterTransport(QStringLiteral("Test"), [&seen](const TConnectionTarget& t) -> std::unique_ptr<IAppServer> {
        seen = t.ServerName;
        return std::make_unique<FakeServer>();
    });
    EXPECT_NE(ConnectToServer(Target(QStringLiteral("test"), kServer)), nullptr);
    EXPECT_EQ(seen, kServer);
}

TEST_F(LocalTransportTest, RegisteredInProcessServerComesBeforeAnyLibrary)
{
    // The empty protocol would lead to a library, but the name is registered in the process first;
    // the FAKE user type below proves which of the two answered.
    RegisterLocalServer(QStringLiteral("Fake.Server"), [](const TConnectionTarget&) { return std::make_unique<FakeServer>(); });
    auto server = ConnectToServer(Target(QString(), QStringLiteral("Fake.Server")));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Login(QStringLiteral("U"), QString()).TipoUsuario, QStringLiteral("FAKE"));
}
