// One generated consecutive, one register row: refused inside the apply's transaction with the
// number taken and the next free one, enforced by the database for rows written past the server,
// and rows stored with a repeated number before the rule existed left as they were.
#include "Catalog.h"
#include "ConsecutiveSupport.h"
#include "ServerTestSupport.h"

#include <QProcess>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Company 1 on the demo data: BP, SB and MM each have a type whose numbers are generated.
class ConsecutivesTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
    }

    void Sql(const QString& statements) const {
        Peek()->Exec(statements);
    }

    int Holders(int company, const char* option, int number) const {
        return Count(
            QStringLiteral(
                "SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = %1 AND OPC_CERT = '%2' AND RMT_BOPE = %3")
                .arg(company)
                .arg(QLatin1String(option))
                .arg(number));
    }
};

constexpr double kAna = 90000001.0, kBeto = 90000002.0;
const QString kAnaText = QStringLiteral("90000001"), kBetoText = QStringLiteral("90000002");

} // namespace

TEST_F(ConsecutivesTest, TwoClerksDrawingTheSameNumberTheSecondIsRefusedWithTheNextFree) {
    const auto other = MakeServer(); // a second connection to the same file, as another clerk's
    other->Login(QStringLiteral("DEMO"), kPassword);
    const int first = StoredMaximum(*FServer, 1, QStringLiteral("BP"));
    const int second = StoredMaximum(*other, 1, QStringLiteral("BP"));
    ASSERT_EQ(first, second);
    const int n = first + 1;

    EXPECT_EQ(InsertCertificate(*FServer, 1, kAna, QStringLiteral("X-1"), QStringLiteral("BP"), n),
              QString());
    const QString refusal =
        InsertCertificate(*other, 1, kBeto, QStringLiteral("X-2"), QStringLiteral("BP"), n);
    EXPECT_EQ(refusal, QStringLiteral("El consecutivo %1 de la opción BP ya está registrado en la empresa 1: "
                                      "el siguiente libre es %2")
                           .arg(n)
                           .arg(n + 1));
    EXPECT_EQ(Holders(1, "BP", n), 1);
    // Posting again with the number proposed stores it.
    EXPECT_EQ(InsertCertificate(*other, 1, kBeto, QStringLiteral("X-2"), QStringLiteral("BP"), n + 1),
              QString());
    EXPECT_EQ(Holders(1, "BP", n + 1), 1);
}

struct TNumberCase {
    const char* Name;
    const char* Setup; // SQL run first
    int Company;
    const char* Option;
    int Number; // 0: the stored maximum of company 1 and BP
    bool Refused;
};

class NumberRule : public ConsecutivesTest, public testing::WithParamInterface<TNumberCase> {};

TEST_P(NumberRule, RefusesOnlyAGeneratedNumberAnotherRowHolds) {
    const TNumberCase& c = GetParam();
    if (*c.Setup)
        Sql(QString::fromLatin1(c.Setup));
    const int number = c.Number ? c.Number : StoredMaximum(*FServer, 1, QStringLiteral("BP"));
    const int before = Holders(c.Company, c.Option, number);
    const QString refusal = InsertCertificate(*FServer, c.Company, kAna, QStringLiteral("X-1"),
                                              QString::fromLatin1(c.Option), number);
    EXPECT_EQ(!refusal.isEmpty(), c.Refused) << refusal.toStdString();
    EXPECT_EQ(Holders(c.Company, c.Option, number), before + (c.Refused ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRule,
    testing::Values(TNumberCase{"GeneratedNumberTaken", "", 1, "BP", 0, true},
                    TNumberCase{"SameNumberOtherOption", "", 1, "SB", 0, false},
                    TNumberCase{"SameNumberOtherCompany", "DELETE FROM NM_CONBP WHERE COD_EMPR = 2", 2, "BP",
                                0, false},
                    TNumberCase{"TypedSeriesMayRepeat",
                                "UPDATE NM_TIPCE SET SEC_CERT = 'N' WHERE COD_EMPR = 1 AND OPC_CERT = 'BP'",
                                1, "BP", 0, false},
                    TNumberCase{"FreeNumber", "", 1, "BP", 1999999, false}),
    [](const testing::TestParamInfo<TNumberCase>& info) { return std::string(info.param.Name); });

TEST_F(ConsecutivesTest, AStoredRowKeepsItsNumberWhenEditedAndCannotTakeAnother) {
    const TDataPacket p = FServer->GetRecords(Request("DtsPNmConbp", {}, 1));
    const int number = FieldIndex(p, "RMT_BOPE"), option = FieldIndex(p, "OPC_CERT"),
              date = FieldIndex(p, "FEC_EXPE");
    std::vector<const TRowData*> bp;
    for (const TRowData& row : p.Rows)
        if (row[size_t(option)].toString().trimmed() == QLatin1String("BP") && !row[size_t(number)].isNull())
            bp.push_back(&row);
    ASSERT_GE(bp.size(), 2u);
    const auto modify = [&](const TRowData& old, const TRowData& changed) {
        TApplyRequest r;
        r.ProviderName = QStringLiteral("DtsPNmConbp");
        r.MaxErrors = -1;
        r.Delta.Fields = p.Fields;
        r.Delta.Rows = {{TUpdateKind::ukModify, old, changed}};
        return FServer->ApplyUpdates(r);
    };
    TRowData redated = *bp[0];
    redated[size_t(date)] = QDateTime(QDate(2025, 1, 2), QTime(3, 4));
    EXPECT_EQ(modify(*bp[0], redated).ErrorCount, 0) << "its own number is no repeat";

    TRowData renumbered = redated;
    renumbered[size_t(number)] = (*bp[1])[size_t(number)];
    const TApplyResult refused = modify(redated, renumbered);
    ASSERT_EQ(refused.ErrorCount, 1);
    EXPECT_TRUE(refused.Errors[0].Message.contains(QLatin1String("el siguiente libre es")))
        << refused.Errors[0].Message.toStdString();
}

TEST_F(ConsecutivesTest, TheDatabaseRefusesARepeatWrittenPastTheServer) {
    const int taken = StoredMaximum(*FServer, 1, QStringLiteral("BP"));
    const QString insert =
        QStringLiteral("INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) "
                       "VALUES (1, %1, %2, 'X-9', '%3')");
    EXPECT_THROW(Sql(insert.arg(taken).arg(kAnaText, QLatin1String("BP"))), EDatabaseError);
    EXPECT_EQ(Holders(1, "BP", taken), 1);
    // A number another row gives up is free again; a typed series repeats as it likes.
    Sql(QStringLiteral(
            "UPDATE NM_CONBP SET RMT_BOPE = 1999999 WHERE COD_EMPR = 1 AND OPC_CERT = 'BP' AND RMT_BOPE = %1")
            .arg(taken));
    EXPECT_NO_THROW(Sql(insert.arg(taken).arg(kAnaText, QLatin1String("BP"))));
    Sql(QStringLiteral("UPDATE NM_TIPCE SET SEC_CERT = 'N' WHERE COD_EMPR = 1 AND OPC_CERT = 'MM'"));
    EXPECT_NO_THROW(Sql(insert.arg(5).arg(kAnaText, QLatin1String("MM")) + QStringLiteral(";") +
                        insert.arg(5).arg(kBetoText, QLatin1String("MM"))));
}

// A database of the schema version before holding a repeated generated number: opening it adds the
// rule without refusing those rows, and they stay editable; no new row may take the number.
TEST_F(ConsecutivesTest, RepeatsStoredBeforeTheRuleStayAndStayEditable) {
    FServer.reset();
    // Back to the version before: without the register of generated numbers and its triggers.
    Sql(QLatin1String(FDb->IsPostgres() ? "DROP TRIGGER NM_CONBP_COGEN ON NM_CONBP; DROP FUNCTION KSRV_COGEN();"
                                        : "DROP TRIGGER NM_CONBP_COGEN_INS; DROP TRIGGER NM_CONBP_COGEN_DEL; "
                                          "DROP TRIGGER NM_CONBP_COGEN_NUM; DROP TRIGGER NM_CONBP_COGEN_KEY;") +
        QStringLiteral(
            "DROP TABLE NM_COGEN; UPDATE GN_VERSI SET NUM_VERS = 2;"
            "INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) VALUES (1, 4242, %1, "
            "'X-1', 'BP');"
            "INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) VALUES (1, 4242, %2, "
            "'X-2', 'BP');")
            .arg(kAnaText, kBetoText));
    FServer = MakeServer();
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    EXPECT_EQ(Count(QStringLiteral("SELECT NUM_VERS FROM GN_VERSI")), kSchemaVersion);
    EXPECT_EQ(Holders(1, "BP", 4242), 2) << "both rows kept";
    // The later repeat can be edited, and can take a free number; the earlier one keeps its number.
    EXPECT_NO_THROW(
        Sql(QStringLiteral("UPDATE NM_CONBP SET NRO_CONT = 'X-3' WHERE COD_EMPL = %1").arg(kBetoText)));
    EXPECT_NO_THROW(
        Sql(QStringLiteral("UPDATE NM_CONBP SET FEC_EXPE = '2025-01-01' WHERE COD_EMPL = %1").arg(kAnaText)));
    EXPECT_THROW(Sql(QStringLiteral("INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) "
                                    "VALUES (1, 4242, 90000003, 'X-4', 'BP')")),
                 EDatabaseError);
    EXPECT_FALSE(InsertCertificate(*FServer, 1, 90000003.0, QStringLiteral("X-4"), QStringLiteral("BP"), 4242)
                     .isEmpty());
}

// Two processes numbering the same company and option as fast as they can: every generated
// consecutive they store is stored once.
TEST_F(ConsecutivesTest, TwoProcessesRacingStoreNoNumberTwice) {
    const int rounds = 40;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 1; w <= 2; ++w) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KNMCONBP_DEMO_PASSWORD"), kPassword);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(KTEST_BIN_DIR "/race_worker"),
                 {FDb->IsPostgres() ? QStringLiteral("--pg=") + FDb->Settings().PgConnection : DbPath(),
                  QString::number(w), QString::number(rounds)});
        ASSERT_TRUE(p->waitForStarted(10000));
        workers.push_back(std::move(p));
    }
    int refused = 0;
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        refused += out.section(u' ', 1).trimmed().toInt();
    }
    EXPECT_EQ(
        Count(QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT RMT_BOPE FROM NM_CONBP WHERE COD_EMPR = 1 AND OPC_CERT = 'BP' "
            "GROUP BY RMT_BOPE HAVING COUNT(*) > 1) AS R")),
        0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE NRO_CONT LIKE 'R-%'")),
              2 * rounds - refused)
        << "every round stored its row or was refused";
    RecordProperty("refused", refused); // how often the two drew the same number
}

// The maintenance listing: the repeats left from before and the gaps of each generated series.
TEST_F(ConsecutivesTest, TheListingShowsRepeatsAndGapsOfGeneratedSeries) {
    if (FDb->IsPostgres())
        GTEST_SKIP() << "scripts/consecutivos reads a SQLite file";
    Sql(QStringLiteral(
        "DROP TRIGGER NM_CONBP_COGEN_INS; DELETE FROM NM_CONBP WHERE COD_EMPR = 3;"
        "INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) VALUES"
        " (3, 100, 1, 'A', 'BP'), (3, 101, 2, 'B', 'BP'), (3, 101, 3, 'C', 'BP'), (3, 105, 4, 'D', 'BP'),"
        " (3, 7, 5, 'E', 'MM'), (3, 7, 6, 'F', 'MM');"
        "UPDATE NM_TIPCE SET SEC_CERT = 'N' WHERE COD_EMPR = 3 AND OPC_CERT = 'MM';"));
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(KTEST_SRC_DIR "/scripts/consecutivos"), DbPath()});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(script.readAllStandardOutput()).split(u'\n');
    QStringList company3;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("3 ")))
            company3 << line.simplified();
    EXPECT_EQ(company3, (QStringList{QStringLiteral("3 BP 101 2 2/B 3/C"), QStringLiteral("3 BP 102 104 3")}))
        << lines.join(u'\n').toStdString() << "\n(a typed series, MM here, has neither)";
}
