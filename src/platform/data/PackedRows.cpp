/*
 * Packs rows into one typed array per column and rebuilds them as QVariants on reading. A column
 * starts untyped, takes the type of its first valid value and falls back to QVariants when a value
 * of another type arrives; Append, Insert and Set settle this before they touch the arrays. In a
 * typed column a null cell also holds a filler value, so one row index serves both the null bits
 * and the values. Row operations make the same change in every column and then adjust the shared
 * row count; Insert and Erase do not check the row index, so the caller must pass a valid one.
 */
#include "data/PackedRows.h"

#include <algorithm>

namespace {
// Compacts in place: to never runs ahead of i, so no element is overwritten before it is moved.
// With keep 1,0,1 element 2 moves to position 1 and the vector is cut to 2. keep must cover every
// element and kept must be its count of true entries. The test against i avoids moving an element
// onto itself.
template <class T> void KeepIn(std::vector<T>& v, const std::vector<bool>& keep, size_t kept) {
    size_t to = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (keep[i]) {
            if (to != i)
                v[to] = std::move(v[i]);
            ++to;
        }
    v.resize(kept);
    v.shrink_to_fit();
}

template <class T> size_t Bytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
} // namespace

// ---- one column

TPackedRows::TColumn::TKind TPackedRows::TColumn::KindOf(const QVariant& value) {
    // The type must match exactly: a bool or a 64-bit integer gives Variant, so it comes back with
    // its own type. An invalid value gives Variant too, which is why callers test isValid first.
    switch (value.typeId()) {
    case QMetaType::Int:
        return TKind::Int;
    case QMetaType::Double:
        return TKind::Double;
    case QMetaType::QDateTime:
        return TKind::DateTime;
    case QMetaType::QString:
        return TKind::String;
    default:
        return TKind::Variant;
    }
}

size_t TPackedRows::TColumn::Size() const {
    // FNull has one entry per row in typed and Empty columns, but is left empty in a Variant
    // column, whose nulls are invalid QVariants.
    return Kind == TKind::Variant ? FVariants.size() : FNull.size();
}

bool TPackedRows::TColumn::Fits(const QVariant& value) const {
    // A null fits every kind because it needs only its bit and a filler. A valid value never fits
    // Empty, so Become has to run before this test.
    return Kind == TKind::Variant || !value.isValid() || KindOf(value) == Kind;
}

void TPackedRows::TColumn::Reserve(size_t rows) {
    // The type is not known yet, so only the null bits get room; Become and BecomeVariant read
    // this capacity back to size the value array.
    FNull.reserve(rows);
}

QVariant TPackedRows::TColumn::Get(size_t row) const {
    if (Kind == TKind::Variant)
        return FVariants[row];
    if (FNull[row])
        return QVariant();
    switch (Kind) {
    case TKind::Int:
        return FInts[row];
    case TKind::Double:
        return FDoubles[row];
    case TKind::DateTime:
        return FDates[row];
    case TKind::String:
        return FTexts[row];
    case TKind::Empty:
    case TKind::Variant:
        break;
    }
    return QVariant();
}

QString TPackedRows::TColumn::Shared(QString text) {
    if (text.isEmpty())
        return text; // nothing to share, and an empty text must stay empty, not null, or null
    // Returning the stored QString shares its character data instead of keeping a second copy. A
    // hit leaves the slots as they are; a fifth distinct text replaces the one written longest
    // ago.
    for (const QString& recent : FRecent)
        if (recent.size() == text.size() && recent == text)
            return recent;
    FRecent[FNextRecent] = text;
    FNextRecent = (FNextRecent + 1) % FRecent.size();
    return text;
}

void TPackedRows::TColumn::BecomeVariant() {
    // Cells are read out through Get before the reset, which wipes Kind, the typed arrays and the
    // recent texts that Get and Shared depend on.
    std::vector<QVariant> values;
    values.reserve(std::max(Size(), FNull.capacity()));
    for (size_t row = 0; row < Size(); ++row)
        values.push_back(Get(row));
    *this = TColumn();
    Kind = TKind::Variant;
    FVariants = std::move(values);
}

// Loading appends every cell of a fetch: the value is moved out of its QVariant, not copied.
void TPackedRows::TColumn::Append(QVariant value) {
    // For null, null, 5 the first two cells only add null bits; 5 then turns the column into Int
    // with two zeros in front of it. A following "x" does not fit, so all cells are rebuilt as
    // QVariants.
    if (Kind == TKind::Empty && value.isValid())
        Become(KindOf(value));
    if (!Fits(value))
        BecomeVariant();
    if (Kind == TKind::Variant) {
        FVariants.push_back(std::move(value));
        return;
    }
    const bool null = !value.isValid();
    FNull.push_back(null);
    if (null) {
        switch (Kind) {
        case TKind::Int:
            FInts.push_back(0);
            break;
        case TKind::Double:
            FDoubles.push_back(0);
            break;
        case TKind::DateTime:
            FDates.emplace_back();
            break;
        case TKind::String:
            FTexts.emplace_back();
            break;
        case TKind::Empty:
        case TKind::Variant:
            break;
        }
        return;
    }
    // Fits has established that the stored type equals Kind, which is what makes these unchecked
    // casts valid.
    switch (Kind) {
    case TKind::Int:
        FInts.push_back(*static_cast<const int*>(value.constData()));
        break;
    case TKind::Double:
        FDoubles.push_back(*static_cast<const double*>(value.constData()));
        break;
    case TKind::DateTime:
        FDates.push_back(std::move(*static_cast<QDateTime*>(value.data())));
        break;
    case TKind::String:
        FTexts.push_back(Shared(std::move(*static_cast<QString*>(value.data()))));
        break;
    case TKind::Empty:
    case TKind::Variant:
        break;
    }
}

// A column of nulls only (Empty) takes the type of its first value.
void TPackedRows::TColumn::Become(TKind kind) {
    const size_t nulls = FNull.size();
    const size_t room = std::max(nulls, FNull.capacity()); // what Load reserved for the rows
    Kind = kind;
    switch (Kind) {
    case TKind::Int:
        // Reserving first keeps the room for the rows still to come; assign then adds one filler
        // for each null already counted.
        FInts.reserve(room), FInts.assign(nulls, 0);
        break;
    case TKind::Double:
        FDoubles.reserve(room), FDoubles.assign(nulls, 0);
        break;
    case TKind::DateTime:
        FDates.reserve(room), FDates.assign(nulls, QDateTime());
        break;
    case TKind::String:
        FTexts.reserve(room), FTexts.assign(nulls, QString());
        break;
    case TKind::Variant:
        // From here on Size and Get look at FVariants alone, so the null bits are released.
        FNull = std::vector<bool>();
        FVariants.reserve(room);
        FVariants.assign(nulls, QVariant());
        break;
    case TKind::Empty:
        break;
    }
}

void TPackedRows::TColumn::Insert(size_t row, QVariant value) {
    if (Kind == TKind::Empty && value.isValid())
        Become(KindOf(value));
    if (!Fits(value))
        BecomeVariant();
    // row may equal the current size, which inserts at the end.
    const auto at = [row](auto& v) { return v.begin() + static_cast<std::ptrdiff_t>(row); };
    if (Kind == TKind::Variant) {
        FVariants.insert(at(FVariants), std::move(value));
        return;
    }
    const bool null = !value.isValid();
    FNull.insert(at(FNull), null);
    switch (Kind) {
    case TKind::Int:
        FInts.insert(at(FInts), null ? 0 : value.toInt());
        break;
    case TKind::Double:
        FDoubles.insert(at(FDoubles), null ? 0.0 : value.toDouble());
        break;
    case TKind::DateTime:
        FDates.insert(at(FDates), null ? QDateTime() : value.toDateTime());
        break;
    case TKind::String:
        FTexts.insert(at(FTexts), null ? QString() : Shared(value.toString()));
        break;
    case TKind::Empty:
    case TKind::Variant:
        break;
    }
}

void TPackedRows::TColumn::Erase(size_t row) {
    const auto erase = [row](auto& v) {
        // Only the arrays of the column's kind hold elements; the test passes over the others.
        // Kind stays as it is even when the last row goes, so an emptied Int column still becomes
        // Variant when a text is inserted.
        if (row < v.size())
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(row));
    };
    erase(FNull);
    erase(FInts);
    erase(FDoubles);
    erase(FDates);
    erase(FTexts);
    erase(FVariants);
}

void TPackedRows::TColumn::Set(size_t row, QVariant value) {
    // A row past the end is ignored, unlike in Insert and Erase.
    if (row >= Size())
        return;
    if (Kind == TKind::Empty && value.isValid())
        Become(KindOf(value));
    if (!Fits(value))
        BecomeVariant();
    if (Kind == TKind::Variant) {
        FVariants[row] = std::move(value);
        return;
    }
    const bool null = !value.isValid();
    FNull[row] = null;
    switch (Kind) {
    case TKind::Int:
        FInts[row] = null ? 0 : value.toInt();
        break;
    case TKind::Double:
        FDoubles[row] = null ? 0.0 : value.toDouble();
        break;
    case TKind::DateTime:
        FDates[row] = null ? QDateTime() : value.toDateTime();
        break;
    case TKind::String:
        FTexts[row] = null ? QString() : Shared(value.toString());
        break;
    case TKind::Empty:
    case TKind::Variant:
        break;
    }
}

void TPackedRows::TColumn::Keep(const std::vector<bool>& keep, size_t kept) {
    if (Kind == TKind::Variant) {
        KeepIn(FVariants, keep, kept);
        return;
    }
    KeepIn(FNull, keep, kept);
    // Arrays of other kinds must be skipped: KeepIn ends with a resize to kept and would fill an
    // empty array with that many unused cells.
    if (!FInts.empty() || Kind == TKind::Int)
        KeepIn(FInts, keep, kept);
    if (!FDoubles.empty() || Kind == TKind::Double)
        KeepIn(FDoubles, keep, kept);
    if (!FDates.empty() || Kind == TKind::DateTime)
        KeepIn(FDates, keep, kept);
    if (!FTexts.empty() || Kind == TKind::String)
        KeepIn(FTexts, keep, kept);
}

size_t TPackedRows::TColumn::ArrayBytes() const {
    // vector<bool> packs its entries as bits, hence the division by 8.
    return FNull.capacity() / 8 + Bytes(FInts) + Bytes(FDoubles) + Bytes(FDates) + Bytes(FTexts) +
           Bytes(FVariants);
}

// ---- the rows

void TPackedRows::Load(std::vector<TRowData> rows) {
    FColumns.clear();
    FRows = 0;
    if (rows.empty())
        return;
    // The first row sets the number of columns; further cells of wider rows are dropped. With no
    // rows the store keeps no columns either.
    FColumns.resize(rows.front().size());
    for (TColumn& column : FColumns)
        column.Reserve(rows.size());
    for (TRowData& row : rows) {
        for (size_t c = 0; c < FColumns.size() && c < row.size(); ++c)
            FColumns[c].Append(std::move(row[c]));
        TRowData().swap(row); // the packet's row goes as soon as it is packed: a lower peak
        ++FRows;
    }
}

TRowData TPackedRows::Row(size_t row) const {
    TRowData values;
    values.reserve(FColumns.size());
    for (const TColumn& column : FColumns)
        values.push_back(column.Get(row));
    return values;
}

void TPackedRows::Insert(size_t row, const TRowData& values) {
    // An empty store takes its width from the row inserted. Once there are rows the width is
    // fixed: a shorter row is filled up with nulls and a longer one is cut.
    if (FRows == 0 && FColumns.size() != values.size())
        FColumns.assign(values.size(), TColumn());
    for (size_t c = 0; c < FColumns.size(); ++c)
        FColumns[c].Insert(row, c < values.size() ? values[c] : QVariant());
    ++FRows;
}

void TPackedRows::Erase(size_t row) {
    for (TColumn& column : FColumns)
        column.Erase(row);
    --FRows;
}

void TPackedRows::Set(size_t row, const TRowData& values) {
    for (size_t c = 0; c < FColumns.size(); ++c)
        FColumns[c].Set(row, c < values.size() ? values[c] : QVariant());
}

void TPackedRows::Keep(const std::vector<bool>& keep) {
    // The mask has exactly one entry per row, so KeepIn can index it unchecked. Rows beyond the
    // end of keep are dropped: four rows with keep 1,0 give the mask 1,0,0,0 and kept 1.
    std::vector<bool> mask(FRows, false);
    size_t kept = 0;
    for (size_t i = 0; i < FRows; ++i)
        if (i < keep.size() && keep[i]) {
            mask[i] = true;
            ++kept;
        }
    for (TColumn& column : FColumns)
        column.Keep(mask, kept);
    FRows = kept;
}

size_t TPackedRows::ArrayBytes() const {
    size_t bytes = 0;
    for (const TColumn& column : FColumns)
        bytes += column.ArrayBytes();
    return bytes;
}
