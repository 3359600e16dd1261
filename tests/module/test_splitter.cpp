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

// Two megabytes of one repeated piece: the split must stay linear in the length of the text
// whatever the piece exercises (plain words, quoted values, AND items taken out, quotes inside
// words). A linear split takes a fraction of a second; a quadratic one over a minute, which the
// test's time limit in CMake turns into a failure.
struct LongCase {
    const char* Name;
    QString Piece;
    QString Item; // what every piece leaves in the list, or empty for none
    QString Hpv;
};

class SplitterLong : public testing::TestWithParam<LongCase> {};

TEST_P(SplitterLong, TwoMegabytesSplitIntoEveryPiece) {
    const LongCase& c = GetParam();
    const int pieces = int((2 << 20) / c.Piece.size());
    QString text;
    text.reserve(pieces * c.Piece.size());
    for (int i = 0; i < pieces; ++i)
        text += c.Piece;
    SepararParametros(text);
    EXPECT_EQ(text, c.Hpv);
    if (c.Item.isEmpty()) {
        EXPECT_EQ(gSlParams->Count(), 0);
        return;
    }
    ASSERT_EQ(gSlParams->Count(), pieces);
    EXPECT_EQ(gSlParams->Strings(0), c.Item);
    EXPECT_EQ(gSlParams->Strings(pieces - 1), c.Item);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitterLong,
                         testing::Values(LongCase{"PlainWords", "ab ", "ab", ""},
                                         LongCase{"QuotedValues", q + "a b" + q + " ", "a b", ""},
                                         LongCase{"AndItemsBetweenWords", "AND x ", "x", "AND"},
                                         LongCase{"OnlyAndItems", "and ", "", "and"},
                                         LongCase{"QuotesInsideWords", "a" + q + "b ", "a" + q + "b", ""}),
                         [](const testing::TestParamInfo<LongCase>& info) {
                             return std::string(info.param.Name);
                         });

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
