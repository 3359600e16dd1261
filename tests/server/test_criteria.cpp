// Query-by-example criteria as the server takes them: data bound to conditions it builds itself,
// folded as a reader compares text, always inside the session's companies.
#include "ServerTestSupport.h"

using namespace knmconbp;
using namespace knmconbp::test;

namespace {

// Text and Folded are UTF-8, so they are read with fromUtf8; fromLatin1 would turn each accented
// letter into two characters.
struct TFoldCase {
    const char* Name;
    const char* Text;
    const char* Folded;
};

// Accents and capitals go, while digits, hyphens and the LIKE signs _ and % have to come through
// unchanged.
const TFoldCase kFoldCases[] = {
    {"AccentsAndCapitals", "GÓMEZ Restrepo", "gomez restrepo"},
    {"Tilde", "Ñandú", "nandu"},
    {"Diaeresis", "Güiza", "guiza"},
    {"PlainAscii", "ABC-12_%", "abc-12_%"},
    {"Empty", "", ""},
};

// Both tests below run on the same table, which ties FoldText and the database's folding to one
// expected result.
class FoldTest : public testing::TestWithParam<TFoldCase> {};

TEST_P(FoldTest, IgnoresLetterCaseAndAccents)
{
    EXPECT_EQ(FoldText(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Folded));
}

// The engine's own folding, which criteria compare with, folds the same way.
TEST_P(FoldTest, TheEngineFoldsAlike)
{
    // Needs no server or login: it opens a database of its own in a directory that is removed when
    // the test ends.
    QTemporaryDir dir;
    TTestDatabase test(dir.path());
    auto db = test.Open();
    // Folded is given the placeholder, not the text, and returns the SQL expression around it; the
    // text itself is bound below under the name without its colon.
    auto stmt = db->Prepare(QStringLiteral("SELECT %1 AS F").arg(db->Folded(QStringLiteral(":t"))));
    stmt->Bind(QStringLiteral("t"), QString::fromUtf8(GetParam().Text));
    ASSERT_TRUE(stmt->Next());
    EXPECT_EQ(stmt->Value(0, TFieldType::ftString).toString(), QString::fromUtf8(GetParam().Folded));
}

INSTANTIATE_TEST_SUITE_P(Texts, FoldTest, testing::ValuesIn(kFoldCases),
                         [](const testing::TestParamInfo<TFoldCase>& info) { return std::string(info.param.Name); });

class CriteriaTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        FServer->Login(QStringLiteral("DEMO"), kPassword);
    }
    // Returns how many rows the criteria leave. A refused criterion is thrown on as an
    // EServerError, so tests can tell it from a criterion that matches nothing.
    size_t Rows(std::vector<TCriterion> criteria, int company = 1, const char* provider = "DtsPNmConbp",
                const char* commandText = "")
    {
        TRecordsRequest r = Request(provider, {}, company);
        r.CommandText = QString::fromLatin1(commandText);
        r.Criteria = std::move(criteria);
        return FServer->GetRecords(r).Rows.size();
    }
};

TEST_F(CriteriaTest, LikeWildcardsInATypedTextAreLettersNotPatterns)
{
    // Contract numbers look like 1-0003-2, so "1-" finds rows. Taken as patterns, "1_" would match
    // the same rows and "%" all of them; zero rows shows both were compared as plain letters.
    EXPECT_GT(Rows({{QStringLiteral("NRO_CONT"), QStringLiteral("1-")}}), 0u);
    EXPECT_EQ(Rows({{QStringLiteral("NRO_CONT"), QStringLiteral("1_")}}), 0u);
    EXPECT_EQ(Rows({{QStringLiteral("NRO_CONT"), QStringLiteral("%")}}), 0u);
}

TEST_F(CriteriaTest, AHostileTextIsOnlyAValue)
{
    // Were the quote to end the literal, the OR would be true for every row; as a bound value it
    // matches none.
    EXPECT_EQ(Rows({{QStringLiteral("OPC_CERT"), QStringLiteral("x' OR '1'='1")}}), 0u);
    // With no criteria the provider gives all of company 1, the same number as a direct count.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 1")),
              int(Rows({})));
}

TEST_F(CriteriaTest, OnlyColumnsTheProviderKnowsCanBeNamed)
{
    // SQL cannot bind a column name as it binds a value, so the name must be one the provider
    // knows. The second name would close a parenthesis and add a condition of its own.
    for (const char* column : {"PWD_HASH", "COD_EMPR) OR (1=1", "KREL.COD_USUA"})
        EXPECT_THROW(Rows({{QString::fromLatin1(column), 1}}), EServerError) << column;
    // A related column of another provider is not this one's.
    EXPECT_THROW(Rows({{QStringLiteral("APE_EMPL"), QStringLiteral("g")}}, 1, "DtsPTipce"), EServerError);
}

TEST_F(CriteriaTest, AValueOfTheWrongKindIsRefused)
{
    // Neither text can become a value of its column: "abc" is no number, and February has no 31st.
    // The answer has to be an error, not an empty list.
    EXPECT_THROW(Rows({{QStringLiteral("RMT_BOPE"), QStringLiteral("abc")}}), EServerError);
    EXPECT_THROW(Rows({{QStringLiteral("FEC_EXPE"), QStringLiteral("31/02/2026")}}), EServerError);
}

TEST_F(CriteriaTest, CriteriaStayInsideTheSessionsCompanies)
{
    FServer->Login(QStringLiteral("AUXILIAR"), kPassword);
    // No company named: the user's companies only (company 2).
    const size_t all = Rows({{QStringLiteral("OPC_CERT"), QStringLiteral("b")}}, 0);
    // The typed "b" finds BP as a folded prefix, so the result must equal a direct count of
    // company 2's BP rows.
    EXPECT_EQ(int(all), Count(QStringLiteral("SELECT COUNT(*) FROM NM_CONBP WHERE COD_EMPR = 2 AND OPC_CERT = 'BP'")));
    // Naming a company outside the session is refused rather than answered with no rows.
    EXPECT_THROW(Rows({{QStringLiteral("OPC_CERT"), QStringLiteral("b")}}, 1), EServerError);
}

TEST_F(CriteriaTest, AClientsOwnStatementIsNarrowedTheSameWay)
{
    // The criterion differs from the data on purpose: a lower-case column name, and GOMEZ without
    // its accent for names stored as Gómez.
    const char* sql = "SELECT COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1";
    EXPECT_EQ(int(Rows({{QStringLiteral("ape_empl"), QStringLiteral("GOMEZ")}}, 1, "DtsPTemporal", sql)),
              Count(QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1 AND APE_EMPL LIKE 'Gómez%'")));
}

} // namespace
