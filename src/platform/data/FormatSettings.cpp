/*
 * Keeps the one settings object and formats numbers and date-times with it, reading it at each
 * call so that a changed setting shows in the next text.
 */
#include "data/FormatSettings.h"

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

QString FormatFloatGeneral(double value) {
    QString text = QString::number(value, 'g', 15);
    // Qt writes exponents as "e+06" / "e-05"; the runtime writes "E6" / "E-5".
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    // "1e-05" splits into "1" and "-05"; without the sign and the leading zero it becomes "1E-5".
    // The loop leaves at least one digit.
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        if (exponent.startsWith(QLatin1Char('+')) || negative)
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    const QChar separator = FormatSettings().DecimalSeparator;
    if (separator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString FormatDateTimeShort(const QDateTime& value) {
    if (!value.isValid())
        return QString();
    const TFormatSettings& settings = FormatSettings();
    QString text = value.date().toString(settings.ShortDateFormat);
    // The comparison includes milliseconds: half a second past midnight still gets a time, shown
    // as 00:00:00 in the default format.
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + value.time().toString(settings.LongTimeFormat);
    return text;
}
