// The extra-parameter splitter: items, quoted values, and the AND items set apart.
#include "UCrearPrograma.h"

#include "base/SharedVars.h"
#include "rtl/StringList.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* Name;
    QString Text;
    QStringList Params;
    QString Hpv;
};

QStringList Items(const TStringList& list) {
    QStringList r;
    for (int i = 0; i < list.Count(); ++i)
        r << list.Strings(i);
    return r;
}

QString LongText() {
    QStringList words;
    for (int i = 0; i < 9000; ++i)
        words << QStringLiteral("w%1").arg(i);
    return words.join(u' '); // well over 32767 characters
}

class Splitter : public testing::TestWithParam<Case> {};

TEST_P(Splitter, SplitsAndSetsAndItemsApart) {
    const Case& c = GetParam();
    QString text = c.Text;
    SepararParametros(text);
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(Items(*gSlParams), c.Params);
    EXPECT_EQ(text, c.Hpv);
}

const QString q = QStringLiteral("\"");

INSTANTIATE_TEST_SUITE_P(
    Cases, Splitter,
    testing::Values(
        Case{"Plain", "A B C", {"A", "B", "C"}, ""},
        Case{"QuotedAndWithBlanks", "X " + q + "AND B C" + q + " Y", {"X", "Y"}, "AND B C"},
        Case{"FirstAndItemWins", q + "and a" + q + " " + q + "AND b" + q, {}, "and a"},
        Case{"UnquotedAnd", "AND x", {"x"}, "AND"}, Case{"PrefixTestOnly", "ANDES", {}, "ANDES"},
        Case{"SeveralBlanks", "A   B", {"A", "B"}, ""}, Case{"UnclosedQuote", q + "A B", {"", "A", "B"}, ""},
        Case{"EmptyQuotes", q + q + " A", {"", "A"}, ""},
        Case{"TabStaysInsideItem", "A\tB C", {"A\tB", "C"}, ""},
        Case{"LeadingBlankGivesNoEmptyItem", "  A B", {"A", "B"}, ""},
        Case{"QuoteInsideWordIsPartOfWord", "ab" + q + "cd" + q + " ef", {"ab" + q + "cd" + q, "ef"}, ""},
        Case{"QuoteInsideLastWord", "x ab" + q + "cd", {"x", "ab" + q + "cd"}, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(SplitterLimits, TextBeyondSixteenBitPositionsEndsAndSplitsEveryWord) {
    QString text = LongText();
    ASSERT_GT(text.size(), 32767);
    SepararParametros(text);
    ASSERT_EQ(gSlParams->Count(), 9000);
    EXPECT_EQ(gSlParams->Strings(0), "w0");
    EXPECT_EQ(gSlParams->Strings(8999), "w8999");
    EXPECT_TRUE(text.isEmpty());
}

TEST(SplitterLimits, EachRunMakesANewList) {
    QString first = QStringLiteral("A");
    SepararParametros(first);
    TStringList* earlier = gSlParams;
    QString second = QStringLiteral("B");
    SepararParametros(second);
    EXPECT_NE(gSlParams, earlier);
    EXPECT_EQ(earlier->Strings(0), "A"); // the earlier list is left as it was
    delete earlier;
}

} // namespace
