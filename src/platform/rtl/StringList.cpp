/*
 * Implements a list of texts with checked positions, and its two written forms: lines and comma
 * text. Positional calls pass through CheckIndex before they touch FItems. The two readers walk
 * the text once with an index, collect the items in a local list and replace FItems at the end, so
 * the text given may even be one of the list's own items.
 */
#include "StringList.h"
#include "PlatformTexts.h"

#include "SysUtils.h"
#include "TextUtils.h"

#include <QStringView>

namespace {

// An empty item needs quotes so that a list holding one empty item, written as "", differs from an
// empty list, written as nothing. Without quotes an item such as a b would be read back as two.
bool NeedsQuotes(const QString& s) {
    if (s.isEmpty())
        return true;
    for (QChar c : s) {
        if (IsBlankChar(c) || c == u',' || c == u'"')
            return true;
    }
    return false;
}

QString Quoted(const QString& s) {
    QString result;
    result.reserve(s.size() + 2);
    result += u'"';
    for (QChar c : s) {
        if (c == u'"')
            result += u'"';
        result += c;
    }
    result += u'"';
    return result;
}

// Reads the quoted item starting at text[i] (the opening quote) and leaves i after its closing
// quote; an item never closed runs to the end of the text.
QString ReadQuoted(QStringView text, qsizetype& i) {
    QString item;
    ++i;
    while (i < text.size()) {
        const QChar c = text[i++];
        if (c != u'"') {
            item += c;
        } else if (i < text.size() && text[i] == u'"') {
            // Two quotes in a row stand for one, and both are consumed: "a""b" gives a"b.
            item += c;
            ++i;
        } else {
            break;
        }
    }
    return item;
}

// Stops at a blank or a comma without consuming it. A quote is an ordinary character here, since
// only one at the start of an item opens quoting.
QString ReadBare(QStringView text, qsizetype& i) {
    const qsizetype start = i;
    while (i < text.size() && !IsBlankChar(text[i]) && text[i] != u',')
        ++i;
    return text.mid(start, i - start).toString();
}

// Raises for an index outside 0 to count - 1.
void CheckIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw EStringListError(KTr("List index out of bounds (%1)").arg(index));
}

} // namespace

int TStringList::Add(const QString& s) {
    FItems.append(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const QString& s) {
    // One more than Count() is allowed, so that index == Count() appends.
    CheckIndex(index, Count() + 1);
    FItems.insert(index, s);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    FItems.removeAt(index);
}

const QString& TStringList::Strings(int index) const {
    CheckIndex(index, Count());
    return FItems[index];
}

void TStringList::SetStrings(int index, const QString& s) {
    (*this)[index] = s;
}

QString& TStringList::operator[](int index) {
    CheckIndex(index, Count());
    return FItems[index];
}

int TStringList::IndexOf(const QString& s) const {
    const Qt::CaseSensitivity cs = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        if (FItems[i].compare(s, cs) == 0)
            return i;
    }
    return -1;
}

// The last item gets its line end too, so a trailing empty item survives: a and an empty item give
// two line ends, which SetText reads as the same two items. An item that itself holds a line end
// comes back split.
QString TStringList::Text() const {
    QString result;
    for (const QString& s : FItems) {
        result += s;
        result += u"\r\n";
    }
    return result;
}

void TStringList::SetText(const QString& text) {
    QStringList items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        items << text.mid(start, i - start);
        // Skips the LF of a CR LF pair, which would otherwise add an empty item after each line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last line end is left to add: "a\n" gives one item, "a\n\nb" gives a, an
    // empty item and b.
    if (start < text.size())
        items << text.mid(start);
    FItems = std::move(items);
}

QString TStringList::CommaText() const {
    QStringList written;
    written.reserve(FItems.size());
    for (const QString& s : FItems)
        written << (NeedsQuotes(s) ? Quoted(s) : s);
    return written.join(u',');
}

void TStringList::SetCommaText(const QString& text) {
    const QStringView v(text);
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < v.size() && IsBlankChar(v[i]))
            ++i;
    };
    QStringList items;
    skipBlanks();
    while (i < v.size()) {
        // ReadBare returns an empty item when it stands on a comma, which is how two commas in a
        // row give one. The comma is then consumed below, so the loop still moves on.
        items << (v[i] == u'"' ? ReadQuoted(v, i) : ReadBare(v, i));
        skipBlanks();
        if (i < v.size() && v[i] == u',') {
            ++i;
            skipBlanks();
            // A comma with nothing after it has one more, empty item: "a, " gives a and an empty
            // item, and "," alone gives two empty ones.
            if (i == v.size())
                items << QString();
        }
    }
    FItems = std::move(items);
}
