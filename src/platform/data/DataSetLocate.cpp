// TDataSet::Locate: the first row whose key fields hold the values asked for.
#include "data/DataSet.h"

#include "data/Field.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace {

[[noreturn]] void Fail(const QString& message) {
    throw EDatabaseError(message);
}

enum class TCompareKind { Text, FixedText, Number, Date, Other };

struct TKey {
    int Column;
    TCompareKind Kind;
    QVariant Value; // converted once: text, double or date-time; null matches a null cell only
    QString Text;   // the text of a text key
};

TCompareKind KindOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
        return TCompareKind::Text;
    case TFieldType::ftFixedChar:
        return TCompareKind::FixedText;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftFloat:
        return TCompareKind::Number;
    case TFieldType::ftDateTime:
        return TCompareKind::Date;
    default:
        return TCompareKind::Other;
    }
}

// A fixed-text value is kept padded to full width; padded and unpadded text compare equal.
QStringView Unpadded(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QVariantList KeyValueList(const QVariant& keyValues, int keyCount) {
    if (VarIsArray(keyValues)) {
        QVariantList values;
        for (int i = VarArrayLowBound(keyValues); i <= VarArrayHighBound(keyValues); ++i)
            values.append(VarArrayGet(keyValues, i));
        if (keyCount > 1 || values.size() == 1)
            return values;
    }
    if (keyValues.typeId() == QMetaType::QVariantList) {
        QVariantList values = keyValues.toList();
        if (keyCount > 1 || values.size() == 1)
            return values;
    }
    return {keyValues};
}

bool Matches(const TKey& key, const QVariant& cell, TLocateOptions options) {
    if (key.Value.isNull() || cell.isNull())
        return key.Value.isNull() && cell.isNull();
    switch (key.Kind) {
    case TCompareKind::Text:
    case TCompareKind::FixedText: {
        const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString cellText = cell.toString();
        QStringView value = key.Text;
        QStringView text = cellText;
        if (key.Kind == TCompareKind::FixedText && !(options & loPartialKey)) {
            value = Unpadded(value);
            text = Unpadded(text);
        }
        return options & loPartialKey ? text.startsWith(value, cs) : text.compare(value, cs) == 0;
    }
    case TCompareKind::Number:
        return VarToDouble(cell) == key.Value.toDouble();
    case TCompareKind::Date:
        return VarToDateTime(cell) == key.Value.toDateTime();
    case TCompareKind::Other:
        break;
    }
    return cell == key.Value;
}

} // namespace

int TDataSet::FindRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) const {
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QVariantList values = KeyValueList(keyValues, static_cast<int>(names.size()));
    if (names.isEmpty() || values.size() != names.size())
        Fail(QStringLiteral("Locate: %1 values for the key fields '%2'").arg(values.size()).arg(keyFields));
    std::vector<TKey> keys;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TField* field = FieldByName(names[i].trimmed());
        if (field->IsCalculated())
            Fail(QStringLiteral("Locate: '%1' is a calculated field").arg(field->FieldName()));
        TKey key{field->FieldNo(), KindOf(field->DataType()), values[i], QString()};
        if (!key.Value.isNull()) {
            switch (key.Kind) {
            case TCompareKind::Text:
            case TCompareKind::FixedText:
                key.Text = VarToStr(key.Value);
                break;
            case TCompareKind::Number:
                key.Value = VarToDouble(key.Value);
                break;
            case TCompareKind::Date:
                key.Value = VarToDateTime(key.Value);
                break;
            case TCompareKind::Other:
                break;
            }
        }
        keys.push_back(std::move(key));
    }
    for (int row = 0; row < RecordCount(); ++row) {
        const TRowData& values = FStore.Row(row);
        bool all = true;
        for (const TKey& key : keys)
            if (!Matches(key, values[static_cast<size_t>(key.Column)], options)) {
                all = false;
                break;
            }
        if (all)
            return row;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    const int row = FindRow(keyFields, keyValues, options);
    Raise(BeforeScroll);
    if (row < 0)
        return false;
    MoveTo(row, false, false);
    Raise(AfterScroll);
    return true;
}
