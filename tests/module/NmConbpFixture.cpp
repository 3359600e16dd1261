#include "NmConbpFixture.h"

#include "CountingServer.h"
#include "HttpTestServer.h"

#include "base/SharedVars.h"
#include "components/DCOMConnection.h"
#include "data/Field.h"

#include <QDir>
#include <sqlite3.h>

namespace {

struct TSqlite {
    sqlite3* Db = nullptr;
    explicit TSqlite(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &Db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
        sqlite3_busy_timeout(Db, 5000);
    }
    ~TSqlite() { sqlite3_close(Db); }
};

} // namespace

void NmConbpTest::ContarPeticiones() {
    SDCOMConnection* c = Frm()->DCOMCnction;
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
    DbPath = Dir->filePath("knmconbp.sqlite");
    qputenv("KNMCONBP_DB", DbPath.toUtf8());

    gStProtocolo = QStringLiteral("local");
    gStAliasCnx = QStringLiteral("KNMCONBP");
    gStParSrv.clear();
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
        Errores << (k ? k->Message() : QString::fromUtf8(e.what()));
    };
    Application()->CreateForm(DtmNmConbp);
    Application()->CreateForm(FrmNmConbp);
    ASSERT_NE(FrmNmConbp, nullptr);
}

void NmConbpTest::TearDown() {
    if (FrmNmConbp)
        Application()->FreeComponent(FrmNmConbp);
    if (DtmNmConbp)
        Application()->FreeComponent(DtmNmConbp);
    Application()->SetModalDriver(nullptr);
    Application()->OnException = nullptr;
    Servidor.reset();
}

void NmConbpTest::Sql(const QString& statements) {
    TSqlite db(DbPath);
    char* error = nullptr;
    if (sqlite3_exec(db.Db, statements.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << error << "\n" << statements.toStdString();
        sqlite3_free(error);
    }
}

QVariant NmConbpTest::SqlValue(const QString& query) {
    TSqlite db(DbPath);
    sqlite3_stmt* stmt = nullptr;
    QVariant result;
    if (sqlite3_prepare_v2(db.Db, query.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << query.toStdString() << ": " << sqlite3_errmsg(db.Db);
        return result;
    }
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
            result = qlonglong(sqlite3_column_int64(stmt, 0));
            break;
        case SQLITE_FLOAT:
            result = sqlite3_column_double(stmt, 0);
            break;
        case SQLITE_NULL:
            break;
        default:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    sqlite3_finalize(stmt);
    return result;
}

void NmConbpTest::Reabrir() {
    Dtm()->QryNmConbp->Close();
    Dtm()->QryNmConbp->Open();
}

void NmConbpTest::IrA(double codEmpl, const QString& opcion) {
    ASSERT_TRUE(Dtm()->QryNmConbp->Locate(QStringLiteral("COD_EMPL;OPC_CERT"), QVariantList{codEmpl, opcion}))
        << "no row for " << codEmpl << " " << opcion.toStdString();
}
