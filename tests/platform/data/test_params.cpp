// Parameters: names from statement text, lookup by name, typed setters.
#include "data/Params.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Name ends up in the gtest test name through the lambda below, so it must be unique and hold
// nothing but letters, digits or underscores.
struct TNamesCase {
    const char* Name;
    const char* Sql;
    QStringList Expected;
};

// A name that comes back in another case is dropped and the first spelling stays: :p1, :P1, :p2
// give p1 and p2. A colon yields no name inside quotes, when doubled as in x::int, or with a blank
// after it.
const TNamesCase kCases[] = {
    {"Plain", "select * from t where a = :pa and b = :PB", {"pa", "PB"}},
    {"RepeatedInAnyCase", "where a = :p1 or b = :P1 or c = :p2", {"p1", "p2"}},
    {"NoBlankBeforeColon",
     "WHERE COD_EMPR =:PCODEMPR\r\n      AND COD_TICE    =:PCODTICE\r\n",
     {"PCODEMPR", "PCODTICE"}},
    {"InsideSingleQuotes", "where a = ':no' and t = '10:30' and b = :yes", {"yes"}},
    {"InsideDoubleQuotes", "select \"a:b\" from t where c = :c", {"c"}},
    {"DoubledQuoteStaysInside", "where a = 'it''s :no' and b = :yes", {"yes"}},
    {"TypeCast", "select x::int from t where y = :p", {"p"}},
    {"LoneColon", "select a : b from t", {}},
    {"Underscores",
     "WHERE COD_EMPR = :P_COD_EMPR \r\n   AND OPC_CERT = :P_OPC_CERT \r\n",
     {"P_COD_EMPR", "P_OPC_CERT"}},
    {"AtTheEnd", "where b = :last", {"last"}},
    {"None", "SELECT * FROM NM_CONBP\r\n", {}},
};

// gtest finds this by argument type; without it a failing case would be shown as raw bytes of the
// struct.
void PrintTo(const TNamesCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParamNames : public testing::TestWithParam<TNamesCase> {};

TEST_P(ParamNames, OnePerDistinctColonNameInOrder) {
    EXPECT_EQ(TParams::NamesOf(QString(GetParam().Sql)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParamNames, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Params, ParseSqlKeepsTheParametersWhoseNamesRemain) {
    TParams params;
    params.ParseSQL(u"where a = :A and b = :B");
    TParam* a = params.ParamByName("a");
    a->SetAsSmallInt(7);
    // The second text names b, a, c, so the list must follow that order: B at 0 with its first
    // spelling, the same a at 1, a new untyped c at 2.
    params.ParseSQL(u"where b = :b and a = :a and c = :c");
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params[0]->Name(), "B");
    // Compares addresses, not contents: a pointer taken before the second parse must still be the
    // parameter in the list.
    EXPECT_EQ(params[1], a);
    EXPECT_EQ(a->DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(a->Value(), QVariant(7));
    EXPECT_TRUE(params[2]->IsNull());
    EXPECT_EQ(params[2]->DataType(), TFieldType::ftUnknown);
    params.ParseSQL(u"");
    EXPECT_EQ(params.Count(), 0);
}

TEST(Params, ByNameIgnoresCaseAndAnUnknownNameIsNamed) {
    TParams params;
    params.CreateParam(TFieldType::ftSmallint, "pcodempr");
    EXPECT_NE(params.FindParam("PCODEMPR"), nullptr);
    EXPECT_EQ(params.FindParam("other"), nullptr);
    try {
        params.ParamByName("PCODEMPL");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'PCODEMPL' not found");
    }
}

TEST(Params, SettersGiveTheirTypes) {
    TParam p("p");
    struct TSetter {
        std::function<void(TParam&)> Set;
        TFieldType Type;
        QVariant Value;
    };
    // One TParam goes through the whole table, so a setter must also replace the type left by the
    // one before. 70000 does not fit 16 bits and 79123456789 does not fit 32, so a narrowed value
    // would show.
    const TSetter setters[] = {
        {[](TParam& x) { x.SetAsSmallInt(3); }, TFieldType::ftSmallint, 3},
        {[](TParam& x) { x.SetAsInteger(70000); }, TFieldType::ftInteger, 70000},
        {[](TParam& x) { x.SetAsFloat(79123456789.0); }, TFieldType::ftFloat, 79123456789.0},
        {[](TParam& x) { x.SetAsString("BP"); }, TFieldType::ftString, QString("BP")},
    };
    for (const TSetter& s : setters) {
        s.Set(p);
        EXPECT_EQ(p.DataType(), s.Type);
        EXPECT_EQ(p.Value(), s.Value);
    }
    // p still holds the text "BP" here; once cleared it must read as 0, without a conversion
    // error.
    p.Clear();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.AsInteger(), 0);
}

TEST(Params, ValuesConvertToADeclaredType) {
    TParam company("pcodempr", TFieldType::ftSmallint);
    // The declared type wins over the type of the value: the text "12" is stored as the integer
    // 12, while a parameter without a type takes one from its value.
    company.SetValue(QString("12"));
    EXPECT_EQ(company.Value(), QVariant(12));
    TParam untyped("x");
    untyped.SetValue(2.5);
    EXPECT_EQ(untyped.DataType(), TFieldType::ftFloat);
    EXPECT_THROW(company.SetValue(QString("abc")), EVariantTypeCastError);
}

} // namespace
