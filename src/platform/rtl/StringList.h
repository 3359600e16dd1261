#pragma once
// TStringList: the runtime's ordered, unsorted list of texts with positional access. Duplicates and
// empty items are kept. A small value class over QStringList: copying copies the items.
#include <QString>
#include <QStringList>
#include <utility>

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(QStringList items) : FItems(std::move(items)) {}

    // Appends and returns the new item's index.
    int Add(const QString& s);
    // index 0 to Count(): the item lands before the one at index, or at the end.
    void Insert(int index, const QString& s);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }

    // Positional access; an index outside 0 to Count() - 1 raises EStringListError.
    const QString& Strings(int index) const;
    void SetStrings(int index, const QString& s);
    const QString& operator[](int index) const { return Strings(index); }
    QString& operator[](int index);

    // The first index whose item equals s, or -1. Letter case is ignored unless CaseSensitive is
    // set, as in the runtime's list.
    int IndexOf(const QString& s) const;
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    // Every item followed by CR LF. Reading accepts CR LF, LF or CR as line ends; a line end at the
    // very end adds no empty item.
    QString Text() const;
    void SetText(const QString& text);

    // Reading: items separated by commas and by blanks (codes 0 to 32) outside double quotes; a
    // doubled quote inside quotes is one quote; blanks next to a separator are dropped; two commas
    // in a row give an empty item, and so does a comma at the end (blanks after it or not).
    // Writing: an empty item, or one holding a blank, a comma or a quote, is written in double
    // quotes with inner quotes doubled; items are joined by commas. Writing then reading gives the
    // same items back.
    QString CommaText() const;
    void SetCommaText(const QString& text);

    const QStringList& Items() const { return FItems; }
    QStringList::const_iterator begin() const { return FItems.cbegin(); }
    QStringList::const_iterator end() const { return FItems.cend(); }

    bool operator==(const TStringList&) const = default;

private:
    QStringList FItems;
    bool FCaseSensitive = false;
};
