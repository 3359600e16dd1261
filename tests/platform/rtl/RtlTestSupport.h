/*
 * GoogleTest finds these overloads by argument-dependent lookup when an assertion fails; text
 * comes out quoted, a list passes each item to the string overload, and a variant shows its type
 * name before its text.
 */
#pragma once
// Readable failure output for the Qt types the runtime tests compare.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The separator goes before each item but the first, so an empty list prints as [].
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}

inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << v.metaType().name() << '(' << v.toString().toStdString() << ')';
}
