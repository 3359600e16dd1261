#pragma once
// Variants are QVariant. These are the runtime's variant services over it: the empty and null
// values, conversions that raise EVariantTypeCastError naming both types ("Could not convert
// variant of type (String) into type (Integer)"), and one-dimensional variant arrays with bounds.
//
// Empty and null: Unassigned() is the QVariant that holds nothing; Null() holds the null value, and
// so does a typed variant without a value (a null cell read from a database). VarIsNull follows Qt
// and is true for both; VarIsEmpty only for the first. Conversions keep the runtime's distinction:
// an empty variant converts to 0, the empty text or the zero date; a null one converts to the empty
// text only and raises for numbers, dates and booleans.
//
// Text converts to a number after blanks at both ends are dropped: an integer in the strict
// text-to-integer form (decimal or `$`/`0x` hexadecimal) or a decimal number with a '.' point,
// rounded half to even where an integer is asked for. Booleans are -1 (true) and 0 as numbers and
// "True"/"False" as text. Dates convert to and from numbers as the runtime's date-time value: days
// since 1899-12-30, the time of day as the fraction. Numbers and dates are written as text in a
// fixed form: up to 15 significant digits with a '.' point; dates as yyyy-MM-dd, with hh:mm:ss after
// a blank when the time is not midnight. Formats that follow the user's settings are the business
// of the layer that holds those settings.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

QVariant Unassigned();
QVariant Null();
bool VarIsEmpty(const QVariant& v);
bool VarIsNull(const QVariant& v);

// The runtime's name of a variant's type, as the conversion errors use it: Empty, Null, Integer,
// Double, String, Date, Boolean, Array Variant, ...
QString VarTypeAsText(const QVariant& v);

int VarToInt(const QVariant& v);
double VarToDouble(const QVariant& v);
QString VarToStr(const QVariant& v); // empty and null give the empty text
QDateTime VarToDateTime(const QVariant& v);

// The value converted to the given type by the rules above. An invalid QMetaType gives
// Unassigned(); the type std::nullptr_t gives Null(). A type without a rule of its own is
// converted by Qt's own conversion if Qt knows one.
QVariant VarAsType(const QVariant& v, QMetaType type);

// A variant array: one dimension, items LowBound to LowBound + Items.size() - 1. A QVariant holding a
// plain QVariantList (what a transport may decode) reads as an array with low bound 0.
struct TVarArray {
    int LowBound = 0;
    QVariantList Items;
    friend bool operator==(const TVarArray&, const TVarArray&) = default;
};
Q_DECLARE_METATYPE(TVarArray)

// Items lowBound to highBound, all empty; highBound = lowBound - 1 gives an array without items,
// anything lower raises EVariantArrayCreateError.
QVariant VarArrayCreate(int lowBound, int highBound);
// The values as items 0 to values.size() - 1.
QVariant VarArrayOf(const QVariantList& values);
bool VarIsArray(const QVariant& v);

// These raise EVariantTypeCastError for a variant that is no array, and EVariantBadIndexError for
// an index outside the bounds.
int VarArrayLowBound(const QVariant& array);
int VarArrayHighBound(const QVariant& array);
QVariant VarArrayGet(const QVariant& array, int index);
void VarArrayPut(QVariant& array, const QVariant& value, int index);
