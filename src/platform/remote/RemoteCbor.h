/*
 * Turns variants, rows and field definitions into CBOR and back. TOut and TIn are mirror images:
 * what one writes in a given order the other must read in the same order, so a change to a layout
 * or tag has to be made in both. TOut is filled and then emptied with Take; TIn is read item by
 * item and closed with Finish. Both limit nesting to the same depth.
 */
#pragma once
// The CBOR value layer under RemoteCodec: a writer of the platform's values and a reader that
// checks the shape, type and range of everything it reads and raises ERemoteFormatError otherwise.
// Only RemoteCodec.cpp includes this.
#include "remote/RemoteCodec.h"
#include "rtl/Variants.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDateTime>
#include <cmath>
#include <limits>

namespace RemoteCbor {

constexpr quint64 kVarArrayTag = 40100; // a platform variant array with its low bound
constexpr int kMaxDepth = 16;           // nested arrays in one value

// ---- writing ----

class TOut {
public:
    TOut() : FWriter(&FBytes) {}
    // Call it once, after the outermost End(): it moves the buffer away from under the writer.
    QByteArray Take() { return std::move(FBytes); }

    void Array(qsizetype n) { FWriter.startArray(quint64(n)); }
    void End() { FWriter.endArray(); }
    void Text(const QString& s) { FWriter.append(QStringView(s)); }
    void Int(qint64 n) { FWriter.append(n); }
    void Bool(bool b) { FWriter.append(b); }
    void Bytes(const QByteArray& b) { FWriter.append(b); }

    // Writes one value, calling itself for the items of arrays. Integer and floating types are
    // widened, so the exact source type is not kept: a Short arrives as an Int and a Float as a
    // double.
    void Value(const QVariant& v, int depth = 0) {
        // Depth is the number of arrays around the value: 16 is accepted, 17 throws. The reader
        // applies the same limit, so a value too deep for it is stopped before it is sent.
        if (depth > kMaxDepth)
            throw ERemoteFormatError(QStringLiteral("A value nests arrays more than %1 deep").arg(kMaxDepth));
        // An unset variant and a null one are written differently, and TIn::Value() restores the
        // same distinction.
        if (!v.isValid())
            return FWriter.append(QCborSimpleType::Undefined);
        // Null texts and byte arrays are let through to the cases below and arrive as empty ones,
        // not as nulls.
        if (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)
            return FWriter.append(nullptr);
        switch (v.typeId()) {
        case QMetaType::Bool:
            return FWriter.append(v.toBool());
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return FWriter.append(qint64(v.toLongLong()));
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return FWriter.append(quint64(v.toULongLong()));
        case QMetaType::Float:
        case QMetaType::Double:
            return FWriter.append(v.toDouble());
        case QMetaType::QString:
        case QMetaType::QChar:
            // A null QString is still a text: the empty one.
            return Text(v.toString());
        case QMetaType::QByteArray:
            return FWriter.append(v.toByteArray());
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // Tested before the tag is written, because a tag must be followed by the number it
            // describes.
            if (!dt.isValid())
                return FWriter.append(nullptr);
            FWriter.append(QCborKnownTags::UnixTime_t);
            const qint64 ms = dt.toMSecsSinceEpoch();
            // Whole seconds go as an integer and others as a double: 2000 ms becomes 2, and 1500
            // ms becomes 1.5. The moment is kept but the time zone is not; the reader gives it in
            // local time.
            if (ms % 1000 == 0)
                return FWriter.append(ms / 1000);
            return FWriter.append(double(ms) / 1000.0);
        }
        case QMetaType::QDate:
            // A date travels as ISO text, not as a moment, so a difference in time zones cannot
            // move it to another day.
            FWriter.append(QCborTag(1004));
            return Text(v.toDate().toString(Qt::ISODate));
        case QMetaType::QVariantList: {
            const QVariantList items = v.toList();
            Array(items.size());
            for (const auto& item : items)
                Value(item, depth + 1);
            return End();
        }
        default:
            break;
        }
        // The type's id is assigned at run time, so it cannot be a case label above.
        if (v.metaType() == QMetaType::fromType<TVarArray>()) {
            const auto array = v.value<TVarArray>();
            FWriter.append(QCborTag(kVarArrayTag));
            // A pair: the low bound, then the array of items. Hence the two End() calls.
            Array(2);
            Int(array.LowBound);
            Array(array.Items.size());
            for (const auto& item : array.Items)
                Value(item, depth + 1);
            End();
            return End();
        }
        // A type without a case is refused here, so it never reaches the server in some altered
        // form.
        throw ERemoteFormatError(QStringLiteral("A value of type %1 cannot be sent to the server")
                                     .arg(QString::fromLatin1(v.typeName())));
    }

    void Values(const TRowData& row) {
        Array(qsizetype(row.size()));
        for (const auto& v : row)
            Value(v);
        End();
    }

    // Five items per field, in the order in which TIn::Fields() reads them.
    void Fields(const std::vector<TFieldDefData>& fields) {
        Array(qsizetype(fields.size()));
        for (const auto& f : fields) {
            Array(5);
            Text(f.Name);
            Int(int(f.DataType));
            Int(f.Size);
            Bool(f.Required);
            Int(f.ProviderFlags);
            End();
        }
        End();
    }

private:
    // Must stay ahead of FWriter: members are built in the order declared, and the writer is given
    // this buffer's address.
    QByteArray FBytes;
    QCborStreamWriter FWriter;
};

// ---- reading ----

class TIn {
public:
    explicit TIn(const QByteArray& data) : FReader(data), FSize(data.size()) {}

    [[noreturn]] void Fail(const QString& what) const {
        throw ERemoteFormatError(QStringLiteral("Malformed message from the other side: %1").arg(what));
    }

    // Raises the reader's own error if there is one, and otherwise complains if no item is left at
    // this point. The expected kind is named only in the second case.
    void Check(const char* expected) {
        if (FReader.lastError() != QCborError::NoError)
            Fail(FReader.lastError() == QCborError::EndOfFile ? QStringLiteral("it ends early")
                                                              : FReader.lastError().toString());
        if (!FReader.isValid())
            Fail(QStringLiteral("it ends where %1 was expected").arg(QLatin1String(expected)));
    }

    // Enters an array; returns its length when the writer stated it, else -1.
    qsizetype Array() {
        Check("an array");
        if (!FReader.isArray())
            Fail(QStringLiteral("an array was expected"));
        // The cap keeps a huge stated length from turning negative in the conversion, where it
        // could pass for the -1 of an unknown length. The number is only compared, never used to
        // reserve memory.
        const qsizetype n =
            FReader.isLengthKnown() ? qsizetype(std::min<quint64>(FReader.length(), quint64(1) << 40)) : -1;
        if (!FReader.enterContainer())
            Check("an array");
        return n;
    }
    // Enters an array of exactly n items.
    void Array(qsizetype n, const char* what) {
        // An array without a stated length gives -1 and is refused here too; TOut always states
        // it.
        if (Array() != n)
            Fail(QStringLiteral("%1 must have %2 items").arg(QLatin1String(what)).arg(n));
    }
    // The error test comes first so that a message cut off inside an array is not taken for the
    // array's end.
    bool More() {
        if (FReader.lastError() != QCborError::NoError)
            Check("an item or the end of an array");
        const bool more = FReader.hasNext();
        if (more)
            Check("an item");
        return more;
    }
    void End() {
        if (FReader.hasNext())
            Fail(QStringLiteral("an array has more items than expected"));
        if (!FReader.leaveContainer())
            Check("the end of an array");
    }
    // After the message: nothing may follow.
    void Finish() {
        // Having read the last item, the reader may report the end of the data, which is what is
        // wanted here; the offset test below finds leftover bytes.
        if (FReader.lastError() != QCborError::NoError && FReader.lastError() != QCborError::EndOfFile)
            Fail(FReader.lastError().toString());
        if (FReader.isValid() || FReader.currentOffset() < FSize)
            Fail(QStringLiteral("data follows the end of the message"));
    }

    QString Text() {
        Check("a text");
        if (!FReader.isString())
            Fail(QStringLiteral("a text was expected"));
        return ReadString();
    }
    QByteArray Bytes() {
        Check("bytes");
        if (!FReader.isByteArray())
            Fail(QStringLiteral("bytes were expected"));
        QByteArray out;
        auto chunk = FReader.readByteArray();
        // CBOR allows a string to come in several chunks. Reading up to the end of the string also
        // moves past it, so unlike numbers it needs no next().
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = FReader.readByteArray();
        }
        if (chunk.status == QCborStreamReader::Error)
            Check("bytes");
        return out;
    }
    // The default limits are those of int, so a caller may cast the result without loss; wider
    // values must be asked for.
    qint64 Int(qint64 lo = std::numeric_limits<int>::min(), qint64 hi = std::numeric_limits<int>::max()) {
        Check("an integer");
        if (!FReader.isInteger())
            Fail(QStringLiteral("an integer was expected"));
        // Qt's toInteger() negates the magnitude of a negative integer in 64 bits, which
        // overflows for magnitudes past 2^63: read the magnitude and bound it first.
        qint64 n = 0;
        if (FReader.isUnsignedInteger()) {
            const quint64 u = FReader.toUnsignedInteger();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                Fail(QStringLiteral("an integer is out of range"));
            n = qint64(u);
        } else {
            const quint64 magnitude = quint64(FReader.toNegativeInteger()); // 0 stands for 2^64
            constexpr quint64 kMinMagnitude = quint64(1) << 63;
            if (magnitude == 0 || magnitude > kMinMagnitude)
                Fail(QStringLiteral("an integer is out of range"));
            // A magnitude of 5 gives -5. 2^63 has no positive counterpart in qint64, so it cannot
            // be converted and negated and is mapped directly.
            n = magnitude == kMinMagnitude ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
        }
        if (n < lo || n > hi)
            Fail(QStringLiteral("the integer %1 is out of range").arg(n));
        FReader.next();
        return n;
    }
    bool Bool() {
        Check("true or false");
        if (!FReader.isBool())
            Fail(QStringLiteral("true or false was expected"));
        const bool b = FReader.toBool();
        FReader.next();
        return b;
    }

    // Reads a value of whichever kind comes next. The depth test also bounds the recursion, so a
    // message of endlessly nested arrays cannot exhaust the stack.
    QVariant Value(int depth = 0) {
        Check("a value");
        if (depth > kMaxDepth)
            Fail(QStringLiteral("a value nests arrays more than %1 deep").arg(kMaxDepth));
        switch (FReader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger: {
            const qint64 n = Int(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
            // Numbers that fit become an Int and only larger ones a LongLong, so 7 sent as a
            // LongLong comes back as an Int.
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return int(n);
            return qlonglong(n);
        }
        case QCborStreamReader::ByteArray:
            return Bytes();
        case QCborStreamReader::String:
            return ReadString();
        case QCborStreamReader::Array: {
            QVariantList items;
            Array();
            while (More())
                items << Value(depth + 1);
            End();
            return items;
        }
        case QCborStreamReader::Tag:
            return Tagged(depth);
        case QCborStreamReader::SimpleType:
            // Null, undefined and the booleans share this kind and are told apart after the
            // switch.
            break;
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            return Double();
        default:
            break;
        }
        if (FReader.isNull()) {
            FReader.next();
            return QVariant::fromValue(nullptr);
        }
        if (FReader.isUndefined()) {
            FReader.next();
            return QVariant();
        }
        if (FReader.isBool())
            return Bool();
        Fail(QStringLiteral("a value of an unknown kind"));
    }

    TRowData Values() {
        TRowData row;
        Array();
        while (More())
            row.push_back(Value());
        End();
        return row;
    }

    std::vector<TFieldDefData> Fields() {
        std::vector<TFieldDefData> fields;
        Array();
        while (More()) {
            TFieldDefData f;
            Array(5, "a field definition");
            f.Name = Text();
            // The range is checked before the cast, so the result lies between the two named
            // types. A type placed after ftBlob would be refused until this limit is moved.
            f.DataType = TFieldType(Int(int(TFieldType::ftUnknown), int(TFieldType::ftBlob)));
            f.Size = int(Int(0, std::numeric_limits<int>::max()));
            f.Required = Bool();
            // The upper limit is all four flags set together.
            f.ProviderFlags = TProviderFlags(Int(0, pfInUpdate | pfInWhere | pfInKey | pfHidden));
            End();
            fields.push_back(std::move(f));
        }
        End();
        return fields;
    }

private:
    QString ReadString() {
        QString out;
        auto chunk = FReader.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = FReader.readString();
        }
        if (chunk.status == QCborStreamReader::Error)
            Check("a text");
        return out;
    }

    double Double() {
        double d = 0;
        if (FReader.isDouble())
            d = FReader.toDouble();
        else if (FReader.isFloat())
            d = FReader.toFloat();
        else
            d = double(FReader.toFloat16());
        FReader.next();
        return d;
    }

    // Expects the reader on a tag and steps over it to the value it describes. Only the three tags
    // that TOut writes are known. Nesting passes through the array case alone, which counts the
    // depth.
    QVariant Tagged(int depth) {
        const quint64 tag = quint64(FReader.toTag());
        FReader.next();
        Check("a tagged value");
        if (tag == quint64(QCborKnownTags::UnixTime_t)) {
            double seconds = 0;
            if (FReader.isInteger())
                seconds = double(Int(std::numeric_limits<qint64>::min() / 1000,
                                     std::numeric_limits<qint64>::max() / 1000));
            else if (FReader.isDouble() || FReader.isFloat())
                seconds = Double();
            else
                Fail(QStringLiteral("a date must be a number of seconds"));
            // Beyond ±300,000 years QDateTime cannot hold it anyway.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12)
                Fail(QStringLiteral("a date is out of range"));
            // Rounded, not cut off: a fraction such as 1.001 has no exact double, and its product
            // may fall just below 1001.
            return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
        }
        if (tag == 1004) {
            const QDate date = QDate::fromString(Text(), Qt::ISODate);
            if (!date.isValid())
                Fail(QStringLiteral("a date is not valid"));
            return date;
        }
        if (tag == kVarArrayTag) {
            TVarArray array;
            Array(2, "a variant array");
            array.LowBound = int(Int());
            Array();
            while (More())
                array.Items << Value(depth + 1);
            // Closes the items; the second End() closes the pair and throws if it holds more.
            End();
            End();
            // Computed in 64 bits so that the sum itself cannot overflow. The high bound must fit
            // an int: low bound 1 with 3 items gives 3, and an empty array gives one less than its
            // low bound.
            if (qint64(array.LowBound) + array.Items.size() - 1 > std::numeric_limits<int>::max())
                Fail(QStringLiteral("a variant array's bounds are out of range"));
            return QVariant::fromValue(array);
        }
        Fail(QStringLiteral("a value with the unknown tag %1").arg(tag));
    }

    QCborStreamReader FReader;
    qint64 FSize;
};

} // namespace RemoteCbor
