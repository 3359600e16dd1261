// Requests and deltas as a hostile client of company 2 could send them, decoded from the fuzzer's
// bytes into the structures the transports hand to the server: reads with any parameters from any
// provider, applies of any delta (columns named twice, unknown update kinds, values of any shape),
// the late-bound call. Each either answers or raises the platform's error; afterwards the server
// still answers, and nothing a company-2 user may not touch has changed.
#include "FuzzServer.h"

#include "rtl/Variants.h"

#include <QDateTime>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

using namespace knmconbp;

namespace {

// LLVMFuzzerInitialize sets this once, and the inputs of a run then share that one server. What an
// input stores stays for the next, so changes are judged against a digest taken when each input
// starts, not against a fixed one.
fuzz::TFuzzServer* gServer = nullptr;

// The first provider comes back in lower case near the end, so the lookup also meets a name that
// differs in case alone; cod_empr does the same for the names below.
const char* const kProviders[] = {"DtsPNmConbp", "DtsPNmContr",   "DtsPEmpleado", "DtsPConsecutivo",
                                  "DtsPNmTipce", "DtsPTipce",     "DtsGnEmpre",   "DtsKNotas",
                                  "dtspnmconbp", "NoSuchProvider"};
const char* const kNames[] = {
    "COD_EMPR", "COD_EMPL",     "NRO_CONT",  "OPC_CERT",     "RMT_BOPE", "FEC_EXPE",  "ACT_USUA", "ACT_HORA",
    "ACT_ESTA", "CAS_CONT",     "COD_TICE",  "SEC_CERT",     "NUM_SECU", "DES_TICE",  "COD_USUA", "NOM_FORM",
    "NOM_CAMP", "VAL_LLAV",     "TXT_NOTA",  "PCODEMPR",     "PCODEMPL", "PNROCONT",  "PCODTICE", "POPCCERT",
    "PRMTBOPE", "PSM_COD_EMPR", "KSRV_USER", "KSRV_COMPANY", "cod_empr", "P_COD_EMPR"};

// N is deduced from the array and the drawn range includes both ends, so the last index is N - 1
// and a table can grow without a change here.
template <class T, size_t N> const T& Pick(FuzzedDataProvider& in, const T (&items)[N]) {
    return items[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

QString Name(FuzzedDataProvider& in) {
    // One value in eight leads to free text of at most 12 bytes, the other seven to a known name.
    // Once the input is used up a range draw gives its minimum, so the name is then empty.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
        return QString::fromUtf8(in.ConsumeRandomLengthString(12));
    return QString::fromLatin1(Pick(in, kNames));
}

// A used-up input draws 0 here and gives an invalid variant. The depth limit ends the recursion:
// lists can form at depths 0 and 1 but not at 2, so with three items a level one value holds at
// most nine innermost ones.
QVariant Value(FuzzedDataProvider& in, int depth = 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
        return {};
    case 1:
        return in.ConsumeIntegralInRange<int>(-3, 4); // companies and small codes
    case 2:
        return in.ConsumeIntegral<int>();
    case 3:
        return in.ConsumeIntegral<qint64>();
    case 4:
        return in.ConsumeFloatingPoint<double>();
    case 5:
        return QString::fromUtf8(in.ConsumeRandomLengthString(16));
    case 6:
        return fuzz::kUser;
    case 7:
        return QStringLiteral("DEMO");
    case 8:
        // The remainder keeps the sign of the drawn number, so dates fall up to about 300 years
        // either side of 1970. Starting the product with a qint64 matters, because it is far
        // beyond the range of int.
        return QDateTime::fromMSecsSinceEpoch(in.ConsumeIntegral<qint64>() % (qint64(300) * 365 * 86400000));
    case 9:
        return QByteArray::fromStdString(in.ConsumeRandomLengthString(16));
    case 10:
        return in.ConsumeBool();
    default: {
        if (depth > 1)
            return {};
        QVariantList items;
        for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
            items << Value(in, depth + 1);
        if (in.ConsumeBool())
            return items;
        // The same items under their positions as keys: a list of a and b becomes "0" for a and
        // "1" for b.
        QVariantMap map;
        for (int i = 0; i < items.size(); ++i)
            map.insert(QString::number(i), items[i]);
        return map;
    }
    }
}

TRowData Row(FuzzedDataProvider& in, size_t columns) {
    TRowData row;
    // The length is drawn apart from the field count, so a row may be empty, short, exact or one
    // too long: two fields give zero to three values.
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, columns + 1);
    for (size_t i = 0; i < n; ++i)
        row.push_back(Value(in));
    return row;
}

TFieldType Type(FuzzedDataProvider& in) {
    static const TFieldType types[] = {TFieldType::ftUnknown,  TFieldType::ftString,  TFieldType::ftFixedChar,
                                       TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftFloat,
                                       TFieldType::ftDateTime, TFieldType::ftBlob};
    return Pick(in, types);
}

void Read(FuzzedDataProvider& in) {
    TRecordsRequest r;
    r.ProviderName = QString::fromLatin1(Pick(in, kProviders));
    r.Company = in.ConsumeIntegralInRange<int>(-1, 4);
    // Name, type and value are independent draws, so a parameter can repeat or hold a value that
    // does not fit its type. Braces evaluate them from left to right, which keeps a saved input
    // giving the same request.
    for (int i = in.ConsumeIntegralInRange<int>(0, 4); i > 0; --i)
        r.Params.push_back({Name(in), Type(in), Value(in)});
    gServer->Server().GetRecords(r);
}

void Apply(FuzzedDataProvider& in) {
    TApplyRequest r;
    r.ProviderName = QString::fromLatin1(Pick(in, kProviders));
    r.Company = in.ConsumeIntegralInRange<int>(-1, 4);
    r.MaxErrors = in.ConsumeIntegralInRange<int>(-1, 2);
    // The fields have to be complete before the rows are drawn, as Row takes its greatest length
    // from their number.
    for (int i = in.ConsumeIntegralInRange<int>(0, 10); i > 0; --i) {
        TFieldDefData f;
        f.Name = Name(in);
        f.DataType = Type(in);
        r.Delta.Fields.push_back(f);
    }
    for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) {
        TDeltaRow row;
        // Any number a transport could decode, not only the three kinds there are.
        row.UpdateKind = static_cast<TUpdateKind>(in.ConsumeIntegralInRange<int>(-1, 100));
        row.OldValues = Row(in, r.Delta.Fields.size());
        row.NewValues = Row(in, r.Delta.Fields.size());
        r.Delta.Rows.push_back(std::move(row));
    }
    gServer->Server().ApplyUpdates(r);
}

void Call(FuzzedDataProvider& in) {
    QVariantList args;
    for (int i = in.ConsumeIntegralInRange<int>(0, 6); i > 0; --i)
        args << Value(in);
    gServer->Server().Call(in.ConsumeBool() ? QStringLiteral("BuscarPathProgramaArreglo")
                                            : QString::fromUtf8(in.ConsumeRandomLengthString(24)),
                           args);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Built on the first call and kept until the process exits, so the pointer stays valid for
    // each input.
    static fuzz::TFuzzServer server;
    gServer = &server;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString before = gServer->Digest();
    // Several operations per input let a later one meet what an earlier one left behind; the loop
    // stops early when the bytes run out.
    for (int step = 0; step < 4 && in.remaining_bytes() > 0; ++step) {
        // The try sits inside the loop so that one refused step does not cancel those after it. An
        // exception not derived from Exception passes through and ends the run as a failure.
        try {
            switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                Read(in);
                break;
            case 1:
                Apply(in);
                break;
            default:
                Call(in);
                break;
            }
        } catch (const Exception&) {
            // a refusal is an answer
        }
    }
    // Still alive, and still answering with the user's own company.
    try {
        TRecordsRequest probe;
        probe.ProviderName = QStringLiteral("DtsGnEmpre");
        // The company goes in as a parameter here, while the request's own Company field keeps its
        // default.
        probe.Params.push_back({QStringLiteral("PSM_COD_EMPR"), TFieldType::ftSmallint, 2});
        // Exactly one row is expected, so a missing company and a duplicated one both count as
        // failures.
        if (gServer->Server().GetRecords(probe).Rows.size() != 1)
            fuzz::TFuzzServer::Die("company 2 no longer reads back");
    } catch (const Exception& e) {
        std::fprintf(stderr, "after the input the server refuses a plain read: %s\n", e.what());
        std::abort();
    }
    // Taken after the probe, so a change made by that plain read would show up as well.
    const QString after = gServer->Digest();
    if (after != before) {
        std::fprintf(stderr, "a company-2 user changed what is not theirs:\n  before %s\n  after  %s\n",
                     before.toUtf8().constData(), after.toUtf8().constData());
        std::abort();
    }
    return 0;
}
