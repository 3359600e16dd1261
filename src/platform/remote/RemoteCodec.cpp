#include "remote/RemoteCodec.h"

#include "rtl/Variants.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDateTime>
#include <cmath>
#include <limits>

namespace {

constexpr quint64 kVarArrayTag = 40100; // a platform variant array with its low bound
constexpr int kMaxDepth = 16;           // nested arrays in one value

// ---- writing ----

class TOut {
public:
    TOut() : FWriter(&FBytes) {}
    QByteArray Take() { return std::move(FBytes); }

    void Array(qsizetype n) { FWriter.startArray(quint64(n)); }
    void End() { FWriter.endArray(); }
    void Text(const QString& s) { FWriter.append(QStringView(s)); }
    void Int(qint64 n) { FWriter.append(n); }
    void Bool(bool b) { FWriter.append(b); }
    void Bytes(const QByteArray& b) { FWriter.append(b); }

    void Value(const QVariant& v, int depth = 0) {
        if (depth > kMaxDepth)
            throw ERemoteFormatError(QStringLiteral("A value nests arrays more than %1 deep").arg(kMaxDepth));
        if (!v.isValid())
            return FWriter.append(QCborSimpleType::Undefined);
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
            if (!dt.isValid())
                return FWriter.append(nullptr);
            FWriter.append(QCborKnownTags::UnixTime_t);
            const qint64 ms = dt.toMSecsSinceEpoch();
            if (ms % 1000 == 0)
                return FWriter.append(ms / 1000);
            return FWriter.append(double(ms) / 1000.0);
        }
        case QMetaType::QDate:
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
        if (v.metaType() == QMetaType::fromType<TVarArray>()) {
            const auto array = v.value<TVarArray>();
            FWriter.append(QCborTag(kVarArrayTag));
            Array(2);
            Int(array.LowBound);
            Array(array.Items.size());
            for (const auto& item : array.Items)
                Value(item, depth + 1);
            End();
            return End();
        }
        throw ERemoteFormatError(QStringLiteral("A value of type %1 cannot be sent to the server")
                                     .arg(QString::fromLatin1(v.typeName())));
    }

    void Values(const TRowData& row) {
        Array(qsizetype(row.size()));
        for (const auto& v : row)
            Value(v);
        End();
    }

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
        const qsizetype n =
            FReader.isLengthKnown() ? qsizetype(std::min<quint64>(FReader.length(), quint64(1) << 40)) : -1;
        if (!FReader.enterContainer())
            Check("an array");
        return n;
    }
    // Enters an array of exactly n items.
    void Array(qsizetype n, const char* what) {
        if (Array() != n)
            Fail(QStringLiteral("%1 must have %2 items").arg(QLatin1String(what)).arg(n));
    }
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
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = FReader.readByteArray();
        }
        if (chunk.status == QCborStreamReader::Error)
            Check("bytes");
        return out;
    }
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

    QVariant Value(int depth = 0) {
        Check("a value");
        if (depth > kMaxDepth)
            Fail(QStringLiteral("a value nests arrays more than %1 deep").arg(kMaxDepth));
        switch (FReader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger: {
            const qint64 n = Int(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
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
            f.DataType = TFieldType(Int(int(TFieldType::ftUnknown), int(TFieldType::ftBlob)));
            f.Size = int(Int(0, std::numeric_limits<int>::max()));
            f.Required = Bool();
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
            End();
            End();
            if (qint64(array.LowBound) + array.Items.size() - 1 > std::numeric_limits<int>::max())
                Fail(QStringLiteral("a variant array's bounds are out of range"));
            return QVariant::fromValue(array);
        }
        Fail(QStringLiteral("a value with the unknown tag %1").arg(tag));
    }

    QCborStreamReader FReader;
    qint64 FSize;
};

template <class F> void Read(const QByteArray& data, qsizetype items, const char* what, F&& body) {
    TIn in(data);
    in.Array(items, what);
    body(in);
    in.End();
    in.Finish();
}

} // namespace

namespace RemoteCodec {

QByteArray Encode(const TLoginRequest& v) {
    TOut out;
    out.Array(2);
    out.Text(v.User);
    out.Text(v.Password);
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TLoginRequest& v) {
    Read(data, 2, "a login", [&](TIn& in) {
        v.User = in.Text();
        v.Password = in.Text();
    });
}

QByteArray Encode(const TLoginAnswer& v) {
    TOut out;
    out.Array(4);
    out.Bytes(v.Secret);
    out.Text(v.Result.CodiUsua);
    out.Text(v.Result.TipoUsuario);
    out.Text(v.Result.CodiEmpr);
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TLoginAnswer& v) {
    Read(data, 4, "a login's answer", [&](TIn& in) {
        v.Secret = in.Bytes();
        v.Result.CodiUsua = in.Text();
        v.Result.TipoUsuario = in.Text();
        v.Result.CodiEmpr = in.Text();
    });
}

QByteArray Encode(const std::vector<TCompanyItem>& v) {
    TOut out;
    out.Array(qsizetype(v.size()));
    for (const auto& c : v) {
        out.Array(2);
        out.Int(c.Code);
        out.Text(c.Name);
        out.End();
    }
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, std::vector<TCompanyItem>& v) {
    TIn in(data);
    in.Array();
    while (in.More()) {
        TCompanyItem c;
        in.Array(2, "a company");
        c.Code = int(in.Int());
        c.Name = in.Text();
        in.End();
        v.push_back(std::move(c));
    }
    in.End();
    in.Finish();
}

QByteArray Encode(const TRecordsRequest& v) {
    TOut out;
    out.Array(5);
    out.Text(v.ProviderName);
    out.Text(v.CommandText);
    out.Int(v.Company);
    out.Array(qsizetype(v.Params.size()));
    for (const auto& p : v.Params) {
        out.Array(3);
        out.Text(p.Name);
        out.Int(int(p.DataType));
        out.Value(p.Value);
        out.End();
    }
    out.End();
    out.Array(qsizetype(v.Criteria.size()));
    for (const auto& c : v.Criteria) {
        out.Array(2);
        out.Text(c.Column);
        out.Value(c.Value);
        out.End();
    }
    out.End();
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TRecordsRequest& v) {
    Read(data, 5, "a request for records", [&](TIn& in) {
        v.ProviderName = in.Text();
        v.CommandText = in.Text();
        v.Company = int(in.Int());
        in.Array();
        while (in.More()) {
            TParamData p;
            in.Array(3, "a parameter");
            p.Name = in.Text();
            p.DataType = TFieldType(in.Int(int(TFieldType::ftUnknown), int(TFieldType::ftBlob)));
            p.Value = in.Value();
            in.End();
            v.Params.push_back(std::move(p));
        }
        in.End();
        in.Array();
        while (in.More()) {
            TCriterion c;
            in.Array(2, "a criterion");
            c.Column = in.Text();
            c.Value = in.Value();
            in.End();
            v.Criteria.push_back(std::move(c));
        }
        in.End();
    });
}

QByteArray Encode(const TDataPacket& v) {
    TOut out;
    out.Array(2);
    out.Fields(v.Fields);
    out.Array(qsizetype(v.Rows.size()));
    for (const auto& row : v.Rows)
        out.Values(row);
    out.End();
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TDataPacket& v) {
    Read(data, 2, "a data packet", [&](TIn& in) {
        v.Fields = in.Fields();
        in.Array();
        while (in.More()) {
            v.Rows.push_back(in.Values());
            if (v.Rows.back().size() != v.Fields.size())
                in.Fail(QStringLiteral("a row has %1 values for %2 columns")
                            .arg(v.Rows.back().size())
                            .arg(v.Fields.size()));
        }
        in.End();
    });
}

QByteArray Encode(const TApplyRequest& v) {
    TOut out;
    out.Array(5);
    out.Text(v.ProviderName);
    out.Int(v.Company);
    out.Int(v.MaxErrors);
    out.Fields(v.Delta.Fields);
    out.Array(qsizetype(v.Delta.Rows.size()));
    for (const auto& row : v.Delta.Rows) {
        out.Array(3);
        out.Int(int(row.UpdateKind));
        out.Values(row.OldValues);
        out.Values(row.NewValues);
        out.End();
    }
    out.End();
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TApplyRequest& v) {
    Read(data, 5, "a change to apply", [&](TIn& in) {
        v.ProviderName = in.Text();
        v.Company = int(in.Int());
        v.MaxErrors = int(in.Int());
        v.Delta.Fields = in.Fields();
        in.Array();
        while (in.More()) {
            TDeltaRow row;
            in.Array(3, "a changed row");
            row.UpdateKind = TUpdateKind(in.Int(int(TUpdateKind::ukModify), int(TUpdateKind::ukDelete)));
            row.OldValues = in.Values();
            row.NewValues = in.Values();
            in.End();
            v.Delta.Rows.push_back(std::move(row));
        }
        in.End();
    });
}

QByteArray Encode(const TApplyResult& v) {
    TOut out;
    out.Array(2);
    out.Int(v.ErrorCount);
    out.Array(qsizetype(v.Errors.size()));
    for (const auto& e : v.Errors) {
        out.Array(4);
        out.Int(e.RowIndex);
        out.Text(e.Message);
        out.Int(int(e.Kind));
        out.Text(e.Column);
        out.End();
    }
    out.End();
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TApplyResult& v) {
    Read(data, 2, "the result of an apply", [&](TIn& in) {
        v.ErrorCount = int(in.Int(0, std::numeric_limits<int>::max()));
        in.Array();
        while (in.More()) {
            TUpdateError e;
            in.Array(4, "a row's error");
            e.RowIndex = int(in.Int(-1, std::numeric_limits<int>::max()));
            e.Message = in.Text();
            e.Kind = TUpdateErrorKind(in.Int(int(TUpdateErrorKind::Other), int(TUpdateErrorKind::Required)));
            e.Column = in.Text();
            in.End();
            v.Errors.push_back(std::move(e));
        }
        in.End();
    });
}

QByteArray Encode(const TCallRequest& v) {
    TOut out;
    out.Array(2);
    out.Text(v.Method);
    out.Value(QVariant(v.Args));
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TCallRequest& v) {
    Read(data, 2, "a method call", [&](TIn& in) {
        v.Method = in.Text();
        in.Array();
        while (in.More())
            v.Args << in.Value(1);
        in.End();
    });
}

QByteArray Encode(const QVariantList& callArgs) {
    TOut out;
    out.Value(QVariant(callArgs));
    return out.Take();
}

void Decode(const QByteArray& data, QVariantList& callArgs) {
    TIn in(data);
    in.Array();
    while (in.More())
        callArgs << in.Value(1);
    in.End();
    in.Finish();
}

QByteArray Encode(const TRemoteError& v) {
    TOut out;
    out.Array(2);
    out.Text(v.Database ? QStringLiteral("database") : QStringLiteral("server"));
    out.Text(v.Message);
    out.End();
    return out.Take();
}

void Decode(const QByteArray& data, TRemoteError& v) {
    Read(data, 2, "an error", [&](TIn& in) {
        v.Database = in.Text() == QLatin1String("database");
        v.Message = in.Text();
    });
}

} // namespace RemoteCodec
