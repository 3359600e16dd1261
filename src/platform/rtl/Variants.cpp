#include "Variants.h"
#include "PlatformTexts.h"

#include "SysUtils.h"
#include "TextUtils.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

// The conversions list these kinds case by case, so a new one has to be considered in each switch.
enum class TKind { Empty, Null, Bool, Signed, Unsigned, Float, String, Date, Array, Other };

// Compared as a type rather than in the switches: the id of a registered type is known only at run
// time and cannot be a case label.
const QMetaType kArrayType = QMetaType::fromType<TVarArray>();

// Validity is tested first because Qt reports an invalid variant as null too, and the two are
// treated differently: Empty converts to 0, Null raises. A typed variant without a value, such as
// QVariant(QMetaType::fromType<int>()), counts as Null whatever its type.
TKind KindOf(const QVariant& v) {
    if (!v.isValid())
        return TKind::Empty;
    if (v.isNull())
        return TKind::Null;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return TKind::Bool;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return TKind::Signed;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return TKind::Unsigned;
    case QMetaType::Float:
    case QMetaType::Double:
        return TKind::Float;
    case QMetaType::QString:
    case QMetaType::QChar:
        return TKind::String;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TKind::Date;
    case QMetaType::QVariantList:
        return TKind::Array;
    default:
        return v.metaType() == kArrayType ? TKind::Array : TKind::Other;
    }
}

// Gives the type names used in cast errors. Several Qt types share one name, and a type without an
// entry keeps the name Qt has for it.
QString TypeName(QMetaType type) {
    switch (type.id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("Empty");
    case QMetaType::Nullptr:
        return QStringLiteral("Null");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::Char:
    case QMetaType::SChar:
        return QStringLiteral("ShortInt");
    case QMetaType::UChar:
        return QStringLiteral("Byte");
    case QMetaType::Short:
        return QStringLiteral("Smallint");
    case QMetaType::UShort:
        return QStringLiteral("Word");
    case QMetaType::Int:
        return QStringLiteral("Integer");
    case QMetaType::UInt:
        return QStringLiteral("LongWord");
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QStringLiteral("Int64");
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QStringLiteral("UInt64");
    case QMetaType::Float:
        return QStringLiteral("Single");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::QString:
    case QMetaType::QChar:
        return QStringLiteral("String");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return QStringLiteral("Date");
    case QMetaType::QVariantList:
        return QStringLiteral("Array Variant");
    default:
        return type == kArrayType ? QStringLiteral("Array Variant") : QString::fromLatin1(type.name());
    }
}

// Being noreturn, it can end a conversion function after its switch: a case that finds no value
// breaks out and lands here.
[[noreturn]] void CastError(const QVariant& v, QMetaType target) {
    throw EVariantTypeCastError(
        KTr("Could not convert variant of type (%1) into type (%2)").arg(VarTypeAsText(v), TypeName(target)));
}

// A conversion the rules here do not cover: Qt's own, or the cast error.
QVariant QtConversion(const QVariant& v, QMetaType target) {
    // Works on a copy because convert() alters the variant even when it fails, and the error must
    // still name the original type. canConvert only tells that the two types have a conversion;
    // convert tells whether this value went through.
    QVariant converted = v;
    if (v.canConvert(target) && converted.convert(target))
        return converted;
    CastError(v, target);
}

// The runtime's date-time value: whole days since 1899-12-30, the time of day as the fraction. A
// negative value counts the days back but keeps its fraction forward: -1.25 is 1899-12-29 06:00.
const QDate kDateEpoch(1899, 12, 30);
constexpr double kMSecsPerDay = 86400000.0;
constexpr double kMaxDateValue = 2958466.0; // past 9999-12-31

std::optional<QDateTime> DateFromValue(double value) {
    // The finite test is needed on its own, since NaN would pass the comparison. The limit also
    // keeps the casts to integers below in range.
    if (!std::isfinite(value) || std::fabs(value) >= kMaxDateValue)
        return std::nullopt;
    double days = std::trunc(value);
    auto msecs = static_cast<qint64>(std::llround(std::fabs(value - days) * kMSecsPerDay));
    // Rounding can reach a full day, which QTime cannot hold: 1.9999999999 rounds to 86400000 ms
    // and becomes day 2 at 00:00. Adding 1 is right for negative values too, as the time of day
    // runs forward there: -1.9999999999 becomes day 0.
    if (msecs >= static_cast<qint64>(kMSecsPerDay)) {
        msecs = 0;
        days += 1;
    }
    return QDateTime(kDateEpoch.addDays(static_cast<qint64>(days)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

// The inverse of DateFromValue. Before the epoch the fraction is subtracted: 1899-12-29 06:00 is
// day -1 with 0.25, giving -1.25, where adding would give -0.75.
std::optional<double> ValueFromDate(const QDateTime& dt) {
    if (!dt.isValid())
        return std::nullopt;
    const auto days = static_cast<double>(kDateEpoch.daysTo(dt.date()));
    const double fraction = dt.time().msecsSinceStartOfDay() / kMSecsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

// Expects a value of kind Date. A time alone is put on the epoch day, so its number is just the
// fraction: 06:00 gives 0.25.
QDateTime DateOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        // startOfDay gives the first moment that exists on that day, so a day whose midnight is
        // skipped by a clock change still gives a valid date-time.
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        return QDateTime(kDateEpoch, v.toTime());
    default:
        return v.toDateTime();
    }
}

std::optional<double> NumberFromText(const QString& text) {
    const QString t = Trim(text);
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    // Reached by the prefixed hexadecimal forms: "$10" is no floating point text, but gives 16.
    if (const auto i = TryStrToInt(t))
        return *i;
    return std::nullopt;
}

// fromString needs the whole text to fit a format, so each precision has its own: "2024-03-05
// 10:30" fails the first two and fits the third. A date alone gives midnight.
std::optional<QDateTime> DateFromText(const QString& text) {
    const QString t = Trim(text);
    for (const auto* format : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm",
                               "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

// target does not change the result of the rules here; it names the type in the cast error and is
// what QtConversion converts to.
double ToDouble(const QVariant& v, QMetaType target) {
    switch (KindOf(v)) {
    case TKind::Empty:
        return 0;
    case TKind::Bool:
        // True counts as -1, where Qt would give 1. ToInt64 sends booleans here, so VarToInt(true)
        // is -1 as well.
        return v.toBool() ? -1 : 0;
    case TKind::Signed:
    case TKind::Unsigned:
    case TKind::Float:
        return v.toDouble();
    case TKind::String:
        if (const auto d = NumberFromText(v.toString()))
            return *d;
        break;
    case TKind::Date:
        if (const auto d = ValueFromDate(DateOf(v)))
            return *d;
        break;
    case TKind::Other:
        return QtConversion(v, target).toDouble();
    case TKind::Null:
    case TKind::Array:
        break;
    }
    CastError(v, target);
}

qint64 ToInt64(const QVariant& v, QMetaType target) {
    switch (KindOf(v)) {
    case TKind::Signed:
        return v.toLongLong();
    case TKind::Unsigned:
        // A larger unsigned value would turn negative in qint64, so it ends in the cast error.
        if (v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return v.toLongLong();
        break;
    case TKind::String:
        // The strict integer form first, so that hexadecimal keeps its 32-bit pattern.
        if (const auto i = TryStrToInt(Trim(v.toString())))
            return *i;
        // Text that is no 32-bit integer is tried as a number: "2.5" gives 2, "3.5" gives 4, and
        // "3000000000" gets through this way too.
        [[fallthrough]];
    case TKind::Empty:
    case TKind::Null:
    case TKind::Bool:
    case TKind::Float:
    case TKind::Date:
    case TKind::Array: {
        // Rounds half to even, the default rounding mode.
        const double d = std::nearbyint(ToDouble(v, target));
        // The bounds are -2^63 and 2^63. The upper one is excluded because 2^63 does not fit
        // qint64, and the largest qint64 has no exact double to compare with.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
        break;
    }
    case TKind::Other:
        return QtConversion(v, target).toLongLong();
    }
    CastError(v, target);
}

// The range is checked on the 64-bit value, before a caller narrows it: 300 asked for as a Byte
// raises instead of becoming 44.
qint64 ToIntegral(const QVariant& v, QMetaType target, qint64 low, qint64 high) {
    const qint64 value = ToInt64(v, target);
    if (value < low || value > high)
        CastError(v, target);
    return value;
}

struct TRange {
    qint64 Low;
    qint64 High;
};

// An empty result tells VarAsType that the type is not one of these. Int is absent because
// VarAsType has dealt with it before asking.
std::optional<TRange> IntegralRange(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
        return TRange{-128, 127};
    case QMetaType::UChar:
        return TRange{0, 255};
    case QMetaType::Short:
        return TRange{-32768, 32767};
    case QMetaType::UShort:
        return TRange{0, 65535};
    case QMetaType::UInt:
        return TRange{0, 4294967295};
    case QMetaType::Long:
    case QMetaType::LongLong:
        return TRange{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The value travels as qint64, so that type's maximum is the upper limit here.
        return TRange{0, std::numeric_limits<qint64>::max()};
    default:
        return std::nullopt;
    }
}

bool ToBool(const QVariant& v) {
    const QMetaType target = QMetaType::fromType<bool>();
    switch (KindOf(v)) {
    case TKind::Empty:
        return false;
    case TKind::Bool:
        return v.toBool();
    case TKind::String: {
        const QString t = Trim(v.toString());
        if (t.compare(u"True", Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(u"False", Qt::CaseInsensitive) == 0)
            return false;
        return ToDouble(v, target) != 0;
    }
    case TKind::Other:
        return QtConversion(v, target).toBool();
    default:
        return ToDouble(v, target) != 0;
    }
}

QString DateToText(const QDateTime& dt) {
    if (!dt.isValid())
        return QString();
    // A date-time at exactly midnight is written as a date alone; otherwise the time follows,
    // without its milliseconds.
    if (dt.time().msecsSinceStartOfDay() == 0)
        return dt.date().toString(u"yyyy-MM-dd");
    return dt.toString(u"yyyy-MM-dd hh:mm:ss");
}

// The bounds and items of an array variant; TItems is QVariantList or const QVariantList.
template <typename TItems> struct TArrayRef {
    int LowBound;
    // Points into the variant's own storage, so it holds only while that variant lives and keeps
    // its value.
    TItems* Items;
};

// Taken from a non-const variant, the items can be written (and the variant detaches first).
template <typename TVariant> auto ArrayOf(TVariant& v) {
    // Constness decides which data() is called: on a const variant it leaves shared storage alone,
    // so reading an array does not copy it.
    constexpr bool kConst = std::is_const_v<TVariant>;
    using TItems = std::conditional_t<kConst, const QVariantList, QVariantList>;
    using TArray = std::conditional_t<kConst, const TVarArray, TVarArray>;
    if (v.metaType() == kArrayType) {
        auto* array = static_cast<TArray*>(v.data());
        return TArrayRef<TItems>{array->LowBound, &array->Items};
    }
    // A plain list counts as an array that starts at 0.
    if (v.metaType().id() == QMetaType::QVariantList)
        return TArrayRef<TItems>{0, static_cast<TItems*>(v.data())};
    CastError(v, kArrayType);
}

// An empty array gives LowBound - 1, so Position finds no index valid for it.
template <typename TItems> int HighBoundOf(const TArrayRef<TItems>& a) {
    return static_cast<int>(a.LowBound + a.Items->size() - 1);
}

template <typename TItems> qsizetype Position(const TArrayRef<TItems>& a, int index) {
    if (index < a.LowBound || index > HighBoundOf(a)) {
        throw EVariantBadIndexError(QStringLiteral("Variant array index %1 out of bounds (%2 to %3)")
                                        .arg(index)
                                        .arg(a.LowBound)
                                        .arg(HighBoundOf(a)));
    }
    // With bounds 5 to 7, index 6 is position 1. Widening first keeps the difference from
    // overflowing when the low bound is far below zero.
    return qsizetype{index} - a.LowBound;
}

} // namespace

QVariant Unassigned() {
    return QVariant();
}
QVariant Null() {
    return QVariant::fromValue(nullptr);
}
bool VarIsEmpty(const QVariant& v) {
    return !v.isValid();
}
// True for an Unassigned value as well, as Qt counts an invalid variant as null. VarIsEmpty tells
// the two apart.
bool VarIsNull(const QVariant& v) {
    return v.isNull();
}

QString VarTypeAsText(const QVariant& v) {
    // A typed null is reported as Null rather than by its type, matching KindOf. The validity test
    // keeps Unassigned out, which is to read Empty.
    if (v.isValid() && v.isNull())
        return TypeName(QMetaType::fromType<std::nullptr_t>());
    return TypeName(v.metaType());
}

int VarToInt(const QVariant& v) {
    return static_cast<int>(ToIntegral(v, QMetaType::fromType<int>(), std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max()));
}

double VarToDouble(const QVariant& v) {
    return ToDouble(v, QMetaType::fromType<double>());
}

QString VarToStr(const QVariant& v) {
    switch (KindOf(v)) {
    case TKind::Empty:
    case TKind::Null:
        return QString();
    case TKind::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TKind::Signed:
    case TKind::Unsigned:
    case TKind::String:
        return v.toString();
    case TKind::Float:
        // The digits are those the type surely holds, which hides binary rounding: 0.1 + 0.2 as a
        // Double gives 0.3, where 17 digits would show 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', v.metaType().id() == QMetaType::Float ? 7 : 15);
    case TKind::Date:
        // Written without a date: DateOf would put it on the epoch day, which the value never had.
        if (v.metaType().id() == QMetaType::QTime)
            return v.toTime().toString(u"hh:mm:ss");
        return DateToText(DateOf(v));
    case TKind::Array:
        break;
    case TKind::Other:
        return QtConversion(v, QMetaType::fromType<QString>()).toString();
    }
    CastError(v, QMetaType::fromType<QString>());
}

QDateTime VarToDateTime(const QVariant& v) {
    std::optional<QDateTime> result;
    switch (KindOf(v)) {
    case TKind::Empty:
        // Day 0, which is 1899-12-30 at midnight.
        result = DateFromValue(0);
        break;
    case TKind::Date:
        result = DateOf(v);
        break;
    case TKind::String:
        // Only the date formats count here: text holding a number, such as "2.5", is refused.
        result = DateFromText(v.toString());
        break;
    case TKind::Bool:
    case TKind::Signed:
    case TKind::Unsigned:
    case TKind::Float:
        result = DateFromValue(v.toDouble());
        break;
    case TKind::Other:
        return QtConversion(v, QMetaType::fromType<QDateTime>()).toDateTime();
    case TKind::Null:
    case TKind::Array:
        break;
    }
    // No result means a null, an array, text in none of the formats or a number outside the date
    // range.
    if (!result)
        CastError(v, QMetaType::fromType<QDateTime>());
    return *result;
}

// The target decides first, even when v already has that type. Empty and Null as targets ignore v
// and cannot fail.
QVariant VarAsType(const QVariant& v, QMetaType type) {
    switch (type.id()) {
    case QMetaType::UnknownType:
        return Unassigned();
    case QMetaType::Nullptr:
        return Null();
    case QMetaType::Bool:
        return ToBool(v);
    case QMetaType::Int:
        return VarToInt(v);
    case QMetaType::Double:
        return VarToDouble(v);
    case QMetaType::Float:
        return static_cast<float>(ToDouble(v, type));
    case QMetaType::QString:
        // Unlike VarToStr, a null value has no text: the runtime raises here.
        if (KindOf(v) == TKind::Null)
            CastError(v, type);
        return VarToStr(v);
    case QMetaType::QDateTime:
        return VarToDateTime(v);
    case QMetaType::QDate:
        return VarToDateTime(v).date();
    case QMetaType::QTime:
        return VarToDateTime(v).time();
    default:
        break;
    }
    // Every other integral type is the 64-bit value checked against the type's own range.
    if (const auto range = IntegralRange(type)) {
        QVariant result = QVariant::fromValue(ToIntegral(v, type, range->Low, range->High));
        // Narrows from the 64-bit integer to the type asked for; the range check has already made
        // sure that the value fits.
        result.convert(type);
        return result;
    }
    // A type without a rule above needs no conversion to itself.
    if (v.metaType() == type)
        return v;
    // A TVarArray has returned just above, so this wraps a plain list, with low bound 0.
    if (type == kArrayType && VarIsArray(v)) {
        const auto a = ArrayOf(v);
        return QVariant::fromValue(TVarArray{a.LowBound, *a.Items});
    }
    return QtConversion(v, type);
}

QVariant VarArrayCreate(int lowBound, int highBound) {
    // Counted in 64 bits, since the full int range has 2^32 items. Bounds 1 to 0 give a count of 0
    // and a valid empty array; 1 to -1 gives -1 and raises.
    const qint64 count = qint64{highBound} - lowBound + 1;
    if (count < 0) {
        throw EVariantArrayCreateError(QStringLiteral("Could not create a variant array with bounds %1 to %2")
                                           .arg(lowBound)
                                           .arg(highBound));
    }
    // The items start as invalid variants, so each reads as Unassigned until it is put.
    TVarArray array{lowBound, QVariantList(static_cast<qsizetype>(count))};
    return QVariant::fromValue(std::move(array));
}

QVariant VarArrayOf(const QVariantList& values) {
    return QVariant::fromValue(TVarArray{0, values});
}

bool VarIsArray(const QVariant& v) {
    return KindOf(v) == TKind::Array;
}

int VarArrayLowBound(const QVariant& array) {
    return ArrayOf(array).LowBound;
}

int VarArrayHighBound(const QVariant& array) {
    return HighBoundOf(ArrayOf(array));
}

// Returns a copy of the item; changing it does not change the array, which needs VarArrayPut.
QVariant VarArrayGet(const QVariant& array, int index) {
    const auto a = ArrayOf(array);
    return a.Items->at(Position(a, index));
}

void VarArrayPut(QVariant& array, const QVariant& value, int index) {
    // Taking the view from a non-const variant detaches it first, so copies that shared the array
    // keep their items. A bad index raises in Position before an item is written.
    const auto a = ArrayOf(array);
    (*a.Items)[Position(a, index)] = value;
}
