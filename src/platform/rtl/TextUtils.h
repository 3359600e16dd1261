#pragma once
// The runtime's text services: trimming, ASCII upper case, first-occurrence replace, splitting at
// a character and the strict text-to-integer conversion.
#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

// Blanks in the runtime's sense, which Trim removes and comma text separates at: every code from 0
// to 32, so tabs, line ends and other control characters count.
inline bool IsBlankChar(QChar c) {
    return c.unicode() <= 32;
}

// Removes the leading and trailing characters with codes 0 to 32 (blanks and control characters);
// a tab or line break at either end goes too, one inside the text stays.
QString Trim(const QString& s);

// Maps the letters a to z to A to Z and leaves every other character, accented letters included.
QString UpperCase(const QString& s);

// Replaces the first exact, case-sensitive occurrence of oldPattern. An empty oldPattern matches
// nothing, so the text comes back unchanged.
QString StringReplaceFirst(const QString& s, const QString& oldPattern, const QString& newPattern);

// Splits at each separator into at most maxParts parts (no limit when maxParts < 1); the last part
// keeps the rest of the text, further separators included. There is always at least one part:
// a text without the separator, the empty text too, is its own only part.
QStringList SplitAt(const QString& s, QChar separator, int maxParts);

// Strict text-to-integer: an optional sign and decimal digits, or hexadecimal digits after `$`,
// `0x` or `0X` (no sign). Nothing else is allowed, blanks included. Hexadecimal gives the 32-bit
// pattern, so $FFFFFFFF is -1; more than 32 bits is an overflow either way.
std::optional<int> TryStrToInt(const QString& s);

// The same, raising EConvertError "'<text>' is not a valid integer value" for a refused text.
int StrToInt(const QString& s);
