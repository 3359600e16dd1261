// Locate: key fields, options and how text, numbers and dates compare.
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

namespace {

// The rows are chosen to be told apart by one property at a time: HAMMER and hammock share a
// beginning but not its letter case, CODE is padded with blanks, and row 3 has no date.
std::unique_ptr<TDataSet> Tools() {
    auto tools = std::make_unique<TDataSet>();
    tools->SetData({Column("ID", TFieldType::ftInteger), Column("NAME", TFieldType::ftString, 20),
                    Column("CODE", TFieldType::ftFixedChar, 4), Column("PRICE", TFieldType::ftFloat),
                    Column("BOUGHT", TFieldType::ftDateTime)},
                   {{1, QString("HAMMER"), QString("AB  "), 12.5, QDateTime(QDate(2024, 1, 2), QTime(0, 0))},
                    {2, QString("hammock"), QString("CD  "), 30.0, QDateTime(QDate(2024, 2, 3), QTime(0, 0))},
                    {3, QString("Saw"), QString("EF  "), 99.9, QVariant()}});
    tools->Open();
    // Starts the searches from the last row, so a hit on row 1 or 2 is a visible move and shows
    // that Locate looks from the top and not from the current row.
    tools->Last();
    return tools;
}

struct TLocateCase {
    const char* Name;
    const char* Keys;
    // A single value for one key field, or a list with one value for each name in Keys.
    QVariant Values;
    TLocateOptions Options;
    int RecNo; // 0: not found
};

// Partial matching applies to text alone: "12" does not find the price 12.5. It also still
// respects letter case unless told otherwise, so "hamm" passes over HAMMER and finds hammock in
// row 2. Blanks that pad a fixed-width column do not count, so "CD" and "CD  " find the same row.
const TLocateCase kCases[] = {
    {"ExactText", "NAME", QString("HAMMER"), 0, 1},
    {"ExactTextOtherCase", "NAME", QString("hammer"), 0, 0},
    {"CaseInsensitive", "NAME", QString("hammer"), loCaseInsensitive, 1},
    {"PrefixWithoutPartialKey", "NAME", QString("HAM"), 0, 0},
    {"PartialKey", "NAME", QString("HAM"), loPartialKey, 1},
    {"PartialKeyOtherCase", "NAME", QString("hAm"), loPartialKey, 0},
    {"PartialAndCaseInsensitive", "NAME", QString("hAm"), loPartialKey | loCaseInsensitive, 1},
    {"PartialFindsTheFirstThatBegins", "NAME", QString("hamm"), loPartialKey, 2},
    {"NumberFromText", "ID", QString("2"), 0, 2},
    {"NumberFromDouble", "ID", 2.0, 0, 2},
    {"NumbersIgnoreOptions", "ID", 3, loPartialKey | loCaseInsensitive, 3},
    {"NumberIsNoPrefix", "PRICE", QString("12"), loPartialKey, 0},
    {"Float", "PRICE", 99.9, 0, 3},
    {"FixedTextUnpadded", "CODE", QString("CD"), 0, 2},
    {"FixedTextPadded", "CODE", QString("CD  "), 0, 2},
    {"Date", "BOUGHT", QDateTime(QDate(2024, 2, 3), QTime(0, 0)), 0, 2},
    {"DateFromDate", "BOUGHT", QDate(2024, 1, 2), 0, 1},
    {"NullMatchesNull", "BOUGHT", QVariant(), 0, 3},
    {"TwoKeysAsList", "ID;NAME", QVariantList{3, QString("Saw")}, 0, 3},
    {"TwoKeysOneWrong", "ID;NAME", QVariantList{3, QString("Drill")}, 0, 0},
    {"TwoKeysAsVariantArray", "ID;NAME", VarArrayOf({2, QString("HAMMOCK")}), loCaseInsensitive, 2},
    {"KeysAnyCaseAndBlanks", "id ; name", QVariantList{1, QString("HAMMER")}, 0, 1},
    {"OneKeyOneItemList", "NAME", QVariantList{QString("Saw")}, 0, 3},
};

void PrintTo(const TLocateCase& c, std::ostream* os) {
    *os << c.Name;
}

class Locate : public testing::TestWithParam<TLocateCase> {};

TEST_P(Locate, FindsTheFirstMatchingRow) {
    const TLocateCase& c = GetParam();
    auto tools = Tools();
    const bool found = tools->Locate(c.Keys, c.Values, c.Options);
    // Needed beside the row check: a case that expects row 3 starts there, so the return value
    // alone tells a hit from a miss.
    EXPECT_EQ(found, c.RecNo != 0);
    EXPECT_EQ(tools->RecNo(), c.RecNo != 0 ? c.RecNo : 3); // not found: the row stays
}

INSTANTIATE_TEST_SUITE_P(Cases, Locate, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LocateErrors, UnknownFieldsAndValueCountsRaise) {
    auto tools = Tools();
    EXPECT_THROW(tools->Locate("COLOR", QString("red")), EDatabaseError);
    // Two key fields but a single value: the counts must match, and the mismatch raises instead of
    // searching by the first field.
    EXPECT_THROW(tools->Locate("ID;NAME", 1), EDatabaseError);
}

// The text searched for exists just in the unposted edit, so the search succeeds because Locate
// posts first. The posted edit then shows up as one change.
TEST(LocateEditing, PostsAPendingEditFirst) {
    auto tools = Tools();
    tools->Edit();
    tools->FieldByName("NAME")->SetAsString("Saw blade");
    EXPECT_TRUE(tools->Locate("NAME", QString("Saw blade")));
    EXPECT_EQ(tools->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(tools->ChangeCount(), 1);
}

// ---- the index a search on one field goes through, against the pass over the rows

// ALL holds the same value on every row, so a search on (field; ALL) finds what a search on the
// field alone should, through the pass over the rows that a search on two fields makes.
std::unique_ptr<TDataSet> People() {
    auto people = std::make_unique<TDataSet>();
    // The names come in near pairs that differ by case, accent, a trailing blank or a sharp s, to
    // catch an index whose ordering treats them otherwise than a plain comparison does. Row 11 is
    // null and row 12 is empty text, which must stay distinct.
    const QStringList names = {QString::fromUtf8("Álvaro"),
                               "alvaro",
                               QString::fromUtf8("ÁLVARO PÉREZ"),
                               QString::fromUtf8("Ñandú"),
                               QString::fromUtf8("ñu"),
                               QString::fromUtf8("Zoë"),
                               "zoe",
                               "Ana",
                               QString::fromUtf8("ana maría"),
                               "ANA",
                               QString(),
                               "",
                               "anabel",
                               "Ana",
                               "bob",
                               "Bob ",
                               QString::fromUtf8("straße"),
                               "STRASSE"};
    // One amount for each name, by position, so both lists must grow together. Several values
    // repeat (2 in rows 1, 2 and 9) so that finding the first match matters.
    const QVariantList numbers = {2,         2.0, -0.0, 0.0,           1e9, QVariant(), 7.25, 3,  2,
                                  0.1 + 0.2, 0.3, -5,   12345678901.0, 2.5, 1,          0,    99, 7.25};
    std::vector<TRowData> rows;
    // CODE is the first four characters of the name, padded to six, so "bob" and "Bob " differ
    // there by case alone. Testing isNull and not isEmpty keeps the empty name of row 12 from
    // turning into a null.
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.push_back({static_cast<int>(i + 1), names[i].isNull() ? QVariant() : QVariant(names[i]),
                        names[i].isNull() ? QVariant() : QVariant(names[i].left(4).leftJustified(6)),
                        numbers[i], QString("x")});
    people->SetData({Column("ID", TFieldType::ftInteger), Column("NAME", TFieldType::ftString, 20),
                     Column("CODE", TFieldType::ftFixedChar, 6), Column("AMOUNT", TFieldType::ftFloat),
                     Column("ALL", TFieldType::ftString, 1)},
                    std::move(rows));
    people->Open();
    return people;
}

struct TIndexCase {
    const char* Name;
    const char* Field;
    QVariant Value;
    TLocateOptions Options;
    int RecNo; // what the pass over the rows finds; 0: nothing
};

constexpr TLocateOptions kTyping = loCaseInsensitive | loPartialKey; // the lookup's incremental search

// Some rows look alike but must not match. Searching 0.3 skips row 10, because 0.1 + 0.2 is
// slightly more in binary floating point, and finds row 11. Minus zero and zero compare equal, so
// both searches give row 3. Whole empty text finds row 12, not the null in row 11.
const TIndexCase kIndexCases[] = {
    {"PrefixAnyCase", "NAME", QString("an"), kTyping, 8},
    {"PrefixLongerAnyCase", "NAME", QString("ANAB"), kTyping, 13},
    {"PrefixKeepsCase", "NAME", QString("An"), loPartialKey, 8},
    {"PrefixOtherCaseOnly", "NAME", QString("ANA"), loPartialKey, 10},
    {"WholeAnyCase", "NAME", QString("ana"), loCaseInsensitive, 8},
    {"WholeKeepsCase", "NAME", QString("ANA"), 0, 10},
    {"AccentedAnyCase", "NAME", QString::fromUtf8("álv"), kTyping, 1},
    {"AccentIsNoOtherLetter", "NAME", QString("alv"), kTyping, 2},
    {"AccentedCapitalWhole", "NAME", QString::fromUtf8("álvaro pérez"), loCaseInsensitive, 3},
    {"TildeAnyCase", "NAME", QString::fromUtf8("ÑA"), kTyping, 4},
    {"Diaeresis", "NAME", QString::fromUtf8("ZOË"), kTyping, 6},
    {"SharpSIsNotSS", "NAME", QString("strass"), kTyping, 18},
    {"SharpS", "NAME", QString::fromUtf8("STRAß"), kTyping, 17},
    {"TrailingBlankCounts", "NAME", QString("bob "), loCaseInsensitive, 16},
    {"EmptyTextMatchesAllButNull", "NAME", QString(""), kTyping, 1},
    {"EmptyTextWhole", "NAME", QString(""), 0, 12},
    {"NoMatch", "NAME", QString("xyz"), kTyping, 0},
    {"NoMatchPastTheEnd", "NAME", QString::fromUtf8("\xef\xbf\xbd"), kTyping, 0},
    {"FixedTextWholeUnpadded", "CODE", QString("bob"), loCaseInsensitive, 15},
    {"FixedTextWholePadded", "CODE", QString("Bob   "), 0, 16},
    {"FixedTextPrefix", "CODE", QString(QString::fromUtf8("ÑAN")), kTyping, 4},
    {"NumberInteger", "AMOUNT", 2, kTyping, 1},
    {"NumberFromText", "AMOUNT", QString("7.25"), 0, 7},
    {"NumberNegativeZero", "AMOUNT", -0.0, 0, 3},
    {"NumberZero", "AMOUNT", 0, 0, 3},
    {"NumberSumIsNotExact", "AMOUNT", 0.3, 0, 11},
    {"NumberLarge", "AMOUNT", 12345678901.0, 0, 13},
    {"NumberNoMatch", "AMOUNT", 4, 0, 0},
    {"NumberIsNoPrefix", "AMOUNT", 1, kTyping, 15},
    {"IntegerColumn", "ID", 14.0, 0, 14},
    {"NullIsSearchedRowByRow", "AMOUNT", QVariant(), 0, 6},
};

void PrintTo(const TIndexCase& c, std::ostream* os) {
    *os << c.Name;
}

class LocateThroughIndex : public testing::TestWithParam<TIndexCase> {};

// The same search is made first on two fields and then twice on one, and the answers must agree.
// The final check against the table's own row number catches the case where both ways are wrong
// alike.
TEST_P(LocateThroughIndex, FindsWhatThePassOverTheRowsFinds) {
    const TIndexCase& c = GetParam();
    auto people = People();
    people->Last();
    const bool passFound =
        people->Locate(QString("%1;ALL").arg(c.Field), QVariantList{c.Value, QString("x")}, c.Options);
    const int passRow = passFound ? people->RecNo() : 0;
    // Back to the last row, so that a one-field search cannot pass merely because the cursor was
    // left on the right row.
    people->Last();
    for (int search = 0; search < 2; ++search) { // building the index, then using it
        const bool found = people->Locate(c.Field, c.Value, c.Options);
        EXPECT_EQ(found ? people->RecNo() : 0, passRow) << "search " << search;
    }
    EXPECT_EQ(passRow, c.RecNo);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateThroughIndex, testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each step changes the rows and then repeats the search for "bo", so an index that is not renewed
// gives a wrong row. At first it finds bob in row 15.
TEST(LocateThroughIndex, FollowsTheRowsAsTheyChange) {
    auto people = People();
    ASSERT_TRUE(people->Locate("NAME", QString("bo"), kTyping));
    EXPECT_EQ(people->RecNo(), 15);
    people->SetRecNo(2);
    people->Edit();
    // Turns alvaro in row 2 into an earlier match than bob, so a stale index would still answer
    // 15.
    people->FieldByName("NAME")->SetAsString("Boris");
    people->Post();
    ASSERT_TRUE(people->Locate("NAME", QString("bo"), kTyping));
    EXPECT_EQ(people->RecNo(), 2);
    // Removes Boris again. The rows below move up by one, so bob is now row 14, and remembered row
    // numbers would be off.
    people->Delete();
    ASSERT_TRUE(people->Locate("NAME", QString("bo"), kTyping));
    EXPECT_EQ(people->RecNo(), 14);
    people->First();
    people->Insert();
    people->FieldByName("NAME")->SetAsString("bolt");
    people->Post();
    ASSERT_TRUE(people->Locate("NAME", QString("bo"), kTyping));
    EXPECT_EQ(people->RecNo(), 1);
    // KeepRows raises while the change log holds entries, and the edit, the delete and the insert
    // above have filled it.
    people->MergeChangeLog();
    // Leaves the rows with ID 17 and 18. The inserted "bolt" has no ID, which reads as 0, so it
    // goes too, and "str" then finds the first remaining row.
    people->KeepRows([&] { return people->FieldByName("ID")->AsInteger() > 16; });
    EXPECT_FALSE(people->Locate("NAME", QString("bo"), kTyping));
    EXPECT_TRUE(people->Locate("NAME", QString("str"), kTyping));
    EXPECT_EQ(people->RecNo(), 1);
}

TEST(KeepRows, KeepsTheMatchingRowsInOrderWithoutEventsOrChanges) {
    auto people = People();
    int scrolls = 0, deletes = 0;
    people->AfterScroll = [&](TDataSet*) { ++scrolls; };
    people->BeforeDelete = [&](TDataSet*) { ++deletes; };
    people->SetRecNo(5);
    // SetRecNo has just raised AfterScroll; the count restarts so that it covers KeepRows and the
    // reading after it.
    scrolls = 0;
    // The condition gets no argument and reads the row through the dataset's fields, so KeepRows
    // has to present each row there while it asks. Rows 1, 2 and 9 hold 2.0.
    people->KeepRows([&] { return people->FieldByName("AMOUNT")->AsFloat() == 2.0; });
    EXPECT_EQ(people->RecordCount(), 3);
    EXPECT_EQ(people->RecNo(), 1);
    QList<int> ids;
    for (int recNo = 1; recNo <= 3; ++recNo) {
        // While this object lives, the fields read row recNo. No scroll event comes of it, as the
        // count checked below confirms.
        TDisplayRecord shown(*people, recNo);
        ids << people->FieldByName("ID")->AsInteger();
    }
    EXPECT_EQ(ids, (QList<int>{1, 2, 9}));
    // Dropped rows are not logged as deletions, so they would not be passed on as changes to the
    // data.
    EXPECT_EQ(people->ChangeCount(), 0);
    EXPECT_EQ(scrolls + deletes, 0);
    people->Edit();
    people->FieldByName("NAME")->SetAsString("changed");
    people->Post();
    // The post above left a change in the log, and that alone makes the call raise, even with a
    // condition that would keep all rows.
    EXPECT_THROW(people->KeepRows([] { return true; }), EDatabaseError);
}

} // namespace
