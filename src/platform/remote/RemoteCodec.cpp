/*
 * Turns requests and answers of the remote protocol into CBOR messages and back, one Encode and
 * Decode pair per message type. Encode writes the members by position through a TOut, and Decode
 * takes them from a TIn in the same order, so both halves of a pair must change together. Lists
 * nest as arrays inside the message. Decoded lists are appended to the target, so it should arrive
 * empty, as the Decoded template hands it over. When decoding throws midway, the target keeps
 * whatever was read before that point.
 */
#include "remote/RemoteCodec.h"

#include "remote/RemoteCbor.h"

namespace {

using RemoteCbor::TIn;
using RemoteCbor::TOut;

// Frames a message with a fixed number of positions: opens the outer array, lets body read the
// positions, then closes the array and the input. The body must consume exactly the given number
// of items and close each inner array it opens, otherwise End is called at the wrong place.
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
    // The nested Result is flattened: its three texts follow the secret directly, giving four
    // positions. The secret goes first although the struct declares it last.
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
    // The length is announced before the items, so it must equal the number written before End. A
    // single company 1 named "A" becomes [[1, "A"]], and an empty list becomes [].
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
    // The outer array has no fixed length, so Read does not fit here; the loop runs until More
    // finds no further item. Each company is still held to exactly two positions.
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
    // Params and Criteria each fill one position however many entries they hold. A request with
    // one parameter and no criteria is [provider, command, company, [[name, type, value]], []].
    out.Array(5);
    out.Text(v.ProviderName);
    out.Text(v.CommandText);
    out.Int(v.Company);
    out.Array(qsizetype(v.Params.size()));
    for (const auto& p : v.Params) {
        out.Array(3);
        out.Text(p.Name);
        // The type travels as the enumerator's number, so renumbering TFieldType changes the
        // meaning of messages between programs built from different sources.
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
            // The bounds keep the cast within the ftUnknown to ftBlob range. A type numbered
            // beyond ftBlob would need the upper bound moved.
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
    // The columns precede the rows because the decoder needs their number to check each row as it
    // arrives.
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
            // Cells are matched to columns by position alone, so a row of another width cannot be
            // assigned to them. With three columns, a row of two values fails with "a row has 2
            // values for 3 columns".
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
    // The delta gets no array of its own; its columns and rows are positions four and five of the
    // request. Company comes before MaxErrors here, the reverse of the struct.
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
        // Read without bounds because -1 is a meaningful value: any number of errors is accepted.
        v.MaxErrors = int(in.Int());
        v.Delta.Fields = in.Fields();
        in.Array();
        while (in.More()) {
            TDeltaRow row;
            in.Array(3, "a changed row");
            // The bounds rest on ukModify and ukDelete being the lowest and highest kinds; one
            // added outside them would be out of range here.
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
    // The count is sent separately and is not derived from the length of Errors.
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
            // The lower bound is -1, the default RowIndex of a TUpdateError, so an error that
            // names no row still passes.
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
    // Wrapping the arguments in a QVariant writes them as one array value, which the decoder opens
    // itself and reads item by item.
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

// The message is the argument list itself, without the method name or the enclosing pair used for
// a TCallRequest.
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
        // Only the exact word "database" sets the flag. "server", or any other word, decodes as
        // false and so stands for EServerError.
        v.Database = in.Text() == QLatin1String("database");
        v.Message = in.Text();
    });
}

} // namespace RemoteCodec
