// Fields: binding, validation, conversions, text and display text.
#include "DataTestSupport.h"
#include "data/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// ---- binding

TEST(FieldBinding, PersistentFieldsBindByNameInAnyLetterCaseAndHideOtherColumns) {
    // The two fields are created before the data arrives and spelt in the other letter case than
    // their columns. Fields() then holds just these two, while FieldDefs() still counts all three
    // columns, which is where to look for a column that has no field.
    TDataSet register_;
    auto* user = new TStringField(&register_);
    user->SetFieldName("ACT_USUA");
    auto* company = new TSmallintField(&register_);
    company->SetFieldName("cod_empr");
    register_.SetData({Column("act_usua", TFieldType::ftString, 8), Column("CAS_CONT", TFieldType::ftInteger),
                       Column("COD_EMPR", TFieldType::ftSmallint)},
                      {{QString("ana"), 7, 1}});
    register_.Open();

    // Asserted, not merely expected, because the next lines index into the list.
    ASSERT_EQ(register_.FieldCount(), 2);
    EXPECT_EQ(register_.Fields()[0], user);
    EXPECT_EQ(register_.Fields()[1], company);
    EXPECT_EQ(register_.FindField("CAS_CONT"), nullptr);
    EXPECT_EQ(register_.FieldDefs().Count(), 3);
    EXPECT_EQ(user->AsString(), "ana");
    // The size was never set on the field; opening took it from the column.
    EXPECT_EQ(user->Size(), 8);
    EXPECT_EQ(company->AsInteger(), 1);
    EXPECT_EQ(register_.FieldByName("Cod_Empr"), company);

    // The hidden column travels with the row into the change log.
    register_.Edit();
    user->SetAsString("luis");
    register_.Post();
    const std::vector<TDeltaRow> changes = register_.ChangeRows();
    ASSERT_EQ(changes.size(), 1u);
    // Old and new values are full rows in column order. The 7 belongs to CAS_CONT, which no field
    // shows, and must come through unchanged.
    EXPECT_EQ(changes[0].OldValues, (TRowData{QString("ana"), 7, 1}));
    EXPECT_EQ(changes[0].NewValues, (TRowData{QString("luis"), 7, 1}));
}

// A field created by hand is a demand on the data: when no column bears its name, Open raises and
// the dataset stays closed instead of opening with an unbound field.
TEST(FieldBinding, AFieldWithoutItsColumnFailsTheOpen) {
    TDataSet dataSet;
    auto* field = new TIntegerField(&dataSet);
    field->SetFieldName("MISSING");
    dataSet.SetData(ItemColumns(), ItemRows());
    try {
        dataSet.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'MISSING' not found");
    }
    EXPECT_FALSE(dataSet.Active());
}

// With no fields created by hand, Open makes one for each column and picks the class from the
// column's type. Close removes them, so a pointer to such a field must be fetched again after
// reopening.
TEST(FieldBinding, DefaultFieldsFollowTheColumnsAndGoWithClose) {
    auto items = OpenItems();
    ASSERT_EQ(items->FieldCount(), 3);
    EXPECT_NE(qobject_cast<TIntegerField*>(items->Fields()[0]), nullptr);
    EXPECT_NE(qobject_cast<TStringField*>(items->Fields()[1]), nullptr);
    EXPECT_NE(qobject_cast<TFloatField*>(items->Fields()[2]), nullptr);
    EXPECT_EQ(items->Fields()[1]->Size(), 20);
    items->Close();
    EXPECT_EQ(items->FieldCount(), 0);
}

TEST(FieldBinding, FieldByNameNamesTheMissingField) {
    auto items = OpenItems();
    try {
        items->FieldByName("COLOR");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'COLOR' not found");
    }
}

// ---- writing and validation

TEST(FieldWriting, BrowseStateRefusesWrites) {
    auto items = OpenItems();
    try {
        items->FieldByName("NAME")->SetAsString("Mallet");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }
}

// While OnValidate runs, the field already reads as the entered value, both through the sender and
// through a lookup by name, so a handler can check it by either way. OnChange follows once the
// value is stored.
TEST(FieldValidation, ReadsTheEnteredValueThenStoresThenChanges) {
    auto items = OpenItems();
    TField* price = items->FieldByName("PRICE");
    std::vector<std::string> seen;
    price->OnValidate = [&](TField* sender) {
        seen.push_back("validate sender=" + sender->AsString().toStdString() +
                       " byName=" + items->FieldByName("price")->AsString().toStdString());
    };
    price->OnChange = [&](TField* sender) { seen.push_back("change " + sender->AsString().toStdString()); };
    items->Edit();
    price->SetAsFloat(15.25);
    EXPECT_EQ(seen, (std::vector<std::string>{"validate sender=15.25 byName=15.25", "change 15.25"}));
}

TEST(FieldValidation, AnExceptionRefusesTheValueAndLeavesTheRowAsItWas) {
    auto items = OpenItems();
    TField* name = items->FieldByName("NAME");
    bool changed = false;
    // Refuses one value and lets others pass, so the same handler serves the failing write and the
    // later good one.
    name->OnValidate = [](TField* sender) {
        if (sender->AsString() == "Nail")
            throw EDatabaseError("La Identificación [" + sender->Text() + "] ... No Existe");
    };
    name->OnChange = [&](TField*) { changed = true; };
    items->Edit();
    EXPECT_THROW(name->SetAsString("Nail"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "Hammer");
    // The refused write was the first of this edit, so the row must not count as modified because
    // of it.
    EXPECT_FALSE(items->Modified());
    EXPECT_FALSE(changed);
    name->SetAsString("Mallet");
    EXPECT_EQ(name->AsString(), "Mallet");
    EXPECT_TRUE(changed);
}

// A refusal takes back the value being validated and nothing else. A lookup handler that fills
// other fields and then throws leaves them filled: ID returns to 1 while NAME keeps "Looked up".
TEST(FieldValidation, WritesMadeInsideTheValidationStayWhenItRefuses) {
    auto items = OpenItems();
    TField* id = items->FieldByName("ID");
    TField* name = items->FieldByName("NAME");
    id->OnValidate = [&](TField*) {
        name->SetAsString("Looked up");
        throw EDatabaseError("refused");
    };
    items->Edit();
    EXPECT_THROW(id->SetAsInteger(42), EDatabaseError);
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_EQ(name->AsString(), "Looked up");
}

TEST(FieldWriting, ReadOnlyFieldsRefuseWrites) {
    auto items = OpenItems();
    items->FieldByName("ID")->SetReadOnly(true);
    // Being in edit mode rules out the browse-state refusal, which raises the same exception type
    // and would hide a read-only check that does nothing.
    items->Edit();
    EXPECT_THROW(items->FieldByName("ID")->SetAsInteger(5), EDatabaseError);
}

// ---- conversions

TEST(FieldConversion, TextAndValuesThatDoNotConvertRaise) {
    // The two ways in fail differently: SetAsString parses text and raises EConvertError, while
    // SetValue converts a variant and raises EVariantTypeCastError. Code that catches one does not
    // thereby handle the other.
    auto items = OpenItems();
    items->Edit();
    TField* id = items->FieldByName("ID");
    EXPECT_THROW(id->SetAsString("abc"), EConvertError);
    try {
        id->SetValue(QString("abc"));
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
    // Blanks around the number are ignored, and the stored value is an integer, not the text.
    id->SetAsString(" 12 ");
    EXPECT_EQ(id->Value(), QVariant(12));
    // Empty text clears the field instead of failing to parse. A null then reads as 0 or as empty
    // text, so IsNull is the way to tell it from a stored zero.
    id->SetAsString("");
    EXPECT_TRUE(id->IsNull());
    EXPECT_EQ(id->AsInteger(), 0);
    EXPECT_EQ(id->AsString(), "");
}

TEST(FieldConversion, TextFieldsCutToSizeAndFixedTextKeepsFullWidth) {
    TDataSet dataSet;
    auto* user = new TStringField(&dataSet);
    user->SetFieldName("ACT_USUA");
    user->SetSize(8);
    auto* option = new TStringField(&dataSet);
    option->SetFieldName("OPC_CERT");
    option->SetSize(4);
    // Both fields are plain TStringField objects; it is the ftFixedChar column that makes the
    // second one fixed-width when the dataset opens.
    dataSet.SetData(
        {Column("ACT_USUA", TFieldType::ftString, 8), Column("OPC_CERT", TFieldType::ftFixedChar, 4)}, {});
    dataSet.Open();
    EXPECT_TRUE(option->FixedChar()); // from the column
    EXPECT_EQ(option->DataType(), TFieldType::ftFixedChar);
    dataSet.Append();
    // "administrador" has 13 characters and is cut without an error to the first 8, "administ".
    // "BP" is filled with two blanks to the width of 4.
    user->SetAsString("administrador");
    option->SetAsString("BP");
    EXPECT_EQ(user->AsString(), "administ");
    EXPECT_EQ(option->AsString(), "BP  ");
    // Even in a fixed-width field empty text means null, not four blanks.
    option->SetAsString("");
    EXPECT_TRUE(option->IsNull());
}

TEST(FieldConversion, SmallintRange) {
    TDataSet dataSet;
    dataSet.SetData({Column("COD_EMPR", TFieldType::ftSmallint)}, {});
    dataSet.Open();
    dataSet.Append();
    TField* company = dataSet.FieldByName("COD_EMPR");
    company->SetAsInteger(32767);
    // One past the largest signed 16-bit value. The write must raise instead of wrapping round to
    // a negative number, and the 32767 stored before it must remain.
    EXPECT_THROW(company->SetAsInteger(32768), EDatabaseError);
    EXPECT_EQ(company->AsInteger(), 32767);
}

struct TFloatCase {
    double Value;
    const char* Text;
};

void PrintTo(const TFloatCase& c, std::ostream* os) {
    *os << c.Text;
}

class FloatGeneralFormat : public testing::TestWithParam<TFloatCase> {};

// Numbers show up to 15 significant digits without trailing zeros, so 1.0 / 3 ends after fifteen
// threes and 100 has no decimal point. 79123456789 is still written out, while 1e20 and 1.5e-7
// take an exponent, with no plus sign or leading zeros in it. No display format is set, so
// DisplayText and Text must agree.
TEST_P(FloatGeneralFormat, DisplayText) {
    TDataSet dataSet;
    dataSet.SetData({Column("COD_EMPL", TFieldType::ftFloat)}, {{GetParam().Value}});
    dataSet.Open();
    EXPECT_EQ(dataSet.FieldByName("COD_EMPL")->DisplayText(), GetParam().Text);
    EXPECT_EQ(dataSet.FieldByName("COD_EMPL")->Text(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Values, FloatGeneralFormat,
                         testing::Values(TFloatCase{1234567, "1234567"}, TFloatCase{12.5, "12.5"},
                                         TFloatCase{100, "100"}, TFloatCase{-2.5, "-2.5"},
                                         TFloatCase{0.1, "0.1"}, TFloatCase{1.0 / 3, "0.333333333333333"},
                                         TFloatCase{79123456789.0, "79123456789"}, TFloatCase{1e20, "1E20"},
                                         TFloatCase{1.5e-7, "1.5E-7"}, TFloatCase{0, "0"}),
                         [](const testing::TestParamInfo<TFloatCase>& info) {
                             // The expected text, spelt with the characters a case name allows.
                             std::string name;
                             // For example "-2.5" becomes "Minus2_5" and "1.5E-7" becomes
                             // "1_5EMinus7". A new value must not map to a name already taken,
                             // since GoogleTest needs them unique.
                             for (const char* c = info.param.Text; *c; ++c)
                                 name += *c == '.' ? std::string("_") : *c == '-' ? std::string("Minus") : std::string(1, *c);
                             return name;
                         });

TEST(FloatFormat, UsesTheDecimalSeparatorSetting) {
    // The settings are shared by the whole process, so the old separator is kept and put back;
    // otherwise later tests that format numbers would see a comma.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(FormatFloatGeneral(12.5), "12,5");
    FormatSettings().DecimalSeparator = saved;
}

TEST(DateTimeField, ShowsAndReadsTheShortDateFormat) {
    const QString saved = FormatSettings().ShortDateFormat;
    // Day first, so "7/4/2024" below must be read as 7 April and not 4 July. Single digits are
    // accepted on input although the display pads them to two.
    FormatSettings().ShortDateFormat = "dd/MM/yyyy";
    TDataSet dataSet;
    dataSet.SetData({Column("FEC_EXPE", TFieldType::ftDateTime)},
                    {{QDateTime(QDate(2024, 3, 5), QTime(0, 0))}});
    dataSet.Open();
    TField* date = dataSet.FieldByName("FEC_EXPE");
    // A time of midnight is left out of the text; the value with 09:30:05 further down shows its
    // time after the date.
    EXPECT_EQ(date->DisplayText(), "05/03/2024");
    dataSet.Edit();
    date->SetText("7/4/2024");
    EXPECT_EQ(date->AsDateTime(), QDateTime(QDate(2024, 4, 7), QTime(0, 0)));
    date->SetAsDateTime(QDateTime(QDate(2024, 4, 7), QTime(9, 30, 5)));
    EXPECT_EQ(date->DisplayText(), "07/04/2024 09:30:05");
    // There is no month 31, and the text must be refused rather than adjusted to some valid date.
    EXPECT_THROW(date->SetText("31/31/2024"), EConvertError);
    FormatSettings().ShortDateFormat = saved;
}

// ---- text

TEST(FieldText, OnGetTextStartsEmptyAndKnowsDisplayFromEdit) {
    auto items = OpenItems();
    TField* name = items->FieldByName("NAME");
    std::vector<QString> starts;
    // The flag is true when called for DisplayText and false for Text. The handler must assign the
    // text itself even to show the plain value, because it does not receive that value as a
    // starting point.
    name->OnGetText = [&](TField* sender, QString& text, bool displayText) {
        starts.push_back(text);
        if (sender->AsString() == "Hammer")
            text = displayText ? "Hammer (tool)" : "Hammer";
    };
    EXPECT_EQ(name->DisplayText(), "Hammer (tool)");
    EXPECT_EQ(name->Text(), "Hammer");
    items->Next();
    EXPECT_EQ(name->DisplayText(), ""); // a value the handler does not know shows as empty text
    // One entry for each of the three calls: two on Hammer, one on Saw.
    EXPECT_EQ(starts, (std::vector<QString>{"", "", ""}));
    EXPECT_EQ(name->AsString(), "Saw"); // the value itself is untouched
}

TEST(FieldText, SetTextGoesThroughOnSetText) {
    auto items = OpenItems();
    TField* name = items->FieldByName("NAME");
    // With a handler set, storing is the handler's job. It can call SetAsString without coming
    // back here, since that call does not go through OnSetText.
    name->OnSetText = [](TField* sender, const QString& text) { sender->SetAsString(text.toUpper()); };
    items->Edit();
    name->SetText("mallet");
    EXPECT_EQ(name->AsString(), "MALLET");
}

TEST(FieldProperties, DefaultsAndLabels) {
    // Never opened and given no columns: these properties must be usable on a field as soon as it
    // is created. The label follows the field name until one is set.
    TDataSet dataSet;
    auto* field = new TIntegerField(&dataSet);
    field->SetFieldName("RMT_BOPE");
    EXPECT_EQ(field->DisplayLabel(), "RMT_BOPE");
    field->SetDisplayLabel("Consecutivo");
    EXPECT_EQ(field->DisplayLabel(), "Consecutivo");
    EXPECT_EQ(field->ProviderFlags(), pfDefault);
    EXPECT_EQ(field->Tag, 0);
    EXPECT_TRUE(field->Visible());
    EXPECT_EQ(field->Index(), 0);
    EXPECT_EQ(field->DisplayWidth(), 11);
}

} // namespace
