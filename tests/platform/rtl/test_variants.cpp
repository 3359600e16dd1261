// Variant conversions, their errors, and variant arrays with bounds.
#include "RtlTestSupport.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The message of the error a call raises, or a failure when it raises none.
template <typename TError> QString ErrorOf(const std::function<void()>& call) {
    // Only TError is caught. An error of an unrelated type leaves this function and fails the
    // test, so each use checks the type of the error as well as its message.
    try {
        call();
    } catch (const TError& e) {
        return e.Message();
    }
    // The failure is recorded without stopping the test; the empty text returned next then also
    // fails the caller's message comparison.
    ADD_FAILURE() << "no error";
    return QString();
}

// The order is source type first, then target. Both are the names VarTypeAsText uses, not Qt's
// type names.
QString CastMessage(const QString& from, const QString& to) {
    return QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(from, to);
}

// The time defaults to midnight, so At(2024, 2, 29) equals the start of that day. The values are
// in local time, the default for this QDateTime constructor.
QDateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// The two checks overlap on one side: an unassigned value counts as null too, but Null() does not
// count as empty. Code that must tell them apart has to ask VarIsEmpty. Zero and an empty string
// are ordinary values and are neither.
TEST(Variants, EmptyAndNull) {
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsNull(Unassigned())); // Qt's notion: holds no value
    EXPECT_FALSE(VarIsEmpty(Null()));
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsNull(QVariant(QMetaType::fromType<int>()))); // a typed null, as a database gives
    EXPECT_FALSE(VarIsNull(QVariant(0)));
    EXPECT_FALSE(VarIsNull(QVariant(QString())));
    EXPECT_FALSE(VarIsEmpty(QVariant(QString())));
}

// Being null comes before the type: a null that carries int is named "Null", not "Integer". QDate
// and QDateTime share the name "Date", so the name alone does not tell which Qt type is held.
TEST(Variants, TypeNames) {
    struct {
        QVariant V;
        QString Name;
    } const cases[] = {
        {Unassigned(), "Empty"},
        {Null(), "Null"},
        {QVariant(QMetaType::fromType<int>()), "Null"},
        {QVariant(1), "Integer"},
        {QVariant::fromValue(short(1)), "Smallint"},
        {QVariant(qlonglong(1)), "Int64"},
        {QVariant(1.5), "Double"},
        {QVariant(1.5f), "Single"},
        {QVariant(QString("a")), "String"},
        {QVariant(true), "Boolean"},
        {QVariant(QDateTime::currentDateTime()), "Date"},
        {QVariant(QDate(2024, 1, 1)), "Date"},
        {VarArrayOf({1}), "Array Variant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(VarTypeAsText(c.V), c.Name);
    }
}

TEST(VarToInt, Converts) {
    struct {
        QVariant V;
        int Expected;
    } const cases[] = {
        {Unassigned(), 0},
        {QVariant(42), 42},
        {QVariant::fromValue(short(-7)), -7},
        {QVariant(qlonglong(2147483647)), 2147483647},
        {QVariant(uint(5)), 5},
        {QVariant(2.4), 2},
        {QVariant(2.5), 2}, // half to even
        {QVariant(3.5), 4},
        {QVariant(-2.5), -2},
        {QVariant(true), -1},
        {QVariant(false), 0},
        {QVariant(QString("123")), 123},
        {QVariant(QString("  -12 ")), -12}, // blanks at the ends dropped
        {QVariant(QString("$10")), 16},
        {QVariant(QString("12.5")), 12},
        {QVariant(QString("1e3")), 1000},
        {QVariant(At(1900, 1, 1, 12)), 2}, // the date-time value 2.5, rounded half to even
    };
    for (const auto& c : cases) {
        // The trace shows the value's text, which is empty for an unassigned variant.
        SCOPED_TRACE(c.V.toString().toStdString());
        EXPECT_EQ(VarToInt(c.V), c.Expected);
    }
}

// Values outside the int range are refused, not wrapped: "2147483648" is one past the largest, and
// 1 << 40 and 1e10 are far beyond it. Null is refused even though an unassigned value converts to
// 0, and empty text is not read as 0 either.
TEST(VarToInt, RefusesWithBothTypesNamed) {
    struct {
        QVariant V;
        QString From;
    } const cases[] = {
        {QVariant(QString("abc")), "String"},
        {QVariant(QString("")), "String"},
        {QVariant(QString("12abc")), "String"},
        {QVariant(QString("1,5")), "String"},
        {QVariant(QString("inf")), "String"},
        {QVariant(QString("2147483648")), "String"},
        {QVariant(qlonglong(1) << 40), "Int64"},
        {QVariant(1e10), "Double"},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "Double"},
        {Null(), "Null"},
        {QVariant(QMetaType::fromType<int>()), "Null"},
        {VarArrayOf({1}), "Array Variant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.V.toString().toStdString());
        // The error names the type the value came in as, so text that looks like a number but is
        // too large still reports "String". The typed null reports "Null".
        EXPECT_EQ(ErrorOf<EVariantTypeCastError>([&] { VarToInt(c.V); }), CastMessage(c.From, "Integer"));
    }
}

TEST(VarToDouble, ConvertsAndRefuses) {
    EXPECT_EQ(VarToDouble(Unassigned()), 0.0);
    EXPECT_EQ(VarToDouble(QVariant(3)), 3.0);
    EXPECT_EQ(VarToDouble(QVariant(QString(" 12.25 "))), 12.25);
    EXPECT_EQ(VarToDouble(QVariant(QString("-1e-3"))), -0.001);
    EXPECT_EQ(VarToDouble(QVariant(QString("$FF"))), 255.0);
    EXPECT_EQ(VarToDouble(QVariant(true)), -1.0);
    // Dates count in days from 1899-12-30, which is day 0, with the time as a fraction of a day:
    // 18:00 on that day is 18 / 24 = 0.75.
    EXPECT_EQ(VarToDouble(QVariant(At(1899, 12, 30, 18))), 0.75);
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDouble(QVariant(QString("abc"))); }),
              CastMessage("String", "Double"));
    // The decimal separator is the point whatever the user's locale; a comma makes the text
    // invalid instead of ending the number at 12.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDouble(QVariant(QString("12,5"))); }),
              CastMessage("String", "Double"));
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDouble(Null()); }), CastMessage("Null", "Double"));
}

// Null gives empty text here, where the numeric conversions refuse it. A double is written with 15
// significant digits, so 0.1 + 0.2, stored as 0.30000000000000004, reads "0.3". A float needs
// fewer digits: 0.1f widened to double is about 0.100000001490116. A date-time at midnight is
// written without its time.
TEST(VarToStr, Converts) {
    struct {
        QVariant V;
        QString Expected;
    } const cases[] = {
        {Unassigned(), ""},
        {Null(), ""},
        {QVariant(QMetaType::fromType<QString>()), ""},
        {QVariant(QString(" padded  ")), " padded  "},
        {QVariant(-12), "-12"},
        {QVariant(qulonglong(18446744073709551615ull)), "18446744073709551615"},
        {QVariant(1234567.0), "1234567"},
        {QVariant(12.5), "12.5"},
        {QVariant(0.1 + 0.2), "0.3"}, // 15 significant digits
        {QVariant(0.1f), "0.1"},
        {QVariant(true), "True"},
        {QVariant(false), "False"},
        {QVariant(QDate(2024, 2, 29)), "2024-02-29"},
        {QVariant(At(2024, 2, 29)), "2024-02-29"},
        {QVariant(At(2024, 2, 29, 8, 5, 9)), "2024-02-29 08:05:09"},
        {QVariant(QTime(8, 5, 9)), "08:05:09"},
    };
    for (const auto& c : cases) {
        // The expected text labels the case, since several inputs would look alike when printed;
        // the three empty results share an empty label.
        SCOPED_TRACE(c.Expected.toStdString());
        EXPECT_EQ(VarToStr(c.V), c.Expected);
    }
    // An array has no text form, even with a single string in it.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToStr(VarArrayOf({"a"})); }),
              CastMessage("Array Variant", "String"));
}

// Numbers are days from 1899-12-30, so 45351 is 2024-02-29 and .75 adds 18 hours. For negative
// values the fraction still counts forward within the day: -1.25 goes back one day to 1899-12-29,
// then on by 0.25 to 06:00. Plain subtraction would give 18:00 on the 28th.
TEST(VarToDateTime, ConvertsAndRefuses) {
    struct {
        QVariant V;
        QDateTime Expected;
    } const cases[] = {
        {Unassigned(), At(1899, 12, 30)},
        {QVariant(At(2024, 2, 29, 8, 5)), At(2024, 2, 29, 8, 5)},
        {QVariant(QDate(2024, 2, 29)), At(2024, 2, 29)},
        {QVariant(45351), At(2024, 2, 29)},
        {QVariant(45351.75), At(2024, 2, 29, 18)},
        {QVariant(-1.25), At(1899, 12, 29, 6)}, // days back, the fraction forward
        {QVariant(QString("2024-02-29")), At(2024, 2, 29)},
        {QVariant(QString(" 2024-02-29 08:05:09 ")), At(2024, 2, 29, 8, 5, 9)},
        {QVariant(QString("2024-02-29T08:05:09.250")), At(2024, 2, 29, 8, 5, 9, 250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.V.toString().toStdString());
        EXPECT_EQ(VarToDateTime(c.V), c.Expected);
    }
    // Day-first text with slashes is not among the accepted forms; it is refused instead of being
    // guessed at. This date would not exist in February anyway.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDateTime(QVariant(QString("31/02/2024"))); }),
              CastMessage("String", "Date"));
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDateTime(Null()); }), CastMessage("Null", "Date"));
    // 1e12 days lies far outside the dates this conversion accepts, so it raises the error instead
    // of giving an invalid date.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarToDateTime(QVariant(1e12)); }),
              CastMessage("Double", "Date"));
}

// The three dates cover day 0, the last millisecond of a day and a time before day 0. The second
// fails if the fraction loses milliseconds or rounds up to the next day. The third fails if the
// two directions disagree on the sign of the fraction for negative values.
TEST(VarToDateTime, DateValueRoundTrips) {
    for (const QDateTime& dt : {At(1899, 12, 30), At(2024, 2, 29, 23, 59, 59, 999), At(1850, 6, 1, 6)}) {
        SCOPED_TRACE(dt.toString().toStdString());
        EXPECT_EQ(VarToDateTime(VarToDouble(dt)), dt);
    }
}

// The same text gives different results depending on the target: "12" becomes an int or a double,
// and "2024-02-29" a QDateTime or a QDate. "5000000000" shows that a 64-bit target does not go
// through int, whose range it exceeds.
TEST(VarAsType, ConvertsToTheTypeOfAnotherValue) {
    // The lookup dialog's search: typed text becomes the type of the column's value.
    struct {
        QVariant V;
        QVariant Expected; // its type is the one asked for
    } const cases[] = {
        {QString("12"), 12},
        {QString("12"), 12.0},
        {QString("1.5"), 1.5f},
        {QString("HAM"), QString("HAM")},
        {QString("2024-02-29"), At(2024, 2, 29)},
        {QString("2024-02-29"), QDate(2024, 2, 29)},
        {QString("300"), QVariant::fromValue(short(300))},
        {QString("255"), QVariant::fromValue(uchar(255))},
        {QString("5000000000"), QVariant::fromValue(qlonglong(5000000000))},
        {QString("true"), true},
        {QString("0"), false},
        {7, QString("7")},
        {QVariantList{1}, VarArrayOf({1})},
        {QByteArray("raw"), QByteArray("raw")}, // a type without rules of its own stays itself
    };
    for (const auto& c : cases) {
        // The label names source and target types, because equal texts with different targets
        // appear more than once.
        SCOPED_TRACE(VarTypeAsText(c.V).toStdString() + " to " + c.Expected.metaType().name());
        const QVariant result = VarAsType(c.V, c.Expected.metaType());
        // Type and value are checked apart: QVariant compares numbers across types, so an int 12
        // would equal the expected double 12.0 and hide a wrong result type.
        EXPECT_EQ(result.metaType(), c.Expected.metaType());
        EXPECT_EQ(result, c.Expected);
    }
    // An invalid target type stands for "unassigned", so the value 7 is dropped and an empty
    // variant comes back instead of an error.
    EXPECT_TRUE(VarIsEmpty(VarAsType(7, QMetaType())));
    // With nullptr_t as the target the result is a null that is not empty. Both halves are needed,
    // because VarIsNull alone is also true for an unassigned value.
    const QVariant null = VarAsType(7, QMetaType::fromType<std::nullptr_t>());
    EXPECT_TRUE(VarIsNull(null) && !VarIsEmpty(null));

    // The target appears under its variant name, Integer for int; the two checks below expect
    // Smallint for short and LongWord for uint.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarAsType(QString("abc"), QMetaType::fromType<int>()); }),
              CastMessage("String", "Integer"));
    // 40000 would fit an int but not a short, whose largest value is 32767; the range is checked
    // against the final target.
    EXPECT_EQ(
        ErrorOf<EVariantTypeCastError>([] { VarAsType(QString("40000"), QMetaType::fromType<short>()); }),
        CastMessage("String", "Smallint"));
    // A negative number for an unsigned target is refused, not wrapped to 4294967295.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarAsType(QString("-1"), QMetaType::fromType<uint>()); }),
              CastMessage("String", "LongWord"));
    // Unlike VarToStr, a null has no text here.
    EXPECT_EQ(ErrorOf<EVariantTypeCastError>([] { VarAsType(Null(), QMetaType::fromType<QString>()); }),
              CastMessage("Null", "String"));
}

// Both bounds are inclusive, so 0 to 2 makes three elements, each unassigned until written.
// VarArrayPut takes the value before the index: the second call stores 5 at position 2.
TEST(VarArray, CreateWithBounds) {
    QVariant a = VarArrayCreate(0, 2);
    ASSERT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 2);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, 1)));
    VarArrayPut(a, QString("KBiEmple"), 0);
    VarArrayPut(a, 5, 2);
    EXPECT_EQ(VarArrayGet(a, 0), QVariant(QString("KBiEmple")));
    EXPECT_EQ(VarArrayGet(a, 2), QVariant(5));

    // A low bound below zero is allowed: -3 to 3 holds seven elements, and index -3 reaches the
    // first.
    const QVariant shifted = VarArrayCreate(-3, 3);
    EXPECT_EQ(VarArrayLowBound(shifted), -3);
    EXPECT_EQ(VarArrayHighBound(shifted), 3);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(shifted, -3)));
}

// A high bound exactly one below the low bound means no elements, so 0 to -1 is valid and still
// counts as an array. One step lower, 0 to -2, would mean a negative count, and creation raises an
// error.
TEST(VarArray, EmptyArrayHasHighBoundBelowLowBound) {
    const QVariant a = VarArrayCreate(0, -1);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), -1);
    // In an empty array even the low bound is not a valid index, and the message shows the bounds
    // as they are, 0 to -1.
    EXPECT_EQ(ErrorOf<EVariantBadIndexError>([&] { VarArrayGet(a, 0); }),
              "Variant array index 0 out of bounds (0 to -1)");
    EXPECT_EQ(ErrorOf<EVariantArrayCreateError>([] { VarArrayCreate(0, -2); }),
              "Could not create a variant array with bounds 0 to -2");
}

// The indices are those of the array itself, not offsets into its storage: with bounds 1 to 3,
// index 0 is refused although it would be a valid offset. 0 and 4 lie just outside the two ends.
TEST(VarArray, OutOfBoundsRaises) {
    QVariant a = VarArrayCreate(1, 3);
    for (int index : {0, 4, -1, 1000}) {
        SCOPED_TRACE(index);
        const QString message = QStringLiteral("Variant array index %1 out of bounds (1 to 3)").arg(index);
        EXPECT_EQ(ErrorOf<EVariantBadIndexError>([&] { VarArrayGet(a, index); }), message);
        // Writing outside the bounds raises the same error as reading; the array does not grow to
        // take the value.
        EXPECT_EQ(ErrorOf<EVariantBadIndexError>([&] { VarArrayPut(a, 1, index); }), message);
    }
}

// The elements may be of mixed types, and a null keeps its place as an element: three values give
// the bounds 0 to 2.
TEST(VarArray, ArrayOfAndPlainLists) {
    const QVariant a = VarArrayOf({QString("a"), 2, Null()});
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 2);
    EXPECT_EQ(VarArrayGet(a, 1), QVariant(2));
    EXPECT_TRUE(VarIsNull(VarArrayGet(a, 2)));

    // A plain list, as a transport may decode it, reads as an array from 0.
    QVariant list = QVariantList{QString("x"), QString("y")};
    EXPECT_TRUE(VarIsArray(list));
    EXPECT_EQ(VarArrayHighBound(list), 1);
    // Writing works on a plain list too and changes the variant passed in, so the last check sees
    // "z" where "y" was.
    VarArrayPut(list, QString("z"), 1);
    EXPECT_EQ(VarArrayGet(list, 1), QVariant(QString("z")));
    // Converting to TVarArray gives a plain list the low bound 0, which makes it equal to what
    // VarArrayOf builds from the same values.
    EXPECT_EQ(VarAsType(list, QMetaType::fromType<TVarArray>()), VarArrayOf({QString("x"), QString("z")}));
}

// Writing through one variant must not reach a copy taken earlier, even if both shared storage
// until then. After the write, a is 9, 2 and the copy is still 1, 2; the comparisons also show
// that array variants compare by their contents.
TEST(VarArray, CopiesAreValues) {
    QVariant a = VarArrayOf({1, 2});
    const QVariant copy = a;
    VarArrayPut(a, 9, 0);
    EXPECT_EQ(VarArrayGet(copy, 0), QVariant(1));
    EXPECT_EQ(VarArrayGet(a, 0), QVariant(9));
    EXPECT_NE(a, copy);
    EXPECT_EQ(copy, VarArrayOf({1, 2}));
}

// The type is checked before the index: index 0 on a non-array raises the cast error, not the bad
// index error. An unassigned variant is refused as well; writing to it does not create an array.
TEST(VarArray, NoArrayRaisesTheCastError) {
    for (const QVariant& v : {QVariant(QString("a")), Unassigned(), QVariant(1)}) {
        SCOPED_TRACE(VarTypeAsText(v).toStdString());
        const QString message = CastMessage(VarTypeAsText(v), "Array Variant");
        EXPECT_FALSE(VarIsArray(v));
        EXPECT_EQ(ErrorOf<EVariantTypeCastError>([&] { VarArrayLowBound(v); }), message);
        EXPECT_EQ(ErrorOf<EVariantTypeCastError>([&] { VarArrayGet(v, 0); }), message);
        // VarArrayPut changes its first argument, so it gets a copy that is not const.
        QVariant target = v;
        EXPECT_EQ(ErrorOf<EVariantTypeCastError>([&] { VarArrayPut(target, 1, 0); }), message);
    }
}

} // namespace
