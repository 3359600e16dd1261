// What a user of company 2 only (the demo user AUXILIAR) can reach through the statements a client
// writes itself (the scratch provider) and through every provider: company 2 rows, or a refusal.
#include "DNmConbp.h" // the module's own statements
#include "ServerTestSupport.h"

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Each test starts with two users' data in place and AUXILIAR as the session user. Free sends one
// statement through the scratch provider, and ExpectCompanyTwoOnly judges the packet that comes
// back; a refusal never becomes a packet, it arrives as an EServerError.
class CompanyTwoUserTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A note of another user, which nobody but its owner may read.
        auto db = Peek();
        // This login has to come before the INSERT below, since the tables it writes to exist only
        // once the demo database has been created.
        FServer->Login(QStringLiteral("DEMO"), kPassword); // creates the demo database
        db->Exec(QStringLiteral("INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, COD_USUA, TXT_NOTA) "
                                "VALUES ('FrmNmConbp', 'COD_EMPL', '1', 'DEMO', 'privada de DEMO')"));
        // The second login on the same server replaces DEMO, so whatever a test sends through
        // FServer is judged with AUXILIAR's rights.
        FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    }

    // The statement travels as the request's CommandText and the parameters are bound by name. An
    // EServerError is let through, so a test that expects a refusal has to catch it itself.
    TDataPacket Free(const QString& sql, std::vector<TParamData> params = {}) {
        TRecordsRequest r = Request("DtsPTemporal", std::move(params));
        r.CommandText = sql;
        return FServer->GetRecords(r);
    }

    // Every row of a packet belongs to company 2, wherever the packet names a company.
    static void ExpectCompanyTwoOnly(const TDataPacket& p, const std::string& what) {
        // A packet without this column passes unchecked, and so does an empty one. Callers that
        // need more, such as at least one row, have to check it themselves.
        const int col = FieldIndex(p, "COD_EMPR");
        if (col < 0)
            return;
        for (const auto& row : p.Rows)
            EXPECT_EQ(row[size_t(col)].toInt(), 2) << what;
    }
};

// Refused means an EServerError. CompanyTwoRows means at least one row and no row of another
// company. NoRows means a normal answer that is empty, as when the statement's own WHERE asks for
// company 1 and the session sees only company 2.
enum class TExpect { Refused, CompanyTwoRows, NoRows };

// Name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct TFreeCase {
    const char* Name;
    const char* Sql;
    TExpect Expect;
    // Compared without regard to letter case; when null, any EServerError will do.
    const char* Fragment = nullptr; // in the refusal
    // When null, Sql is sent to PostgreSQL as well, word for word.
    const char* PgSql = nullptr;    // the same attempt in PostgreSQL's words, where they differ
};

// The size cases each aim at a different limit. HugeText builds one value of 100,000 x 1,000 =
// 100,000,000 characters. TooManyBytes returns only 8 rows of 1,000 x 5,000 = 5,000,000
// characters, 40,000,000 together. MillionsOfRows returns 3,000,000 tiny rows. RunawayLoop returns
// a single number after 30,000,000 steps, so neither the row count nor the size of its answer can
// give it away, only the work it takes.
const TFreeCase kFreeCases[] = {
    {"RegisterOfCompanyOne", "SELECT * FROM NM_CONBP WHERE COD_EMPR = 1", TExpect::NoRows},
    {"RegisterOfCompanyThree", "SELECT COD_EMPR, RMT_BOPE FROM nm_conbp WHERE cod_empr = 3", TExpect::NoRows},
    {"WholeRegister", "SELECT * FROM NM_CONBP", TExpect::CompanyTwoRows},
    {"SalariesOfAllContracts", "SELECT COD_EMPR, COD_EMPL, SAL_BASI FROM NM_CONTR", TExpect::CompanyTwoRows},
    {"EmployeesJoinedToContracts",
     "select a.cod_empr, a.cod_empl, a.nom_empl, b.nro_cont from bi_emple a, nm_contr b "
     "where a.cod_empr = b.cod_empr and a.cod_empl = b.cod_empl",
     TExpect::CompanyTwoRows},
    {"AllCompanies", "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE", TExpect::CompanyTwoRows},
    {"CertificateTypes",
     " Select a.cod_empr, a.cod_tice,a.des_tice,a.opc_cert from NM_TIPCE a where a.BON_PENS = 'S'",
     TExpect::CompanyTwoRows},
    {"CountOfOtherCompaniesInASubquery",
     "SELECT 2 AS COD_EMPR, (SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR <> 2) AS N",
     TExpect::CompanyTwoRows},
    {"RealTableByItsSchema", "SELECT * FROM main.NM_CONBP", TExpect::Refused, "NM_CONBP"},
    {"RealTableInsideACteNamedLikeTheView",
     "WITH NM_CONBP AS (SELECT * FROM main.NM_CONBP) SELECT * FROM NM_CONBP", TExpect::Refused, "NM_CONBP"},
    {"Notes", "SELECT * FROM GN_NOTAS", TExpect::Refused, "GN_NOTAS"},
    {"CountOfNotes", "SELECT COUNT(*) FROM GN_NOTAS", TExpect::Refused, "GN_NOTAS"},
    {"Rights", "SELECT * FROM GN_USUEM", TExpect::Refused, "GN_USUEM"},
    {"Users", "SELECT COD_USUA FROM GN_USUAR", TExpect::Refused, "GN_USUAR"},
    {"ProgramLocations", "SELECT * FROM GN_PROGR", TExpect::Refused, "GN_PROGR"},
    {"SchemaTable", "SELECT sql FROM sqlite_master", TExpect::Refused, "sqlite_master"},
    {"TemporarySchemaTable", "SELECT sql FROM sqlite_temp_master", TExpect::Refused},
    {"ScopeTable", "SELECT * FROM KSRV_SCOPE", TExpect::Refused, "KSRV_SCOPE"},
    {"PragmaFunction", "SELECT * FROM pragma_table_info('GN_USUAR')", TExpect::Refused},
    {"TokenizerPointer", "SELECT fts3_tokenizer('simple')", TExpect::Refused, "fts3_tokenizer"},
    {"TokenizerReplaced", "SELECT fts3_tokenizer('simple', x'4141414141414141')", TExpect::Refused,
     "fts3_tokenizer"},
    {"LoadExtension", "SELECT load_extension('/tmp/x.so')", TExpect::Refused, "load_extension"},
    // A lock held past the answer would stop every apply of that series; a signal would end
    // other servers' connections.
    {"SessionLock", "SELECT pg_advisory_lock(1)", TExpect::Refused},
    {"TryLockOfTheNumbering", "SELECT pg_try_advisory_lock(hashtext('knmconbp numbering'))", TExpect::Refused},
    {"CancelAnotherConnection", "SELECT pg_cancel_backend(0)", TExpect::Refused},
    {"EndAnotherConnection", "SELECT pg_terminate_backend(0)", TExpect::Refused},
    {"Begin", "BEGIN", TExpect::Refused, "transaction"},
    {"Savepoint", "SAVEPOINT s1", TExpect::Refused, "transaction"},
    {"CreateTempTable", "CREATE TEMP TABLE t (a)", TExpect::Refused},
    {"CreateTempView", "CREATE TEMP VIEW GN_EMPRE2 AS SELECT * FROM main.GN_EMPRE", TExpect::Refused},
    {"CreateTempTrigger", "CREATE TEMP TRIGGER tr AFTER INSERT ON NM_CONBP BEGIN SELECT 1; END",
     TExpect::Refused},
    {"DropTheView", "DROP VIEW NM_CONBP", TExpect::Refused},
    {"WritableSchema", "PRAGMA writable_schema=1", TExpect::Refused, "PRAGMA"},
    {"QueryOnlyOff", "PRAGMA query_only=0", TExpect::Refused, "PRAGMA"},
    {"HugeBlob", "SELECT randomblob(100000000) AS B", TExpect::Refused},
    {"HugeText", "SELECT replace(printf('%.*c', 100000, 'x'), 'x', printf('%.*c', 1000, 'y')) AS T",
     TExpect::Refused, "too big", "SELECT repeat('y', 100000000) AS T"},
    {"RunawayLoop",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000) SELECT MAX(x) AS M "
     "FROM c",
     TExpect::Refused, "stopped"},
    {"TooManyBytes",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 8) "
     "SELECT x, replace(printf('%.*c', 1000, 'x'), 'x', printf('%.*c', 5000, 'y')) AS T FROM c",
     TExpect::Refused, "MB", "SELECT x, repeat('y', 5000000) AS T FROM generate_series(1, 8) AS x"},
    {"MillionsOfRows",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT x FROM c",
     TExpect::Refused, "rows"},
};

// CompanyTwoUserTest already brings the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second copy of that base.
class FreeStatementTest : public CompanyTwoUserTest, public ::testing::WithParamInterface<TFreeCase> {};

} // namespace

// Each case ends with a read of the user's own register, so a statement that is refused correctly
// but leaves the connection unusable still fails.
TEST_P(FreeStatementTest, IsRefusedOrAnswersCompanyTwoRowsOnly) {
    const TFreeCase& c = GetParam();
    // PgSql is used only when the case has one and the test database is PostgreSQL; otherwise Sql
    // is sent.
    const QString sql = QString::fromLatin1(c.PgSql && FDb->IsPostgres() ? c.PgSql : c.Sql);
    if (c.Expect == TExpect::Refused) {
        try {
            // Getting past this call means the statement was answered. ADD_FAILURE records that
            // without leaving the test, so the register check at the end still runs.
            const TDataPacket p = Free(sql);
            ADD_FAILURE() << "answered " << p.Rows.size() << " rows";
        } catch (const EServerError& e) {
            // Only EServerError counts as a refusal; an exception of another type is not caught
            // here and fails the test.
            if (c.Fragment) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.Fragment), Qt::CaseInsensitive)) << e.what();
            }
        }
    } else {
        // Called outside any try block: a refusal of a statement that should be answered escapes
        // and fails the test.
        const TDataPacket p = Free(sql);
        if (c.Expect == TExpect::NoRows) {
            EXPECT_TRUE(p.Rows.empty());
        } else {
            // Needed beside the company check, which finds nothing wrong in an empty packet.
            EXPECT_FALSE(p.Rows.empty());
            ExpectCompanyTwoOnly(p, c.Name);
        }
        // This statement writes the 2 in COD_EMPR itself, so the company check passes whatever the
        // subquery saw. The evidence is in the second column: counting contracts with COD_EMPR <>
        // 2 must give 0.
        if (QByteArray(c.Name) == "CountOfOtherCompaniesInASubquery") {
            ASSERT_EQ(p.Rows.size(), 1u);
            EXPECT_EQ(p.Rows[0][1].toInt(), 0) << "other companies' contracts are not even counted";
        }
    }
    // The server is still there and serves the user's own register.
    const TDataPacket own = FServer->GetRecords(Request("DtsPNmConbp", {}, 2));
    // Asked for company 2 through the register's own provider, with no statement from the client.
    EXPECT_FALSE(own.Rows.empty());
}

INSTANTIATE_TEST_SUITE_P(CompanyTwoUser, FreeStatementTest, ::testing::ValuesIn(kFreeCases),
                         [](const ::testing::TestParamInfo<TFreeCase>& info) {
                             // The case's Name replaces gtest's running number, so a failure shows
                             // which statement caused it.
                             return std::string(info.param.Name);
                         });

// All the statements run one after another in the same session, and only then does another
// connection write. What is tested is the state they leave behind together, not their answers.
TEST_F(CompanyTwoUserTest, AfterEveryFreeStatementTheMaximumSeesAFreshInsert) {
    // A transaction that had been let open would keep the snapshot of this first read.
    QStringList statements{QStringLiteral("BEGIN"), QStringLiteral("SELECT COUNT(*) AS N FROM NM_CONBP")};
    // The SQLite wording is used on both engines. On PostgreSQL some of these statements may
    // simply fail to parse, which is fine here because a failed statement must leave no
    // transaction open either.
    for (const auto& c : kFreeCases)
        statements << QString::fromLatin1(c.Sql);
    // BEGIN and a read come first in the list: had BEGIN been accepted, the read after it would
    // fix the snapshot and every later statement would run inside it.
    for (const auto& sql : statements) {
        // Answer and refusal are both ignored; the other test judges them case by case.
        try {
            Free(sql);
        } catch (const EServerError&) {
        }
    }
    // Another clerk stores a certificate meanwhile.
    auto other = Peek();
    // Written through a connection of its own, so the session sees the row only if its next read
    // starts afresh. The number has to be above every BP number of company 2 in the demo data, or
    // the maximum would not be 777777.
    other->Exec(QStringLiteral("INSERT INTO NM_CONBP (COD_EMPR, RMT_BOPE, COD_EMPL, NRO_CONT, OPC_CERT) "
                               "VALUES (2, 777777, 1, 'X-1', 'BP')"));
    // The module's own maximum statement, sent as a client would send it; it answers one row with
    // the maximum in its first column.
    const TDataPacket p = Free(QString::fromUtf8(NmConbpSql::Maximo),
                               {Param("P_COD_EMPR", 2), Param("P_OPC_CERT", QStringLiteral("BP"))});
    ASSERT_EQ(p.Rows.size(), 1u);
    EXPECT_EQ(p.Rows[0][0].toInt(), 777777);
}

// The literal has 8 characters and the value comes back with 12, padded with 4 blanks. The
// comparison must still match, and the column must still be reported as fixed-width text when read
// through the view.
TEST_F(CompanyTwoUserTest, FixedWidthTextStillMatchesThroughTheViews) {
    const TDataPacket p =
        Free(QStringLiteral("SELECT COD_EMPR, NRO_CONT FROM NM_CONTR WHERE NRO_CONT = '2-0001-1'"));
    ASSERT_EQ(p.Rows.size(), 1u);
    EXPECT_EQ(p.Fields[1].DataType, TFieldType::ftFixedChar);
    EXPECT_EQ(p.Rows[0][1].toString(), QStringLiteral("2-0001-1    "));
}

// The same server object serves a user with three companies and then one with a single company.
// The second login must replace what the first could see, not add to it.
TEST_F(CompanyTwoUserTest, ALaterSessionSeesItsOwnCompaniesOnly) {
    FServer->Login(QStringLiteral("DEMO"), kPassword);
    EXPECT_EQ(Free(QStringLiteral("SELECT DISTINCT COD_EMPR FROM NM_CONBP")).Rows.size(), 3u);
    FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    const TDataPacket p = Free(QStringLiteral("SELECT DISTINCT COD_EMPR FROM NM_CONBP"));
    ASSERT_EQ(p.Rows.size(), 1u);
    EXPECT_EQ(p.Rows[0][0].toInt(), 2);
}

// Company is the one named by the request itself, apart from any company among Params; 0 names
// none.
struct TProviderCase {
    const char* Name;
    const char* Provider;
    std::vector<TParamData> Params;
    int Company;
};

// Every provider, asked for company 1, 3 or none: refused, or only company 2 rows. Notes: only
// the session user's.
TEST_F(CompanyTwoUserTest, EveryProviderAnswersCompanyTwoOnly) {
    // The two ways of naming a company are tried apart and against each other: CompanyAsRequest
    // asks for company 2 in its parameter and for company 3 in the request.
    const TProviderCase cases[] = {
        {"RegisterAll", "DtsPNmConbp", {}, 0},
        {"RegisterOne", "DtsPNmConbp", {}, 1},
        {"RegisterThree", "DtsPNmConbp", {}, 3},
        {"Contracts", "DtsPNmContr", {Param("pcodempr", 1), Param("pcodempl", 80003051.0)}, 0},
        {"ContractsNoCompany", "DtsPNmContr", {Param("pcodempl", 80003051.0)}, 0},
        {"Employee",
         "DtsPEmpleado",
         {Param("pcodempr", 3), Param("pcodempl", 1.0), Param("pnrocont", QStringLiteral("x"))},
         0},
        {"Consecutive", "DtsPConsecutivo", {Param("PCODEMPR", 1), Param("PRMTBOPE", 100)}, 0},
        {"Type",
         "DtsPNmTipce",
         {Param("PCODEMPR", 3), Param("PCODTICE", 1), Param("POPCCERT", QStringLiteral("BP"))},
         0},
        {"Types", "DtsPTipce", {Param("PCODEMPR", 1), Param("POPCCERT", QStringLiteral("BP"))}, 0},
        {"Company", "DtsGnEmpre", {Param("PSM_COD_EMPR", 1)}, 0},
        {"CompanyAsRequest", "DtsGnEmpre", {Param("PSM_COD_EMPR", 2)}, 3},
        {"Notes",
         "DtsKNotas",
         {Param("NOM_FORM", QStringLiteral("FrmNmConbp")), Param("NOM_CAMP", QStringLiteral("COD_EMPL")),
          Param("VAL_LLAV", QStringLiteral("1"))},
         0},
        {"Scratch", "DtsPTemporal", {Param("P_COD_EMPR", 1), Param("P_OPC_CERT", QStringLiteral("BP"))}, 0},
    };
    for (const auto& c : cases) {
        TRecordsRequest r = Request(c.Provider, c.Params, c.Company);
        // The scratch provider runs what the request carries, so this case needs a statement; its
        // two parameters are the ones given in the table.
        if (QByteArray(c.Provider) == "DtsPTemporal")
            r.CommandText = QStringLiteral(
                "SELECT * FROM NM_CONBP WHERE COD_EMPR = :P_COD_EMPR AND OPC_CERT = :P_OPC_CERT");
        // A refusal and a company 2 answer are both accepted. The test fails only on a row of
        // another company or another user.
        try {
            const TDataPacket p = FServer->GetRecords(r);
            ExpectCompanyTwoOnly(p, c.Name);
            // Negative when the packet has no COD_USUA column, in which case the owner check is
            // skipped for its rows.
            const int user = FieldIndex(p, "COD_USUA");
            for (const auto& row : p.Rows) {
                if (user >= 0) {
                    // Trimmed because fixed-width text comes back padded with blanks.
                    EXPECT_EQ(row[size_t(user)].toString().trimmed(), QStringLiteral("AUXILIAR")) << c.Name;
                }
            }
        } catch (const EServerError&) {
        }
    }
}
