// Trim, upper case, first-occurrence replace, split at a character, strict text-to-integer.
#include "RtlTestSupport.h"
#include "rtl/SysUtils.h"
#include "rtl/TextUtils.h"

#include <gtest/gtest.h>

namespace {

// Shared by the Trim and UpperCase tables, where one input gives one output.
struct TTextCase {
    QString Input;
    QString Expected;
};

// Trimming goes by character code, not by what Unicode calls a space: controls such as 1, 31 and
// even 0 go, while the no-break space stays. Codes 32 and 33 mark the two sides of the limit.
TEST(Trim, RemovesCodesUpTo32AtBothEnds) {
    const TTextCase cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"  abc  ", "abc"},
        {"\t\r\nabc\x01\x1f ", "abc"},
        {QString(QChar(0)) + "abc" + QChar(0), "abc"},
        {"a b\tc", "a b\tc"},                                     // inside stays
        {" \t \x1f ", ""},                                        // only trimmed characters
        {QString(QChar(0xA0)) + "x", QString(QChar(0xA0)) + "x"}, // no-break space is code 160
        {"!x!", "!x!"},                                           // code 33 stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        EXPECT_EQ(Trim(c.Input), c.Expected);
    }
}

// Accented letters pass through unchanged, so "año" becomes "AñO". A switch to QString's own
// toUpper would map ñ as well and break this.
TEST(UpperCase, MapsOnlyAsciiLetters) {
    const TTextCase cases[] = {
        {"", ""},
        {"and", "AND"},
        {"AnDes 12-z", "ANDES 12-Z"},
        {QString::fromUtf8("año ñandú é"), QString::fromUtf8("AñO ñANDú é")},
        {"`{@[", "`{@["}, // the neighbours of a-z and A-Z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        EXPECT_EQ(UpperCase(c.Input), c.Expected);
    }
}

// The search takes the leftmost match: in "aaa" the pattern "aa" matches at 0, giving "ba". An
// empty new text deletes the match and leaves the blanks around it, so "A B A" becomes " B A".
TEST(StringReplaceFirst, ReplacesOnlyTheFirstExactOccurrence) {
    struct {
        QString S, Old, New, Expected;
    } const cases[] = {
        {"A B A", "A", "", " B A"},   {"abcabc", "bc", "X", "aXabc"},
        {"abc", "B", "X", "abc"},  // case-sensitive
        {"abc", "zz", "X", "abc"}, // not found
        {"abc", "", "X", "abc"},   // an empty pattern matches nothing
        {"", "a", "X", ""},           {"aaa", "aa", "b", "ba"},
        {"X Y", "X", "X X", "X X Y"}, // the new text is not searched again
    };
    for (const auto& c : cases) {
        // The trace names both the text and the pattern, since several cases share the input
        // "abc".
        SCOPED_TRACE((c.S + " / " + c.Old).toStdString());
        EXPECT_EQ(StringReplaceFirst(c.S, c.Old, c.New), c.Expected);
    }
}

// MaxParts of n allows at most n - 1 cuts, so "a;b;c" with 2 is cut once and "b;c" stays whole.
// The limit never pads: ";;" with 5 still gives three parts. Empty parts are kept, and empty text
// gives one empty part, not an empty list.
TEST(SplitAt, AtMostMaxPartsTheLastKeepsTheRest) {
    struct {
        QString S;
        int MaxParts;
        QStringList Expected;
    } const cases[] = {
        {"1.0;2024-01-31", 2, {"1.0", "2024-01-31"}},
        {"a;b;c", 2, {"a", "b;c"}},
        {"a;b;c", 3, {"a", "b", "c"}},
        {"a;b;c", 0, {"a", "b", "c"}}, // no limit
        {"a;b;c", 1, {"a;b;c"}},
        {"abc", 2, {"abc"}},
        {"", 2, {""}},
        {";", 2, {"", ""}},
        {"a;", 2, {"a", ""}},
        {";;", 5, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.S.toStdString() + " max " + std::to_string(c.MaxParts));
        EXPECT_EQ(SplitAt(c.S, u';', c.MaxParts), c.Expected);
    }
}

// Decimal text must fit the signed range, but hexadecimal text fills the 32 bits directly, so
// $FFFFFFFF reads as -1. The lowest value is written as -2147483647 - 1 because 2147483648 does
// not fit an int before the minus is applied.
TEST(StrToInt, AcceptsSignedDecimalAndHexadecimal) {
    struct {
        QString Text;
        int Expected;
    } const cases[] = {
        {"0", 0},
        {"800", 800},
        {"+600", 600},
        {"-42", -42},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"0X1a", 26},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1}, // hexadecimal is the 32-bit pattern
        {"$FFFFFFFF", -1},
        {"0x00000000FF", 255}, // leading zeros do not count towards the 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(StrToInt(c.Text), c.Expected);
        // TryStrToInt returns an optional; comparing it with an int fails when it is empty, so
        // this checks both success and value.
        EXPECT_EQ(TryStrToInt(c.Text), c.Expected);
    }
}

// The whole text must be a number: nothing is trimmed or skipped, and a valid start such as "12a"
// is not enough. The limits are tested one step outside the accepted range, on both sides for
// decimal and at 33 bits for hexadecimal.
TEST(StrToInt, RefusesEverythingElseWithTheConversionError) {
    const QString refused[] = {
        "",
        " ",
        " 1", // blanks are refused, leading
        "1 ", // and trailing
        "\t1",
        "+",
        "-",
        "--1",
        "+-1",
        "1.0",
        "1e3",
        "1,000",
        "12a",
        "abc",
        "80x",
        "2147483648",  // one past the largest
        "-2147483649", // one below the lowest
        "99999999999999999999",
        "$",
        "0x",
        "$G",
        "0x1G",
        "$100000000", // 33 bits
        "-$10",       // no sign before hexadecimal
        "-0x10",
        "x10",
        "0b101",
        QString::fromUtf8("١٢"),   // digits of other scripts
        QString::fromUtf8("１２"), // full-width digits
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.toStdString());
        // Both forms must refuse the same texts: this one with an empty result, StrToInt below
        // with an exception.
        EXPECT_FALSE(TryStrToInt(text).has_value());
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as given, blanks included, so " 1" is shown with
            // its leading blank. It is the English source text, so no translator may be installed
            // here.
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
        }
    }
}

} // namespace
