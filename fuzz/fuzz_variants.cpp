// Variant conversions on values of every kind a data packet, a parameter or a late-bound call can
// carry: each conversion either gives a value or raises the platform's conversion error; nothing
// else may happen (a crash, another exception, undefined behaviour in a cast).
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QDateTime>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Lists can form at depths 0, 1 and 2, and at depth 3 the default case gives an invalid variant
// instead. With four items a level, that bounds a value at 64 innermost items.
QVariant MakeValue(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange<int>(0, 12)) {
    case 0:
        return Unassigned();
    case 1:
        return Null();
    case 2:
        return in.ConsumeIntegral<int>();
    case 3:
        return in.ConsumeIntegral<qint64>();
    case 4:
        return in.ConsumeIntegral<quint64>();
    case 5:
        return in.ConsumeFloatingPoint<double>();
    case 6:
        return in.ConsumeBool();
    case 7:
        return QString::fromUtf8(in.ConsumeRandomLengthString(64));
    case 8:
        return QDateTime::fromMSecsSinceEpoch(in.ConsumeIntegral<qint64>() % (qint64(400) * 365 * 86400000));
    case 9:
        return QByteArray::fromStdString(in.ConsumeRandomLengthString(32));
    case 10:
        return QVariant(QMetaType::fromType<int>()); // a typed null, as a null cell reads
    default: {
        if (depth > 2)
            return {};
        QVariantList items;
        const int n = in.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < n; ++i)
            items << MakeValue(in, depth + 1);
        // The same items leave either as a plain list or through VarArrayOf, so the conversions
        // meet both forms.
        return in.ConsumeBool() ? QVariant(items) : VarArrayOf(items);
    }
    }
}

// Each call gets its own guard, so a refused conversion does not keep the next from running.
// Catching Exception alone is the test itself: any other exception escapes and stops the fuzzer.
template <class F> void Guarded(F f) {
    try {
        f();
    } catch (const Exception&) {
        // a refused conversion is an answer
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    QVariant v = MakeValue(in, 0);
    Guarded([&] { VarToInt(v); });
    Guarded([&] { VarToDouble(v); });
    Guarded([&] { VarToStr(v); });
    Guarded([&] { VarToDateTime(v); });
    Guarded([&] { VarTypeAsText(v); });
    // The last entry is an invalid QMetaType, which asks VarAsType for a target that is no type.
    static const QMetaType targets[] = {QMetaType::fromType<int>(),       QMetaType::fromType<short>(),
                                        QMetaType::fromType<uchar>(),     QMetaType::fromType<uint>(),
                                        QMetaType::fromType<qint64>(),    QMetaType::fromType<quint64>(),
                                        QMetaType::fromType<double>(),    QMetaType::fromType<float>(),
                                        QMetaType::fromType<bool>(),      QMetaType::fromType<QString>(),
                                        QMetaType::fromType<QDateTime>(), QMetaType::fromType<QByteArray>(),
                                        QMetaType::fromType<TVarArray>(), QMetaType()};
    for (const QMetaType& t : targets)
        Guarded([&] { VarAsType(v, t); });

    const int low = in.ConsumeIntegralInRange<int>(-1000, 1000);
    // The upper bound may fall below the lower one: low 10 with a draw of -3 gives high 7.
    const int high = low + in.ConsumeIntegralInRange<int>(-3, 64);
    Guarded([&] {
        QVariant array = VarArrayCreate(low, high);
        // Reaches two places past either bound. The -3 above matters here: low 10 and high 7 still
        // give the valid range 8 to 9, whereas a draw of -5 would put the minimum above the
        // maximum, on which FuzzedDataProvider aborts.
        const int index = in.ConsumeIntegralInRange<int>(low - 2, high + 2);
        VarArrayPut(array, v, index);
        VarArrayGet(array, index);
        VarArrayLowBound(array);
        VarArrayHighBound(array);
    });
    // Here v can be of any kind, not just an array, and the index any int.
    Guarded([&] { VarArrayGet(v, in.ConsumeIntegral<int>()); });
    return 0;
}
