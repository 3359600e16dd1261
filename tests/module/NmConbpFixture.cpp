/*
 * Gives each test a database in its own temporary directory, points the application's global
 * connection settings at it and creates the data module and the form under test. SetUp also
 * replaces the modal driver and the exception handler, so that a test can answer dialogs and
 * inspect errors; TearDown undoes this. The helpers query the database directly or move the form's
 * dataset.
 */
#include "NmConbpFixture.h"

#include "CountingServer.h"
#include "HttpTestServer.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"

#include <QDir>

void NmConbpTest::ContarPeticiones() {
    SDCOMConnection* c = Frm()->DCOMCnction;
    // The connection is closed first so that Open goes through the new connector, which wraps the
    // real server in a counting one.
    c->Close();
    c->SetConnector([this](const TConnectionTarget& t) {
        return std::make_unique<TCountingServer<int>>(ConnectToServer(t), Peticiones);
    });
    c->Open();
    c->AppServer(); // logs in again now, so that only the test's own requests are counted
    Peticiones = 0;
}

void NmConbpTest::SetUp() {
    Dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("KNMCONBP_TEST_TMP", QDir::tempPath()) +
                                          "/module-XXXXXX");
    Db = std::make_unique<knmconbp::test::TTestDatabase>(Dir->path());
    DbPath = Db->Settings().DatabasePath;
    Db->Export();

    gStProtocolo = QStringLiteral("local");
    gStAliasCnx = QStringLiteral("KNMCONBP");
    gStParSrv.clear();
    // The same tests run over HTTP when the environment asks for it. Servidor keeps the server
    // alive until TearDown, after the form and the module that talk to it are gone.
    if (qEnvironmentVariable("KNMCONBP_TEST_PROTOCOL") == QLatin1String("http")) {
        knmconbp::THttpServerSettings settings;
        settings.Server = knmconbp::SettingsFromEnvironment();
        settings.Threads = 4;
        auto server = std::make_shared<knmconbp::test::THttpTestServer>(settings);
        gStProtocolo = QStringLiteral("http");
        gStParSrv = server->Address();
        Servidor = server;
    }
    gStParUsu = QStringLiteral("DEMO");
    gStParPas = qEnvironmentVariable("KNMCONBP_DEMO_PASSWORD", QStringLiteral("demo"));
    gStParEmp = QStringLiteral("1");
    gStServerName = QStringLiteral("KNmConbp.KNmConbpDmr");
    gInCodTice = 0;
    gStOpcCert.clear();
    gInRmtBope = 0;

    Application()->SetModalDriver(&Driver);
    Application()->OnException = [this](const std::exception& e) {
        const auto* k = dynamic_cast<const Exception*>(&e);
        // Errors reaching the application are collected as text; the library's own Exception
        // carries a QString, others only what().
        Errores << (k ? k->Message() : QString::fromUtf8(e.what()));
    };
    Application()->CreateForm(DtmNmConbp);
    Application()->CreateForm(FrmNmConbp);
    ASSERT_NE(FrmNmConbp, nullptr);
}

void NmConbpTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so either object may be
    // missing. They are freed in the reverse order of their creation.
    if (FrmNmConbp)
        Application()->FreeComponent(FrmNmConbp);
    if (DtmNmConbp)
        Application()->FreeComponent(DtmNmConbp);
    // Both refer to this fixture, so they are cleared before it is destroyed.
    Application()->SetModalDriver(nullptr);
    Application()->OnException = nullptr;
    Servidor.reset();
}

void NmConbpTest::Sql(const QString& statements) {
    try {
        Db->Exec(statements);
    } catch (const EDatabaseError& e) {
        // Marks the test as failed but lets it continue.
        ADD_FAILURE() << "SQL failed: " << e.Message().toStdString();
    }
}

QVariant NmConbpTest::SqlValue(const QString& query) {
    try {
        return Db->Value(query);
    } catch (const EDatabaseError& e) {
        ADD_FAILURE() << "query failed: " << e.Message().toStdString();
        // An invalid value, which the recorded failure tells apart from a real NULL.
        return {};
    }
}

void NmConbpTest::Reabrir() {
    Dtm()->QryNmConbp->Close();
    Dtm()->QryNmConbp->Open();
}

void NmConbpTest::IrA(double codEmpl, const QString& opcion) {
    // A failed ASSERT leaves only this helper; the calling test goes on from whatever row is
    // current.
    ASSERT_TRUE(Dtm()->QryNmConbp->Locate(QStringLiteral("COD_EMPL;OPC_CERT"), QVariantList{codEmpl, opcion}))
        << "no row for " << codEmpl << " " << opcion.toStdString();
}
