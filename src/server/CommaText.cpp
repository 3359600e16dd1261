/*
 * Splits comma text into items and joins items back into it. The reader moves one index forward
 * through the text, and the writer quotes whatever the reader would split or unescape. Both rely
 * on IsBlank, which counts tabs and line breaks as blanks, so they must keep using the same test.
 */
#include "CommaText.h"

namespace knmconbp {

namespace {

bool IsBlank(QChar c) { return c.unicode() <= 32; }

} // namespace

QStringList ReadCommaText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i >= n)
        return items;
    for (;;) {
        QString item;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // Inside quotes a doubled quote is one character, so "a""b" reads as a"b; a
                    // single one ends the item.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && !IsBlank(text[i]))
                item += text[i++];
        }
        items << item;
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        // The comma is optional after blanks: "a b" and "a , b" both give two items, while "a,,b"
        // has an empty one in the middle.
        if (text[i] == QLatin1Char(',')) {
            ++i;
            while (i < n && IsBlank(text[i]))
                ++i;
            if (i >= n) {
                items << QString(); // a trailing comma gives an empty last item
                break;
            }
        }
    }
    return items;
}

QString WriteCommaText(const QStringList& items)
{
    QStringList out;
    for (const auto& item : items) {
        bool quote = false;
        for (QChar c : item)
            quote = quote || IsBlank(c) || c == QLatin1Char(',') || c == QLatin1Char('"');
        if (quote) {
            QString escaped = item;
            escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + escaped + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

} // namespace knmconbp
