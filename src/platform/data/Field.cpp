/*
 * Implements the fields through which a dataset's cells are read, written, parsed and shown.
 * Value() and the typed getters read through the dataset's ReadValue(), and both setters write
 * through its WriteValue(), so the dataset decides which row is meant. The field types override
 * ConvertValue() for given values, ParseText() for typed text and FormatValue() for output where
 * the plain versions in TField do not suffice. A null cell stays null through conversion. A field
 * registers with its dataset on construction and leaves it on destruction, so the dataset must
 * exist first.
 */
#include "data/Field.h"
#include "rtl/PlatformTexts.h"

#include "data/DataSet.h"
#include "data/FormatSettings.h"
#include "rtl/SysUtils.h"
#include "rtl/TextUtils.h"
#include "rtl/Variants.h"

#include <cmath>
#include <limits>

namespace {

// kind: the English text with the typed text as %1 (a table entry of the platform's texts).
QString NotValid(const QString& text, const char* kind) {
    return KTr(kind).arg(text);
}

// Typed text: blanks at the ends are what a user leaves, not part of the value.
QString Typed(const QString& text) {
    return Trim(text);
}

// Blank text means a null cell, not zero: " 42 " gives 42, "  " gives null and "4x" throws.
QVariant ParseInteger(const QString& text) {
    const QString typed = Typed(text);
    if (typed.isEmpty())
        return QVariant();
    const std::optional<int> value = TryStrToInt(typed);
    if (!value)
        throw EConvertError(NotValid(typed, "'%1' is not a valid integer value"));
    return *value;
}

// Returns an invalid value when no format fits, leaving it to the caller to throw or try something
// else. Expects text already trimmed.
QDateTime ParseDateTimeText(const QString& text) {
    const TFormatSettings& settings = FormatSettings();
    const QString date = settings.ShortDateFormat;
    QString shortDate = date; // also accept one-digit days and months
    // With "dd.MM.yyyy" this gives "d.M.yyyy", which takes "5.3.2024".
    shortDate.replace(QLatin1String("dd"), QLatin1String("d"))
        .replace(QLatin1String("MM"), QLatin1String("M"));
    // The first format that fits wins. The user's own formats come before the ISO ones, each with
    // the full time, then hours and minutes, then the date alone.
    for (const QString& format :
         {date + QLatin1Char(' ') + settings.LongTimeFormat, date + QStringLiteral(" hh:mm"), date,
          shortDate + QLatin1Char(' ') + settings.LongTimeFormat, shortDate + QStringLiteral(" hh:mm"),
          shortDate}) {
        QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    for (Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    return QDateTime();
}

} // namespace

// ---- TField

TField::TField(TDataSet* dataSet) : QObject(dataSet), FDataSet(dataSet) {
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("A field needs a dataset"));
    // During this call the object is still a plain TField, so virtual calls do not yet reach the
    // concrete type's overrides.
    FDataSet->AddField(this);
}

TField::~TField() {
    if (FDataSet)
        FDataSet->RemoveField(this);
}

void TField::SetFieldName(const QString& name) {
    // Fields are bound to columns by name on opening, so a name changed later would no longer
    // agree with the binding.
    if (FDataSet->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (FDataSet->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FFieldKind = kind;
}

int TField::DisplayWidth() const {
    // A width of 0 or less means none was set, and the field type's default applies.
    return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth();
}

int TField::Index() const {
    return static_cast<int>(FDataSet->Fields().indexOf(this));
}

void TField::SetIndex(int index) {
    FDataSet->MoveField(this, index);
}

QVariant TField::Value() const {
    return FDataSet->ReadValue(this);
}

void TField::SetValue(const QVariant& value) {
    FDataSet->WriteValue(this, value, false);
}

void TField::SetAsString(const QString& value) {
    FDataSet->WriteValue(this, value, true);
}

// Goes past OnGetText and asks for the plain form, so a blob field gives its content here, not the
// placeholder shown to users.
QString TField::AsString() const {
    const QVariant value = Value();
    return value.isNull() ? QString() : FormatValue(value, false);
}

// Null reads as 0 here and in AsFloat(); a caller who must tell null from zero has to look at
// Value().
int TField::AsInteger() const {
    const QVariant value = Value();
    return value.isNull() ? 0 : VarToInt(value);
}

double TField::AsFloat() const {
    const QVariant value = Value();
    return value.isNull() ? 0.0 : VarToDouble(value);
}

QDateTime TField::AsDateTime() const {
    const QVariant value = Value();
    return value.isNull() ? QDateTime() : VarToDateTime(value);
}

QString TField::GetText(bool displayText) const {
    // The handler replaces the formatting entirely and is called for null cells too, so it can
    // show a text for them. Text it leaves untouched stays empty.
    if (OnGetText) {
        QString text; // the handler starts from empty text
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    const QVariant value = Value();
    return value.isNull() ? QString() : FormatValue(value, displayText);
}

void TField::SetText(const QString& text) {
    // A handler takes over completely: nothing is stored unless it writes the field itself.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}

void TField::FocusControl() {
    // Data sources pass this on as FocusField. CheckRequiredFields() uses it to lead the user to
    // the missing value.
    FDataSet->Notify(TDataEvent::deFocusControl, this);
}

QVariant TField::ConvertValue(const QVariant& value) const {
    return value;
}

QVariant TField::ParseText(const QString& text) const {
    // Blanks are kept, as they may be part of the value; only text with no characters at all
    // becomes null.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString TField::FormatValue(const QVariant& value, bool) const {
    return VarToStr(value);
}

// ---- TStringField

TStringField::TStringField(TDataSet* dataSet) : TField(dataSet) {}

TFieldType TStringField::DataType() const {
    return FFixedChar ? TFieldType::ftFixedChar : TFieldType::ftString;
}

QVariant TStringField::ConvertValue(const QVariant& value) const {
    if (value.isNull())
        return QVariant();
    QString text = VarToStr(value);
    // Text that is too long is cut without an error: with size 5, "ABCDEFG" becomes "ABCDE".
    if (Size() > 0 && text.size() > Size())
        text.truncate(Size());
    // Must come before the padding, or empty text in a fixed-width field would turn into blanks
    // instead of null.
    if (text.isEmpty())
        return QVariant();
    // With size 5, "AB" is stored with three blanks after it; Locate strips them again when it
    // compares whole values.
    if (FFixedChar && Size() > 0)
        text = text.leftJustified(Size(), QLatin1Char(' '));
    return text;
}

QVariant TStringField::ParseText(const QString& text) const {
    return ConvertValue(text);
}

int TStringField::DefaultDisplayWidth() const {
    return Size() > 0 ? Size() : 20;
}

// ---- numbers

namespace {
// Takes an int, so the range -32768 to 32767 is tested before anything could be narrowed: 40000
// throws rather than wrapping round. The result stays an int.
QVariant CheckSmallint(int value, const TField& field) {
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw EDatabaseError(KTr("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                 .arg(value)
                                 .arg(field.DisplayLabel())
                                 .arg(std::numeric_limits<qint16>::min())
                                 .arg(std::numeric_limits<qint16>::max()));
    return value;
}
} // namespace

QVariant TSmallintField::ConvertValue(const QVariant& value) const {
    return value.isNull() ? QVariant() : CheckSmallint(VarToInt(value), *this);
}

QVariant TSmallintField::ParseText(const QString& text) const {
    const QVariant value = ParseInteger(text);
    return value.isNull() ? value : CheckSmallint(value.toInt(), *this);
}

QVariant TIntegerField::ConvertValue(const QVariant& value) const {
    // Null is tested first so that it is not converted to a number.
    return value.isNull() ? QVariant() : QVariant(VarToInt(value));
}

QVariant TIntegerField::ParseText(const QString& text) const {
    return ParseInteger(text);
}

QVariant TFloatField::ConvertValue(const QVariant& value) const {
    return value.isNull() ? QVariant() : QVariant(VarToDouble(value));
}

QVariant TFloatField::ParseText(const QString& text) const {
    QString typed = Typed(text);
    if (typed.isEmpty())
        return QVariant();
    const QChar separator = FormatSettings().DecimalSeparator;
    QString number = typed;
    if (separator != QLatin1Char('.'))
        number.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EConvertError(NotValid(typed, "'%1' is not a valid floating point value"));
    return value;
}

QString TFloatField::FormatValue(const QVariant& value, bool) const {
    return FormatFloatGeneral(VarToDouble(value));
}

// ---- dates

QVariant TDateTimeField::ConvertValue(const QVariant& value) const {
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // An invalid date-time counts as no value and is stored as null.
        return value.toDateTime().isValid() ? value : QVariant();
    case QMetaType::QDate:
        // A date alone means midnight at its start.
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString: {
        // Text is tried with the same formats as typed input; if none fits, it falls to
        // VarToDateTime() below.
        const QDateTime parsed = ParseDateTimeText(Typed(value.toString()));
        if (parsed.isValid())
            return parsed;
        break;
    }
    default:
        break;
    }
    return VarToDateTime(value);
}

QVariant TDateTimeField::ParseText(const QString& text) const {
    const QString typed = Typed(text);
    if (typed.isEmpty())
        return QVariant();
    const QDateTime value = ParseDateTimeText(typed);
    // Unlike ConvertValue(), typed text has no further fallback: what fits no format is an error
    // for the user to correct.
    if (!value.isValid())
        throw EConvertError(NotValid(typed, "'%1' is not a valid date and time"));
    return value;
}

QString TDateTimeField::FormatValue(const QVariant& value, bool) const {
    return FormatDateTimeShort(VarToDateTime(value));
}

// ---- blobs

QVariant TBlobField::ConvertValue(const QVariant& value) const {
    if (value.isNull())
        return QVariant();
    // Bytes are kept exactly as given; other values are stored as their text in UTF-8, which
    // FormatValue() decodes again.
    if (value.typeId() == QMetaType::QByteArray)
        return value;
    return VarToStr(value).toUtf8();
}

QVariant TBlobField::ParseText(const QString& text) const {
    return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
}

QString TBlobField::FormatValue(const QVariant& value, bool displayText) const {
    // Grids and other displays get a fixed placeholder, while AsString() gets the content read as
    // UTF-8.
    return displayText ? QStringLiteral("(BLOB)") : QString::fromUtf8(value.toByteArray());
}

// ---- factory

TField* CreateField(TDataSet* dataSet, const TFieldDefData& def) {
    TField* field = nullptr;
    switch (def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        // The dataset becomes the field's QObject parent and owns it; the pointer returned is not
        // for the caller to delete as its own.
        auto* text = new TStringField(dataSet);
        text->SetFixedChar(def.DataType == TFieldType::ftFixedChar);
        field = text;
        break;
    }
    case TFieldType::ftSmallint:
        field = new TSmallintField(dataSet);
        break;
    case TFieldType::ftInteger:
        field = new TIntegerField(dataSet);
        break;
    case TFieldType::ftFloat:
        field = new TFloatField(dataSet);
        break;
    case TFieldType::ftDateTime:
        field = new TDateTimeField(dataSet);
        break;
    case TFieldType::ftBlob:
        field = new TBlobField(dataSet);
        break;
    // A column of unknown type still gets a field, so each definition yields one. There is no
    // default label, which lets a compiler warn when a new type is added but not handled.
    case TFieldType::ftUnknown:
        field = new TVariantField(dataSet);
        break;
    }
    // Throws while the dataset is active, so fields can only be made with it closed; Refresh()
    // marks it inactive before binding fields to a new layout.
    field->SetFieldName(def.Name);
    field->SetSize(def.Size);
    field->SetRequired(def.Required);
    field->SetProviderFlags(def.ProviderFlags);
    return field;
}
