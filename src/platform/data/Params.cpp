/*
 * Keeps a statement's named parameters, each with a type and a value that agree with each other. A
 * TParam gets its type from the first non-null value or from a typed setter, and later values pass
 * through ConvertTo to fit it. ParseSQL rebuilds the list from the names NamesOf finds in the
 * text, so it runs whenever that text changes, and parameters whose names survive carry their
 * values over.
 */
#include "data/Params.h"
#include "rtl/PlatformTexts.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>

namespace {

// Kinds not listed, a boolean for example, give ftUnknown, so the parameter stays untyped and its
// next non-null value chooses the type again.
TFieldType TypeOfValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return TFieldType::ftInteger;
    case QMetaType::Float:
    case QMetaType::Double:
        return TFieldType::ftFloat;
    case QMetaType::QString:
    case QMetaType::QChar:
        return TFieldType::ftString;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftUnknown;
    }
}

// Null stays null for every type, so a typed parameter can hold "no value" instead of 0 or an
// empty text.
QVariant ConvertTo(TFieldType type, const QVariant& value) {
    if (value.isNull())
        return QVariant();
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
        return VarToStr(value);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return VarToInt(value);
    case TFieldType::ftFloat:
        return VarToDouble(value);
    case TFieldType::ftDateTime:
        return VarToDateTime(value);
    case TFieldType::ftBlob:
        // Bytes pass unchanged; anything else is turned into text and stored as its UTF-8 bytes.
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(VarToStr(value).toUtf8());
    case TFieldType::ftUnknown:
        break;
    }
    return value;
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

// Converting comes first: if it throws, the old type and value are both still in place.
void TParam::SetDataType(TFieldType dataType) {
    FValue = ConvertTo(dataType, FValue);
    FDataType = dataType;
}

void TParam::SetValue(const QVariant& value) {
    // A null value teaches nothing about the type, so an untyped parameter stays untyped and takes
    // the null through ConvertTo below.
    if (FDataType == TFieldType::ftUnknown && !value.isNull()) {
        FDataType = TypeOfValue(value);
        FValue = value;
        return;
    }
    FValue = ConvertTo(FDataType, value);
}

void TParam::SetAsSmallInt(int value) {
    FDataType = TFieldType::ftSmallint;
    FValue = value;
}

void TParam::SetAsInteger(int value) {
    FDataType = TFieldType::ftInteger;
    FValue = value;
}

void TParam::SetAsFloat(double value) {
    FDataType = TFieldType::ftFloat;
    FValue = value;
}

void TParam::SetAsString(const QString& value) {
    FDataType = TFieldType::ftString;
    FValue = value;
}

void TParam::SetAsDateTime(const QDateTime& value) {
    FDataType = TFieldType::ftDateTime;
    // An invalid date-time is stored as null, so IsNull() reports it and AsDateTime() gives back
    // an invalid QDateTime.
    FValue = value.isValid() ? QVariant(value) : QVariant();
}

int TParam::AsInteger() const {
    return FValue.isNull() ? 0 : VarToInt(FValue);
}
double TParam::AsFloat() const {
    return FValue.isNull() ? 0.0 : VarToDouble(FValue);
}
QString TParam::AsString() const {
    return VarToStr(FValue);
}
QDateTime TParam::AsDateTime() const {
    return FValue.isNull() ? QDateTime() : VarToDateTime(FValue);
}

TParam* TParams::FindParam(QStringView name) const {
    for (const auto& param : FItems)
        if (name.compare(param->Name(), Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

TParam* TParams::ParamByName(QStringView name) const {
    if (TParam* param = FindParam(name))
        return param;
    throw EDatabaseError(KTr("Parameter '%1' not found").arg(name));
}

// The list owns the new parameter; the pointer is valid until Clear() or a ParseSQL() that drops
// the name. Duplicate names are not checked, and FindParam() returns the first.
TParam* TParams::CreateParam(TFieldType dataType, const QString& name) {
    FItems.push_back(std::make_unique<TParam>(name, dataType));
    return FItems.back().get();
}

void TParams::ParseSQL(QStringView sql) {
    std::vector<std::unique_ptr<TParam>> items;
    for (const QString& name : NamesOf(sql)) {
        auto kept = std::find_if(FItems.begin(), FItems.end(), [&](const auto& param) {
            // Parameters already moved to the new list leave null pointers behind in FItems, hence
            // the test before Name().
            return param && name.compare(param->Name(), Qt::CaseInsensitive) == 0;
        });
        items.push_back(kept != FItems.end() ? std::move(*kept) : std::make_unique<TParam>(name));
    }
    FItems = std::move(items);
}

// One pass with a single state: the quote character that is open, or null outside quotes. "a = :Id
// or b = :ID" gives just "Id", the first spelling.
QStringList TParams::NamesOf(QStringView sql) {
    QStringList names;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            // A doubled quote inside a text closes it and opens it again at once, so 'it''s :x'
            // still hides :x.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
                ++i; // "::" is a type cast
                continue;
            }
            qsizetype end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1).toString();
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
            // The loop's ++i then lands on the first character after the name; for a lone colon,
            // end is i + 1 and i stays put.
            i = end - 1;
        }
    }
    return names;
}
