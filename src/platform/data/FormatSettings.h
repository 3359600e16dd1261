#pragma once
// The process-wide formats that fields use to show and read values. One instance per process
// (inside libkplatform.so); the host or the toolkit sets it at start-up, everything reads it at the
// moment of use.
#include <QChar>
#include <QDateTime>
#include <QString>

struct TFormatSettings {
    // Qt date-format syntax (QDate::toString), not the original runtime's "dd/mm/yyyy".
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
    QChar DecimalSeparator = QLatin1Char('.');
};

TFormatSettings& FormatSettings();

// General number format: up to 15 significant digits, trailing zeros and an unneeded decimal point
// dropped, fixed notation for ordinary magnitudes, the decimal separator of FormatSettings.
// 1234567 -> "1234567", 12.5 -> "12.5".
QString FormatFloatGeneral(double value);

// The short date, followed by a blank and the long time when the time of day is not midnight.
// An invalid date-time gives empty text.
QString FormatDateTimeShort(const QDateTime& value);
