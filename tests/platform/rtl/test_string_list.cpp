// TStringList: positional access, line text, comma text.
#include "RtlTestSupport.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, KeepsOrderDuplicatesAndEmptyItems) {
    TStringList list;
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add(""), 1);
    EXPECT_EQ(list.Add("b"), 2);
    // Inserting at 0 moves the three existing items up by one, so Count() is 4 and position 4 in
    // the next call is the end of the list.
    list.Insert(0, "a");
    list.Insert(4, "z"); // at Count(): appends
    EXPECT_EQ(list.Items(), QStringList({"a", "b", "", "b", "z"}));
    // This removes the empty item at position 2; the later items move down to close the gap.
    list.Delete(2);
    EXPECT_EQ(list.Items(), QStringList({"a", "b", "b", "z"}));
    list.SetStrings(1, "B");
    // On a non-const list the index operator gives something assignable; the const reference below
    // makes the calls use the read-only form.
    list[2] = "c";
    const TStringList& view = list;
    EXPECT_EQ(view[1], "B");
    EXPECT_EQ(view.Strings(2), "c");
    EXPECT_EQ(view.Count(), 4);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IsAValue) {
    TStringList a;
    a.Add("x");
    // The copy must have its own items: adding to b may not change the count of a.
    TStringList b = a;
    b.Add("y");
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 2);
}

TEST(StringList, PositionsOutsideTheListRaise) {
    TStringList list(QStringList{"a", "b"});
    // Runs the call and compares the message with the index that was passed in. A call that
    // returns normally is recorded as a failure, so a silently accepted position can't pass.
    auto expectIndexError = [](auto&& call, int index) {
        try {
            call();
            ADD_FAILURE() << "no error for " << index;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    };
    expectIndexError([&] { list.Strings(2); }, 2);
    expectIndexError([&] { list.Strings(-1); }, -1);
    expectIndexError([&] { list[2] = "x"; }, 2);
    expectIndexError([&] { list.SetStrings(5, "x"); }, 5);
    expectIndexError([&] { list.Delete(2); }, 2);
    // Insert accepts one position more than the other calls: with two items, 2 would append and 3
    // is the first refused. Delete and the item accessors already refuse 2.
    expectIndexError([&] { list.Insert(3, "x"); }, 3);
    expectIndexError([&] { list.Insert(-1, "x"); }, -1);
    // The refused calls above must have left the list as it was, with no partial change before the
    // error.
    EXPECT_EQ(list.Items(), QStringList({"a", "b"}));
}

TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList list(QStringList{"Cod_Empl", "", "NRO_CONT", "nro_cont"});
    EXPECT_EQ(list.IndexOf("COD_EMPL"), 0);
    EXPECT_EQ(list.IndexOf("nro_cont"), 2); // the first match
    EXPECT_EQ(list.IndexOf(""), 1);
    EXPECT_EQ(list.IndexOf("missing"), -1);
    // The setting affects lookups in items already stored: "nro_cont" was found at 2 as NRO_CONT
    // and is now found at 3, where the case matches.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("COD_EMPL"), -1);
    EXPECT_EQ(list.IndexOf("nro_cont"), 3);
}

// Each item gets a line end, the last one too. That keeps an empty list, written as "", distinct
// from a list with one empty item, written as a single CR LF.
TEST(StringListText, WritesEveryLineWithCrLf) {
    EXPECT_EQ(TStringList().Text(), "");
    EXPECT_EQ(TStringList(QStringList{""}).Text(), "\r\n");
    EXPECT_EQ(TStringList(QStringList{"SELECT *", "", "FROM NM_CONBP"}).Text(),
              "SELECT *\r\n\r\nFROM NM_CONBP\r\n");
}

// CR LF counts as one line end, a lone CR or LF as one each. So "a\r\r\nb" reads as CR, then CR
// LF, with an empty line between. A line end at the very end of the text closes the last line and
// does not start another.
TEST(StringListText, ReadsCrLfLfAndCr) {
    struct {
        QString Text;
        QStringList Expected;
    } const cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}}, // LF then CR: two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {" a \t", {" a \t"}}, // no trimming
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // The list starts with an item so that the comparison also shows SetText replacing the
        // contents, even when the new text is empty.
        TStringList list(QStringList{"old"});
        list.SetText(c.Text);
        EXPECT_EQ(list.Items(), c.Expected);
    }
}

// One text and its items, used in both directions: Reads goes from Text to Items, Writes from
// Items to Text.
struct TCommaCase {
    QString Text;
    QStringList Items;
};

// In the first case the quotes protect the comma, the blanks around the separator go, the doubled
// quote becomes one, the bare blank splits Space from string, and the two commas in a row enclose
// an empty item: six items in all. Text that is empty or only blanks gives no items, while a
// single comma gives two empty ones.
TEST(CommaText, Reads) {
    const TCommaCase cases[] = {
        {R"("Comma,string" , "Quote""String",Space string,, NormalString)",
         {"Comma,string", "Quote\"String", "Space", "string", "", "NormalString"}},
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {"  a  ,  b  ", {"a", "b"}}, // blanks next to a separator dropped
        {"a b\tc", {"a", "b", "c"}}, // blanks separate, tabs too
        {"a   b", {"a", "b"}},       // several blanks are one separator
        {"a,,b", {"a", "", "b"}},
        {"a, ,b", {"a", "", "b"}},
        {"a,", {"a", ""}},  // trailing comma: an empty last item
        {"a, ", {"a", ""}}, // blanks after it too
        {",", {"", ""}},
        {",a", {"", "a"}},
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        {R"("a b" "c,d")", {"a b", "c,d"}},
        {R"("""")", {"\""}},
        {R"("say ""hi""")", {"say \"hi\""}},
        {R"("never closed, here)", {"never closed, here"}},
        {R"("ab"cd)", {"ab", "cd"}}, // text right after a closing quote is the next item
        {R"(ab"cd)", {"ab\"cd"}},    // a quote inside a bare item stays
        {R"("C:\Program Files\x.exe",KNmTipce)", {"C:\\Program Files\\x.exe", "KNmTipce"}},
        {"\"KBiEmple\", \"KNmTipce\", \"KNmContr\"", {"KBiEmple", "KNmTipce", "KNmContr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // The old item must be gone afterwards; if reading appended, each case would show it
        // first.
        TStringList list(QStringList{"old"});
        list.SetCommaText(c.Text);
        EXPECT_EQ(list.Items(), c.Items);
    }
}

// Writing gives one fixed form: plain commas without blanks, and quotes only around items that are
// empty or hold a blank, a comma or a quote. An empty item needs its quotes, since a list holding
// just that item would otherwise be written like an empty list.
TEST(CommaText, Writes) {
    const TCommaCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"\"\"", {""}},
        {"a,\"\",b", {"a", "", "b"}},
        {"\"a b\"", {"a b"}},
        {"\"a,b\"", {"a,b"}},
        {R"("say ""hi""")", {"say \"hi\""}},
        {"\"a\tb\"", {"a\tb"}}, // any code up to 32 counts as a blank
        {R"("Comma,string","Quote""String",Space,string,"",NormalString)",
         {"Comma,string", "Quote\"String", "Space", "string", "", "NormalString"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(TStringList(c.Items).CommaText(), c.Text);
    }
}

// These items would be split, trimmed or lost if written bare: blanks at the ends, lone commas,
// quotes, line breaks and a zero character. The first two lists differ only in having no item or
// one empty item, and must stay different after the trip.
TEST(CommaText, WritingThenReadingGivesTheSameItems) {
    const QStringList lists[] = {
        {},
        {""},
        {"", ""},
        {"a", "", "b", ""},
        {" lead", "trail ", " ", ","},
        {"\"", "\"\"", "a\"b", "\"quoted\""},
        {"line\r\nbreak", QString(QChar(0)), "tab\t"},
        {QString::fromUtf8("ñandú"), QString::fromUtf8("año,2024")},
    };
    for (const auto& items : lists) {
        const TStringList written(items);
        SCOPED_TRACE(written.CommaText().toStdString());
        TStringList read;
        read.SetCommaText(written.CommaText());
        EXPECT_EQ(read.Items(), items);
    }
}

} // namespace
