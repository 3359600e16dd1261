// Locate: key fields, options and how text, numbers and dates compare.
#include "DataTestSupport.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TDataSet> Tools() {
    auto tools = std::make_unique<TDataSet>();
    tools->SetData({Column("ID", TFieldType::ftInteger), Column("NAME", TFieldType::ftString, 20),
                    Column("CODE", TFieldType::ftFixedChar, 4), Column("PRICE", TFieldType::ftFloat),
                    Column("BOUGHT", TFieldType::ftDateTime)},
                   {{1, QString("HAMMER"), QString("AB  "), 12.5, QDateTime(QDate(2024, 1, 2), QTime(0, 0))},
                    {2, QString("hammock"), QString("CD  "), 30.0, QDateTime(QDate(2024, 2, 3), QTime(0, 0))},
                    {3, QString("Saw"), QString("EF  "), 99.9, QVariant()}});
    tools->Open();
    tools->Last();
    return tools;
}

struct TLocateCase {
    const char* Name;
    const char* Keys;
    QVariant Values;
    TLocateOptions Options;
    int RecNo; // 0: not found
};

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
    EXPECT_EQ(found, c.RecNo != 0);
    EXPECT_EQ(tools->RecNo(), c.RecNo != 0 ? c.RecNo : 3); // not found: the row stays
}

INSTANTIATE_TEST_SUITE_P(Cases, Locate, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LocateErrors, UnknownFieldsAndValueCountsRaise) {
    auto tools = Tools();
    EXPECT_THROW(tools->Locate("COLOR", QString("red")), EDatabaseError);
    EXPECT_THROW(tools->Locate("ID;NAME", 1), EDatabaseError);
}

TEST(LocateEditing, PostsAPendingEditFirst) {
    auto tools = Tools();
    tools->Edit();
    tools->FieldByName("NAME")->SetAsString("Saw blade");
    EXPECT_TRUE(tools->Locate("NAME", QString("Saw blade")));
    EXPECT_EQ(tools->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(tools->ChangeCount(), 1);
}

} // namespace
