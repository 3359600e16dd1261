#pragma once
// What the bare baselines share: a statement prepared once with the sqlite3 C API, and the
// reading of the storage's date texts into local-time QDateTime values as the packets carry them.
#include "rtl/SysUtils.h"

#include <QDateTime>
#include <sqlite3.h>

class TStmt {
public:
    TStmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr) != SQLITE_OK)
            throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~TStmt() { sqlite3_finalize(FStmt); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    sqlite3_stmt* operator*() const { return FStmt; }
    int Index(const char* name) const { return sqlite3_bind_parameter_index(FStmt, name); }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// "yyyy-MM-dd[ HH:mm:ss[.zzz]]" of n characters.
inline QDateTime ParseDateTime(const char* p, int n) {
    const auto d = [p](int at, int count) {
        int v = 0;
        for (int i = 0; i < count; ++i)
            v = v * 10 + (p[at + i] - '0');
        return v;
    };
    if (n < 10)
        return {};
    const QDate date(d(0, 4), d(5, 2), d(8, 2));
    const QTime time = n >= 23   ? QTime(d(11, 2), d(14, 2), d(17, 2), d(20, 3))
                       : n >= 19 ? QTime(d(11, 2), d(14, 2), d(17, 2))
                                 : QTime(0, 0);
    return QDateTime(date, time); // local time, as the packets carry dates
}
