// Providers of KNmConbp.KNmConbpDmr on the demo data: their statements, the packets they give,
// their refusals.
#include "DNmConbp.h" // the module's own statements
#include "Providers.h"
#include "ServerTestSupport.h"

#include <QDateTime>

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// An employee of company 1 with two contracts, "1-0003-1" and "1-0003-2".
constexpr double kTwoContracts = 80003051.0;

// Logs in as DEMO before each test, so the tests can ask FServer for records straight away.
class ProvidersTest : public ServerTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the inherited one, so it has to be called here, and before
        // FServer is used.
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
    }
};

} // namespace

TEST(ProviderStatements, AreTheClientDatasetsTextsByteForByte)
{
    // Line ends, runs of spaces and letter case are all part of the comparison, so reformatting a
    // statement breaks this test. DtsPNmConbp has no company condition in its text, yet
    // RegisterPacketHasTheTableLayoutKeysAndFullWidthValues gets the rows of one company: that
    // limit is applied outside the statement.
    const std::pair<const char*, const char*> cases[] = {
        {"DtsPNmConbp", "SELECT * FROM NM_CONBP\r\n"},
        {"DtsPNmContr", "select distinct cod_empl, nro_cont\r\nfrom nm_contr\r\nwhere cod_empr = :pcodempr and\r\n"
                        "           cod_empl = :pcodempl\r\n"},
        {"DtsPEmpleado", "select a.nom_empl, a.ape_empl, a.cod_inte\r\nfrom bi_emple a, nm_contr b\r\n"
                         "where a.cod_empr = b.cod_empr and\r\n           a.cod_empl = b.cod_empl and\r\n"
                         "           a.cod_empr = :pcodempr and\r\n           a.cod_empl = :pcodempl and\r\n"
                         "           b.nro_cont = :pnrocont\r\n"},
        {"DtsPConsecutivo", "SELECT RMT_BOPE\r\nFROM NM_CONBP\r\nWHERE COD_EMPR = :PCODEMPR AND\r\n"
                            "               RMT_BOPE = :PRMTBOPE\r\n \r\n"},
        {"DtsPNmTipce", "SELECT *\r\nFROM NM_TIPCE\r\nWHERE COD_EMPR =:PCODEMPR\r\n      AND COD_TICE    =:PCODTICE\r\n"
                        "      AND OPC_CERT  =:POPCCERT\r\n"},
        {"DtsPTipce", "SELECT *\r\nFROM NM_TIPCE\r\nWHERE COD_EMPR =:PCODEMPR\r\n         AND OPC_CERT  =:POPCCERT\r\n"},
    };
    for (const auto& [name, text] : cases) {
        // Needs no database or login, since the definitions are looked up by name. An unknown name
        // gives a null pointer, hence the assertion before it is used.
        const TProviderDef* p = FindProvider(QString::fromLatin1(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->Statement.toStdString(), std::string(text)) << name;
    }
}

struct TOpenCase {
    const char* Provider;
    std::vector<TParamData> Params;
    // Null and "" mean different things: null makes the test send the numbering's own statement,
    // and "" sends no text.
    const char* CommandText;
    size_t Rows;
    const char* Column;
    TFieldType Type;
    QVariant FirstValue; // null: not checked
};

TEST_F(ProvidersTest, EachProviderOpensOnTheDemoData)
{
    const QString maxText = QString::fromUtf8(NmConbpSql::Maximo); // as the numbering sends it
    // DtsPTemporal is the one case with a null CommandText, because that provider has no statement
    // of its own and runs what the client sends. The expected rows and values come from the demo
    // data and change with it.
    const TOpenCase cases[] = {
        {"DtsPNmContr", {Param("pcodempr", 1), Param("pcodempl", kTwoContracts)}, "", 2, "nro_cont", TFieldType::ftFixedChar, {}},
        {"DtsPEmpleado", {Param("pcodempr", 1), Param("pcodempl", kTwoContracts), Param("pnrocont", QStringLiteral("1-0003-1"))}, "", 1,
         "cod_inte", TFieldType::ftString, {}},
        {"DtsPConsecutivo", {Param("PCODEMPR", 1), Param("PRMTBOPE", 100)}, "", 1, "RMT_BOPE", TFieldType::ftInteger, 100},
        {"DtsPNmTipce", {Param("PCODEMPR", 1), Param("PCODTICE", 1), Param("POPCCERT", QStringLiteral("BP"))}, "", 1,
         "NUM_SECU", TFieldType::ftInteger, 100},
        {"DtsPTipce", {Param("PCODEMPR", 1), Param("POPCCERT", QStringLiteral("BP"))}, "", 2, "SEC_CERT", TFieldType::ftFixedChar,
         QStringLiteral("S")},
        {"DtsGnEmpre", {Param("PSM_COD_EMPR", 1)}, "", 1, "BMP_REPO", TFieldType::ftBlob, {}},
        {"DtsPTemporal", {Param("P_COD_EMPR", 1), Param("P_OPC_CERT", QStringLiteral("BP"))}, nullptr, 1, "RMT_BOPE",
         TFieldType::ftInteger, 104},
    };
    for (const auto& c : cases) {
        TRecordsRequest r = Request(c.Provider, c.Params);
        r.CommandText = c.CommandText ? QString::fromLatin1(c.CommandText) : maxText;
        const TDataPacket p = FServer->GetRecords(r);
        // Asserted, not just expected, because Rows[0] is read below.
        ASSERT_EQ(p.Rows.size(), c.Rows) << c.Provider;
        const int col = FieldIndex(p, c.Column);
        ASSERT_GE(col, 0) << c.Provider << " " << c.Column;
        EXPECT_EQ(p.Fields[size_t(col)].DataType, c.Type) << c.Provider << " " << c.Column;
        if (!c.FirstValue.isNull()) {
            EXPECT_EQ(p.Rows[0][size_t(col)], c.FirstValue) << c.Provider << " " << c.Column;
        }
        // Rows are read by the position of a field, so a row shorter than the field list would be
        // read past its end.
        for (const auto& row : p.Rows)
            EXPECT_EQ(row.size(), p.Fields.size()) << c.Provider;
    }
}

TEST_F(ProvidersTest, RegisterPacketHasTheTableLayoutKeysAndFullWidthValues)
{
    const TDataPacket p = FServer->GetRecords(Request("DtsPNmConbp", {}, 1));
    // The order counts as well as the names: the row checks below use positions 1, 3 and 8 for
    // ACT_HORA, COD_EMPR and OPC_CERT.
    const std::pair<const char*, TFieldType> layout[] = {
        {"ACT_USUA", TFieldType::ftString}, {"ACT_HORA", TFieldType::ftDateTime}, {"ACT_ESTA", TFieldType::ftFixedChar},
        {"COD_EMPR", TFieldType::ftSmallint}, {"RMT_BOPE", TFieldType::ftInteger}, {"COD_EMPL", TFieldType::ftFloat},
        {"NRO_CONT", TFieldType::ftString}, {"FEC_EXPE", TFieldType::ftDateTime}, {"OPC_CERT", TFieldType::ftFixedChar},
        {"CAS_CONT", TFieldType::ftInteger}};
    ASSERT_EQ(p.Fields.size(), std::size(layout));
    for (size_t i = 0; i < p.Fields.size(); ++i) {
        EXPECT_EQ(p.Fields[i].Name, QLatin1String(layout[i].first));
        EXPECT_EQ(p.Fields[i].DataType, layout[i].second) << layout[i].first;
        // Checked in both directions: the four key columns must carry the flag and the other six
        // must not. RMT_BOPE is not part of the key, although it is a number that identifies a
        // certificate in other statements here.
        const bool key = QStringList{"COD_EMPR", "COD_EMPL", "NRO_CONT", "OPC_CERT"}.contains(p.Fields[i].Name);
        EXPECT_EQ((p.Fields[i].ProviderFlags & pfInKey) != 0, key) << layout[i].first;
    }
    EXPECT_EQ(p.Fields[8].Size, 2);
    ASSERT_FALSE(p.Rows.empty());
    // Compared with the table itself, so rows left out of the packet are noticed as well as
    // foreign ones.
    const int stored = Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 1"));
    EXPECT_EQ(int(p.Rows.size()), stored);
    for (const auto& row : p.Rows) {
        EXPECT_EQ(row[3].toInt(), 1) << "only the requested company's rows";
        EXPECT_EQ(row[8].toString().size(), 2);
        EXPECT_TRUE(row[1].toDateTime().isValid());
        // toDateTime also parses date text, so the validity check alone would accept a string.
        // This one demands a real QDateTime.
        EXPECT_EQ(row[1].typeId(), QMetaType::QDateTime);
    }
}

TEST_F(ProvidersTest, FixedTextMatchesPaddedOrNotAndComesBackPadded)
{
    // The padded form has 12 characters: the 8 of "1-0003-2" and four spaces. Both forms must find
    // the same contract.
    for (const char* contract : {"1-0003-2", "1-0003-2    "}) {
        const TDataPacket p = FServer->GetRecords(Request(
            "DtsPEmpleado", {Param("pcodempr", 1), Param("pcodempl", kTwoContracts), Param("pnrocont", QString::fromLatin1(contract))}));
        EXPECT_EQ(p.Rows.size(), 1u) << '[' << contract << ']';
    }
    // The parameter names are in capitals while the statement has them in lower case, so this also
    // relies on names matching whatever their case.
    const TDataPacket contracts =
        FServer->GetRecords(Request("DtsPNmContr", {Param("PCODEMPR", 1), Param("PCODEMPL", kTwoContracts)}));
    ASSERT_FALSE(contracts.Rows.empty());
    // Column 1 is nro_cont. It comes back at its full width of 12, which code comparing it with an
    // unpadded number has to allow for.
    EXPECT_EQ(contracts.Rows[0][1].toString(), QStringLiteral("1-0003-1    "));
}

TEST_F(ProvidersTest, RefusalsNameWhatFailed)
{
    struct TCase {
        TRecordsRequest Request;
        const char* Fragment;
    };
    TRecordsRequest rejected = Request("DtsPTemporal");
    rejected.CommandText = QStringLiteral("SELECT * FROM NO_SUCH_TABLE");
    // Without command text DtsPTemporal has nothing to run, and the refusal must name the
    // provider.
    TRecordsRequest empty = Request("DtsPTemporal");
    const TCase cases[] = {
        {Request("DtsPNada"), "DtsPNada"},
        {Request("DtsPTipce", {Param("PCODEMPR", 1), Param("PNADA", 1)}), "PNADA"},
        {rejected, "NO_SUCH_TABLE"},
        {empty, "DtsPTemporal"},
    };
    for (const auto& c : cases) {
        try {
            FServer->GetRecords(c.Request);
            // Without this line a request that was wrongly accepted would pass in silence.
            ADD_FAILURE() << "accepted: " << c.Fragment;
        } catch (const EServerError& e) {
            // PostgreSQL names a table in the lower case it folds names to.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Fragment), Qt::CaseInsensitive)) << e.what();
        }
    }
}

TEST_F(ProvidersTest, OtherProvidersIgnoreClientCommandText)
{
    TRecordsRequest r = Request("DtsPTipce", {Param("PCODEMPR", 1), Param("POPCCERT", QStringLiteral("SB"))});
    // Asks for a table with password hashes through a provider that has its own statement. Getting
    // SEC_CERT back and no PWD_HASH shows that the text was ignored.
    r.CommandText = QStringLiteral("SELECT * FROM GN_USUAR");
    const TDataPacket p = FServer->GetRecords(r);
    EXPECT_GE(FieldIndex(p, "SEC_CERT"), 0);
    EXPECT_LT(FieldIndex(p, "PWD_HASH"), 0);
}

TEST_F(ProvidersTest, ClientStatementsCannotWriteOrReadSecrets)
{
    // "SELECT 1; DELETE" begins like a harmless read, so looking at the first word would not be
    // enough. The last statement writes nothing and is refused for what it reads.
    const char* statements[] = {
        "INSERT INTO NM_CONBP (COD_EMPR, COD_EMPL, NRO_CONT, OPC_CERT) VALUES (1, 1, 'X', 'BP')",
        "UPDATE NM_CONBP SET RMT_BOPE = 0",
        "DELETE FROM NM_CONBP",
        "DROP TABLE NM_CONBP",
        "SELECT 1; DELETE FROM NM_CONBP",
        "ATTACH DATABASE 'other.sqlite' AS other",
        "SELECT COD_USUA, PWD_HASH FROM GN_USUAR",
    };
    // Counts rows with a number other than 0, so that the UPDATE to 0 would show as well as the
    // DELETE.
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE RMT_BOPE <> 0"));
    // Starting from 0, the UPDATE and the DELETE could go through and leave the count the same.
    ASSERT_GT(before, 0);
    for (const char* sql : statements) {
        TRecordsRequest r = Request("DtsPTemporal");
        r.CommandText = QString::fromLatin1(sql);
        EXPECT_THROW(FServer->GetRecords(r), EServerError) << sql;
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE RMT_BOPE <> 0")), before);
}

// A number column can hold anything SQLite was given. What its field cannot hold is refused when
// read, with the value and the column named, never wrapped or turned into 0.
TEST_F(ProvidersTest, StoredValuesOutsideTheirFieldAreRefusedWhenRead) {
    if (FDb->IsPostgres())
        GTEST_SKIP() << "PostgreSQL keeps every value to its column's type: such values cannot be stored";
    // 2147483648 and -2147483649 are the first values beyond either end of a signed 32-bit
    // integer, and 70000 is beyond the 32767 of a 16-bit one. A blob is named by its size, since
    // its bytes may not be printable.
    const struct {
        const char* Table;
        const char* Column;
        const char* Stored; // SQL literal
        const char* Shown;  // what the refusal names
    } cases[] = {
        {"NM_CONBP", "RMT_BOPE", "4294967397", "4294967397"}, // 2^32 + 101: once read as 101
        {"NM_CONBP", "RMT_BOPE", "2147483648", "2147483648"},
        {"NM_CONBP", "RMT_BOPE", "-2147483649", "-2147483649"},
        {"NM_CONBP", "RMT_BOPE", "'doce'", "doce"}, // once read as 0
        {"NM_CONBP", "RMT_BOPE", "12.5", "12.5"},
        {"NM_CONBP", "CAS_CONT", "x'00ff'", "(2 bytes)"},
        {"GN_EMPRE", "PAI_EMPR", "70000", "70000"}, // beyond a small integer
        {"GN_EMPRE", "NIT_EMPR", "'novecientos'", "novecientos"},
    };
    const auto read = [&](const char* table) {
        // Wrapped in QLatin1String because == on two char pointers would compare addresses and not
        // text.
        return QLatin1String(table) == QLatin1String("NM_CONBP")
                   ? FServer->GetRecords(Request("DtsPNmConbp"))
                   : FServer->GetRecords(Request("DtsGnEmpre", {Param("PSM_COD_EMPR", 1)}));
    };
    // Writes through a connection of its own, which closes on return and so before the next read.
    // The value goes into the statement as an SQL literal, so that 'doce' stays text and x'00ff'
    // stays a blob. The lowest rowid picks one row of company 1, the same one for a given table
    // each time.
    const auto store = [&](const char* table, const char* column, const QString& value) {
        SqliteDatabase db(DbPath(), TOpenMode::ReadWrite);
        db.Exec(QStringLiteral(
                    "UPDATE %1 SET %2 = %3 WHERE rowid = (SELECT MIN(rowid) FROM %1 WHERE COD_EMPR = 1)")
                    .arg(QLatin1String(table), QLatin1String(column), value));
    };
    for (const auto& c : cases) {
        // Adds the case to the failure messages inside the loop, since the checks do not name it
        // themselves.
        SCOPED_TRACE(std::string(c.Column) + " = " + c.Stored);
        store(c.Table, c.Column, QLatin1String(c.Stored));
        try {
            const TDataPacket p = read(c.Table);
            ADD_FAILURE() << "read " << p.Rows.size() << " rows";
        } catch (const EServerError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Column))) << e.what();
            // The quotes are part of the search, so a value shown cut short or with extra digits
            // does not match.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("'%1'").arg(QLatin1String(c.Shown)))) << e.what();
        }
        // The cases of a table share one row, so a bad value left behind would make the next case
        // fail on the wrong column.
        store(c.Table, c.Column, QStringLiteral("1"));
        EXPECT_FALSE(read(c.Table).Rows.empty()) << "a good value reads again";
    }
}
