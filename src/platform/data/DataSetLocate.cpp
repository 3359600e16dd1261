// TDataSet::Locate: the first row whose key fields hold the values asked for.
#include "data/DataSet.h"

#include "data/Field.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <cmath>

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

// Letter case folded one code point at a time, as a case-insensitive comparison of texts does, so
// that folded texts compare equal (or begin with one another) exactly when the texts do.
QString Folded(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out += QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// What an index orders: the column's text as it is, folded, unpadded (a fixed-text column compared
// whole), unpadded and folded; or its numbers.
enum TIndexKind { ikText = 0, ikFolded = 1, ikUnpadded = 2, ikUnpaddedFolded = 3, ikNumber = 4 };

QString IndexText(QStringView text, int kind) {
    if (kind == ikUnpadded || kind == ikUnpaddedFolded)
        text = Unpadded(text);
    return kind == ikFolded || kind == ikUnpaddedFolded ? Folded(text) : text.toString();
}

} // namespace

// ---- Locate's indexes

struct TDataSet::TLocateIndex {
    unsigned Version = 0;
    std::vector<std::pair<QString, int>> Texts;  // (text, row), in order of text, then row
    std::vector<std::pair<double, int>> Numbers; // (number, row), in order of number, then row

    int Find(const TKey& key, int kind, bool partial) const {
        if (kind == ikNumber) {
            const double wanted = key.Value.toDouble();
            const auto it =
                std::lower_bound(Numbers.begin(), Numbers.end(), std::pair<double, int>(wanted, -1));
            return it != Numbers.end() && it->first == wanted ? it->second : -1;
        }
        const QString wanted = IndexText(key.Text, kind);
        const auto from =
            std::lower_bound(Texts.begin(), Texts.end(), wanted,
                             [](const auto& entry, const QString& text) { return entry.first < text; });
        if (!partial)
            return from != Texts.end() && from->first == wanted ? from->second : -1;
        // The texts that begin with the one wanted follow one another; the first row is the
        // smallest row among them.
        const auto to = std::partition_point(
            from, Texts.end(), [&](const auto& entry) { return entry.first.startsWith(wanted); });
        int row = -1;
        for (auto it = from; it != to; ++it)
            if (row < 0 || it->second < row)
                row = it->second;
        return row;
    }
};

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
    if (keys.size() == 1 && !keys.front().Value.isNull()) {
        const TKey& key = keys.front();
        int kind = -1;
        if (key.Kind == TCompareKind::Number)
            kind = ikNumber;
        else if (key.Kind == TCompareKind::Text || key.Kind == TCompareKind::FixedText) {
            const bool whole = key.Kind == TCompareKind::FixedText && !(options & loPartialKey);
            kind = (whole ? ikUnpadded : ikText) + (options & loCaseInsensitive ? 1 : 0);
        }
        if (kind >= 0)
            if (const TLocateIndex* index = LocateIndex(key.Column, kind))
                return index->Find(key, kind, options & loPartialKey);
    }
    for (int row = 0; row < RecordCount(); ++row) {
        bool all = true;
        for (const TKey& key : keys)
            if (!Matches(key, FStore.Value(row, key.Column), options)) {
                all = false;
                break;
            }
        if (all)
            return row;
    }
    return -1;
}

// The index of a column for a kind of comparison, built when missing or older than the rows;
// nullptr when a cell cannot take part (then the rows are searched one by one, as without index).
const TDataSet::TLocateIndex* TDataSet::LocateIndex(int column, int kind) const {
    std::shared_ptr<TLocateIndex>& slot = FLocateIndexes[{column, kind}];
    if (slot && slot->Version == FStore.Version())
        return slot.get();
    auto index = std::make_shared<TLocateIndex>();
    index->Version = FStore.Version();
    const int rows = RecordCount();
    try {
        for (int row = 0; row < rows; ++row) {
            const QVariant cell = FStore.Value(row, column);
            if (cell.isNull())
                continue; // a null cell matches only a null key, which is never looked up here
            if (kind == ikNumber) {
                const double number = VarToDouble(cell);
                if (!std::isnan(number))
                    index->Numbers.emplace_back(number, row);
            } else {
                index->Texts.emplace_back(IndexText(cell.toString(), kind), row);
            }
        }
    } catch (const std::exception&) {
        slot.reset();
        return nullptr;
    }
    std::sort(index->Numbers.begin(), index->Numbers.end());
    std::sort(index->Texts.begin(), index->Texts.end());
    slot = std::move(index);
    return slot.get();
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
