/*
 * Provides plain text operations that do not depend on the locale, and a strict conversion from
 * text to a 32-bit integer. The text functions take their argument by const reference and return a
 * new value. For the conversion, TryStrToInt picks the hexadecimal or the decimal parser by the
 * prefix, and StrToInt turns its empty result into an EConvertError.
 */
#include "TextUtils.h"
#include "PlatformTexts.h"

#include "SysUtils.h"

#include <QStringView>
#include <cstdint>
#include <limits>

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<int> ParseHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        const int d = HexDigit(c.unicode());
        if (d < 0)
            return std::nullopt;
        // The check after each digit keeps value below 2^32, so the next step stays under 2^36 and
        // cannot overflow, however many digits follow. Leading zeros cost nothing.
        value = value * 16 + static_cast<std::uint64_t>(d);
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    // Hexadecimal spells the 32-bit pattern: $80000000 and above are negative, as in the runtime.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::optional<int> ParseDecimal(QStringView s) {
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        // Only one sign is taken off: in "+-5" the minus is then refused as a digit.
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    // One past INT_MAX, so that the lowest integer still fits before the sign is applied.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Refuses the one value the loop lets through for the sake of the negative side: 2147483648
    // stops here, while -2147483648 passes.
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

QString Trim(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlankChar(s[begin]))
        ++begin;
    while (end > begin && IsBlankChar(s[end - 1]))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

QString UpperCase(const QString& s) {
    QString result = s;
    // Iterating a non-const QString detaches it, so the caller's text, shared until now, is not
    // changed.
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

QString StringReplaceFirst(const QString& s, const QString& oldPattern, const QString& newPattern) {
    if (oldPattern.isEmpty())
        return s;
    const qsizetype at = s.indexOf(oldPattern, 0, Qt::CaseSensitive);
    if (at < 0)
        return s;
    QString result = s;
    result.replace(at, oldPattern.size(), newPattern);
    return result;
}

QStringList SplitAt(const QString& s, QChar separator, int maxParts) {
    QStringList parts;
    qsizetype from = 0;
    // The loop leaves room for the last part: a;b;c with maxParts 2 cuts once and gives a and b;c.
    // With maxParts 1 it does not run, and the whole text is the one part.
    while (maxParts < 1 || parts.size() < maxParts - 1) {
        const qsizetype at = s.indexOf(separator, from);
        if (at < 0)
            break;
        parts << s.mid(from, at - from);
        from = at + 1;
    }
    // from may equal the size after a separator at the end, so "a;" gives a and an empty part.
    parts << s.mid(from);
    return parts;
}

std::optional<int> TryStrToInt(const QString& s) {
    const QStringView v(s);
    // The prefix is looked for at the very start, so "-$10" goes to the decimal parser and is
    // refused; "$" alone leaves no digits and is refused as well.
    if (v.startsWith(u'$'))
        return ParseHex(v.mid(1));
    if (v.startsWith(u"0x") || v.startsWith(u"0X"))
        return ParseHex(v.mid(2));
    return ParseDecimal(v);
}

int StrToInt(const QString& s) {
    if (const auto value = TryStrToInt(s))
        return *value;
    throw EConvertError(KTr("'%1' is not a valid integer value").arg(s));
}
